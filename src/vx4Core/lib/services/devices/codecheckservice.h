#pragma once

#include "services/devices/icodecheckservice.h"

// The queue display checks no marking codes: run and stop do nothing.
class CodeCheckService : public ICodeCheckService
{
    Q_OBJECT
public:
    explicit CodeCheckService(AppEnv *env, QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;
};
