#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// The link of a client terminal to its master, as remote flow dispatch needs
// it: whether it is up, sending one "runFlow" request, and the master's
// answers (objects with "request_id", "error_message" and
// "error_description"). The waiter synchronisation provides it.
class IMasterLink : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isConnect() const = 0;
    // Returns the request's "request_id", which its answer carries; empty
    // when nothing was sent.
    virtual QString runFlow(const QString &name, const QJsonObject &args) = 0;

Q_SIGNALS:
    void flowResult(QJsonObject obj);
};
