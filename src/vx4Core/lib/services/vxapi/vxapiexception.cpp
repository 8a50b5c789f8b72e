#include "services/vxapi/vxapiexception.h"

#include <QObject>

namespace {
bool isRejectingStatus(int status)
{
    return status == 401 || status == 403 || status == 422;
}
}

VXAPIException::VXAPIException(QNetworkReply::NetworkError error, QJsonObject body, int httpStatus)
    : NetworkException(error, httpStatus, body), m_serverError(std::move(body))
{
}

int VXAPIException::code() const
{
    const QJsonValue value = m_serverError.value(QLatin1String("code"));
    if (value.isNull())
        return 500;
    return value.toInt(0);
}

bool VXAPIException::hasBusinessCode() const
{
    const QJsonValue value = m_serverError.value(QLatin1String("code"));
    return value.isDouble() && value.toInt(0) > 1000;
}

bool VXAPIException::isRejected() const
{
    return hasBusinessCode() || isRejectingStatus(httpStatus());
}

bool VXAPIException::isAccessRejected() const
{
    if (hasBusinessCode()) {
        const int c = code();
        return c == 1010 || c == 1011;
    }
    return isRejected();
}

QString VXAPIException::message() const
{
    switch (m_serverError.value(QLatin1String("code")).toInt(0)) {
    case 1001:
        return QObject::tr("Требуется uuid");
    case 1002:
        return QObject::tr("Запрос на регистрацию уже отправлен");
    case 1003:
    case 1008:
        return QObject::tr("Терминал с таким uuid уже зарегистрирован в системе");
    case 1004:
        return QObject::tr("X-App требуется в заголовке");
    case 1005:
        return QObject::tr("X-Version-Name требуется в заголовке");
    case 1006:
        return QObject::tr("X-Version-Code требуется в заголовке");
    case 1007:
        return QObject::tr("Версия программы устарела, обновите программу");
    case 1010:
        return QObject::tr("Точка продаж неактивна");
    case 1011:
        return QObject::tr("Терминал отключён");
    default:
        break;
    }
    if (isRejected())
        return QObject::tr("Терминал отключён или не зарегистрирован");
    return NetworkException::message();
}

QString VXAPIException::description() const
{
    const QJsonValue value = m_serverError.value(QLatin1String("message"));
    if (value.isNull())
        return NetworkException::description();
    return value.toString();
}
