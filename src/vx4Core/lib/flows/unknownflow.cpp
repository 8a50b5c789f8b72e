#include "unknownflow.h"

#include <QObject>

UnknownFlow::UnknownFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IFlow(env, std::move(services), std::move(args), QString())
{
}

QFuture<QList<QJSValue>> UnknownFlow::run()
{
    return QtFuture::makeReadyFuture(QList<QJSValue>{QJSValue(QObject::tr("Неизвестное действие"))});
}
