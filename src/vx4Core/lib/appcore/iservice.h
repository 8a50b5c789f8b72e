#pragma once

#include <QObject>
#include <QString>
#include <functional>

// Base of every service: started and stopped by AppCore, reporting to the
// user through its signals. run() may be called more than once.
class IService : public QObject
{
    Q_OBJECT
public:
    // Notification kinds; receivers take them as plain ints.
    enum PushType { Info = 0, Error = 1, Warning = 2, SyncFailure = 3 };

    using QObject::QObject;

Q_SIGNALS:
    void error(QString title, QString message);
    void push(IService::PushType type, QString log, bool force);
    void push(IService::PushType type, QString log);
    void request(QString title, QString message, std::function<void(bool)> callback);

public Q_SLOTS:
    virtual void run() = 0;
    virtual void stop() = 0;
};

using PushType = IService::PushType;
