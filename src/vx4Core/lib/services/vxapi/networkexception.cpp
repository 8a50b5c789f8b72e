#include "services/vxapi/networkexception.h"

#include <QObject>

NetworkException::NetworkException(QNetworkReply::NetworkError error, int httpStatus,
                                   const QJsonObject &body)
    : NetworkException(int(error), httpStatus, body)
{
}

NetworkException::NetworkException(int error, int httpStatus, const QJsonObject &body)
    : m_error(error), m_httpStatus(httpStatus), m_body(body)
{
}

QString NetworkException::message() const
{
    // The first two texts begin with a Latin "C"; they are kept as the server
    // team knows them.
    switch (m_error) {
    case QNetworkReply::ConnectionRefusedError:
        return QObject::tr("Cервер отказал в подключении");
    case QNetworkReply::RemoteHostClosedError:
        return QObject::tr("Cервер преждевременно разорвал соединение");
    case QNetworkReply::HostNotFoundError:
        return QObject::tr("Имя хоста не найдено");
    case QNetworkReply::TimeoutError:
        return QObject::tr("Время ожидания подключения к серверу истекло");
    case QNetworkReply::OperationCanceledError:
        return QObject::tr("Запрос был отменен");
    case QNetworkReply::SslHandshakeFailedError:
        return QObject::tr("Не удалось установить связь по протоколу SSL/TLS");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QObject::tr("Соединение было прервано из-за отключения от сети");
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QObject::tr("Запрос в настоящее время запрещен из-за политики платформы");
    case QNetworkReply::TooManyRedirectsError:
        return QObject::tr("Слишком много перенаправлений");
    case QNetworkReply::InsecureRedirectError:
        return QObject::tr("При отслеживании перенаправлений API сетевого доступа обнаружил "
                           "перенаправление с зашифрованного протокола (https) на "
                           "незашифрованный (http)");
    case QNetworkReply::ProxyConnectionRefusedError:
        return QObject::tr("В подключении к прокси-серверу было отказано");
    case QNetworkReply::ProxyConnectionClosedError:
        return QObject::tr("Прокси-сервер преждевременно разорвал соединение");
    case QNetworkReply::ProxyNotFoundError:
        return QObject::tr("Имя прокси-сервера не было найдено");
    case QNetworkReply::ProxyTimeoutError:
        return QObject::tr("Время ожидания подключения к прокси-серверу истекло,");
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QObject::tr("Прокси-сервер требует аутентификации для выполнения запроса");
    case QNetworkReply::UnknownProxyError:
        return QObject::tr("Неизвестная ошибка прокси");
    case QNetworkReply::ContentAccessDenied:
        return QObject::tr("Требуется авторизация");
    case QNetworkReply::ContentOperationNotPermittedError:
        return QObject::tr("Запрошенная операция с удаленным контентом запрещена");
    case QNetworkReply::ContentNotFoundError:
        return QObject::tr("Контент не был найден на сервере");
    case QNetworkReply::AuthenticationRequiredError:
        return QObject::tr("Требуется аутентификация");
    case QNetworkReply::ContentReSendError:
        return QObject::tr("Запрос не удалось отправить повторно");
    case QNetworkReply::ContentConflictError:
        return QObject::tr("Запрос не удалось выполнить из-за конфликта с текущим состоянием "
                           "ресурса.");
    case QNetworkReply::ContentGoneError:
        return QObject::tr("запрошенный ресурс больше не доступен на сервере");
    case QNetworkReply::UnknownContentError:
        return QObject::tr("Неизвестная ошибка запроса");
    case QNetworkReply::ProtocolUnknownError:
        return QObject::tr("Неизвестный протокол");
    case QNetworkReply::ProtocolInvalidOperationError:
        return QObject::tr("Операция невалидна на уровне протокола (%1)").arg(m_httpStatus);
    case QNetworkReply::ProtocolFailure:
        return QObject::tr("Ошибка протокола");
    case QNetworkReply::InternalServerError:
        return QObject::tr("Внутрення ошибка сервера");
    case QNetworkReply::OperationNotImplementedError:
        return QObject::tr("Сервер не поддерживает функциональность, необходимую для "
                           "выполнения запроса.");
    case QNetworkReply::ServiceUnavailableError:
        return QObject::tr("В данный момент сервер не может обработать запрос.");
    case QNetworkReply::UnknownServerError:
        return QObject::tr("Неизвестная ошибка сервера");
    case UnsupportedEncoding:
        return QObject::tr("Неизвестный тип данных от сервера");
    case InvalidJson:
        return QObject::tr("Неудалось разобрать ответ от сервера");
    case ReplyTooLarge:
        return QObject::tr("Слишком большой ответ от сервера");
    default:
        return QObject::tr("Неизвестная ошибка сети");
    }
}

QString NetworkException::description() const
{
    return {};
}

bool NetworkException::isTransientError() const
{
    switch (m_error) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}
