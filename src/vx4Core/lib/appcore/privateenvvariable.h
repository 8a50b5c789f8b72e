#pragma once

#include <QObject>
#include <QReadWriteLock>
#include <functional>

// Common base of the environment variables: the one change signal every
// watcher connects to, whatever the value type.
//
// A variable is changed only on its own thread (the GUI thread): a write from
// another thread is queued there, so watchers and models never see a value
// move under them. Reads from any thread take a copy under the lock.
class PrivateEnvVariable : public QObject
{
    Q_OBJECT
public:
    explicit PrivateEnvVariable(QObject *parent = nullptr);

Q_SIGNALS:
    void changed();

protected:
    // Runs `apply` now when called on this object's thread, otherwise queues
    // it there (in call order).
    void onOwnThread(std::function<void()> apply);

    mutable QReadWriteLock m_lock;
};
