#pragma once

#include <QException>
#include <QFuture>
#include <QFutureInterface>
#include <QSqlError>
#include <QString>

// Base of every failure raised by the system or carried inside a future:
// a short headline (message) and a detail text (description).
class AppException : public QException
{
public:
    AppException() = default;
    ~AppException() override = default;
    void raise() const override { throw *this; }
    AppException *clone() const override { return new AppException(*this); }
    virtual QString message() const;
    virtual QString description() const;
};

// A failure described by the system's own pair of texts.
class TextException : public AppException
{
public:
    TextException(QString message, QString description);
    void raise() const override { throw *this; }
    TextException *clone() const override { return new TextException(*this); }
    QString message() const override { return m_message; }
    QString description() const override { return m_description; }

private:
    QString m_message;
    QString m_description;
};

// Work that its owner's stop ended on purpose: what it carried is kept for
// another time (its sender sends it again, its rows stay unsent), so it is
// no fault of the system, and its lines are warnings at most.
class StopException : public TextException
{
public:
    using TextException::TextException;
    void raise() const override { throw *this; }
    StopException *clone() const override { return new StopException(*this); }
};

// A failed SQL statement or connection.
class DBException : public AppException
{
public:
    explicit DBException(QSqlError error);
    void raise() const override { throw *this; }
    DBException *clone() const override { return new DBException(*this); }
    QString message() const override;
    QString description() const override { return m_error.text(); }
    const QSqlError &error() const { return m_error; }

private:
    QSqlError m_error;
};

// Builds a finished future holding the exception currently being handled
// (use inside a catch block), for code that runs its work inline.
template<typename T>
QFuture<T> failedFuture(const AppException &e)
{
    QFutureInterface<T> promise(QFutureInterfaceBase::Started);
    try {
        e.raise(); // keeps the most-derived class in the stored copy
    } catch (...) {
        promise.reportException(std::current_exception());
    }
    promise.reportFinished();
    return promise.future();
}
