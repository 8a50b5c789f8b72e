#include "isyncdbservice.h"

ISyncDBService::ISyncDBService(AppEnv *env, QObject *parent) : IService(parent), env(env) {}

QFuture<QJsonObject> ISyncDBService::httpRequestFuture(const QJsonObject &request)
{
    Q_UNUSED(request);
    return QtFuture::makeReadyFuture(QJsonObject());
}

void ISyncDBService::forceSync() {}
