#include "codecheckservice.h"

CodeCheckService::CodeCheckService(AppEnv *env, QObject *parent) : ICodeCheckService(env, parent) {}

void CodeCheckService::run() {}

void CodeCheckService::stop() {}
