#pragma once

#include "flows/flowresult.h"

#include <QFuture>
#include <QJsonObject>
#include <QObject>
#include <QString>

// The application core as the rest of the system sees it: notifications for
// the user and the asynchronous flow dispatch.
class IAppCore : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Runs the flow `name`; a failed flow fails the future with a
    // TextException carrying its message and description.
    virtual QFuture<FlowResult> dispatch(const QString &name, const QJsonObject &args) = 0;

Q_SIGNALS:
    void push(int type, QString messasge);
};
