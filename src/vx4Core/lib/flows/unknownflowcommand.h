#pragma once

#include "flows/iflowcommand.h"

// What FlowCommandsFactory hands out for an unknown type: both steps do
// nothing and succeed at once.
class UnknownFlowCommand : public IFlowCommand
{
public:
    using IFlowCommand::IFlowCommand;
    QString name() const override;
    QFuture<QList<QJSValue>> templateRun() override;
    QFuture<QList<QJSValue>> templateDown() override;
};
