#pragma once

#include "appcore/iservice.h"

class AppEnv;

// Checks of marking codes, as the core sees them.
class ICodeCheckService : public IService
{
    Q_OBJECT
public:
    explicit ICodeCheckService(AppEnv *env, QObject *parent = nullptr)
        : IService(parent), env(env)
    {
    }

protected:
    AppEnv *env; // not owned
};
