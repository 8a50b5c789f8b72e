#include "unknownflowcommand.h"

QString UnknownFlowCommand::name() const
{
    return QStringLiteral("UnknowFlowCommand"); // the stored name, spelling included
}

QFuture<QList<QJSValue>> UnknownFlowCommand::templateRun()
{
    return QtFuture::makeReadyFuture(QList<QJSValue>());
}

QFuture<QList<QJSValue>> UnknownFlowCommand::templateDown()
{
    return QtFuture::makeReadyFuture(QList<QJSValue>());
}
