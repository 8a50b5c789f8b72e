#pragma once

#include "appcore/appservices.h"

#include <QFuture>
#include <QJSValue>
#include <QJsonObject>
#include <QList>
#include <QString>

class AppEnv;

// An undoable step of a flow. up() applies it and down() reverts it, each
// journalled in `flow_commands_hash`: a row is written before the step runs
// and marked finished when it succeeds, so a step that failed or was cut off
// stays there as unfinished (FlowHashReader).
class IFlowCommand
{
public:
    IFlowCommand(AppEnv *env, const AppServices &services, const QJsonObject &args,
                 const QString &flowName, const QString &entityUuid);
    virtual ~IFlowCommand();
    IFlowCommand(const IFlowCommand &) = delete;
    IFlowCommand &operator=(const IFlowCommand &) = delete;

    virtual QString name() const = 0;
    // The step itself, forward and back; results follow the flow convention.
    virtual QFuture<QList<QJSValue>> templateRun() = 0;
    virtual QFuture<QList<QJSValue>> templateDown() = 0;

    // Journalled templateRun() / templateDown(). On a worker thread they run
    // at once on its connection (inside the calling flow's transaction, if
    // any); on the GUI thread they move to the pool. An AppException becomes
    // the failure result [message, description].
    QFuture<QList<QJSValue>> up();
    QFuture<QList<QJSValue>> down();

    const QString &flowName() const { return m_flowName; }
    const QString &entityUuid() const { return m_entityUuid; }
    const QJsonObject &args() const { return m_args; }

protected:
    AppEnv *m_env; // not owned
    AppServices m_services;
    QJsonObject m_args;
    QString m_flowName;
    QString m_entityUuid;

private:
    QList<QJSValue> journalled(bool forward);
};
