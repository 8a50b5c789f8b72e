#pragma once

#include "appcore/privateenvvariable.h"

#include <QReadLocker>
#include <QWriteLocker>
#include <atomic>

// The change test of a variable's type: true when `next` differs from
// `held`. Entities and configuration records bring their own equality
// (entities compare their identity and updated_at, records their JSON form).
template<typename T>
struct EnvChangeTest
{
    static bool differs(const T &held, const T &next) { return !(held == next); }
};

// A writable environment value. set() stores the value and emits changed()
// only on a real change by the type's change test.
template<typename T>
class EnvVariable : public PrivateEnvVariable
{
public:
    EnvVariable() : m_value() {}
    explicit EnvVariable(T initial) : m_value(std::move(initial)) {}

    T get() const
    {
        QReadLocker lock(&m_lock);
        return m_value;
    }

    virtual void set(const T &value)
    {
        onOwnThread([this, value] { apply(value); });
    }

private:
    void apply(const T &value)
    {
        {
            QWriteLocker lock(&m_lock);
            if (!EnvChangeTest<T>::differs(m_value, value))
                return; // fields the test ignores keep their old contents
            m_value = value;
        }
        emit changed();
    }

    T m_value;
};

// A value fixed at construction; it never changes and never signals.
template<typename T>
class ConstEnvVariable : public PrivateEnvVariable
{
public:
    explicit ConstEnvVariable(T value) : m_value(std::move(value)) {}

    const T &get() const { return m_value; }

private:
    const T m_value;
};

// A value that can be frozen: once `locked` is true every set() is dropped.
// While open, every accepted write signals, equal or not.
template<typename T>
class LockEnvVariable : public PrivateEnvVariable
{
public:
    explicit LockEnvVariable(QObject *parent = nullptr) : PrivateEnvVariable(parent), m_value() {}

    T get() const
    {
        QReadLocker lock(&m_lock);
        return m_value;
    }

    // The lock is judged when set() is called, so a write made before the
    // variable was locked still lands even when it is queued.
    virtual void set(const T &value)
    {
        if (locked)
            return;
        onOwnThread([this, value] {
            {
                QWriteLocker lock(&m_lock);
                m_value = value;
            }
            emit changed();
        });
    }

    std::atomic<bool> locked { false };

private:
    T m_value;
};
