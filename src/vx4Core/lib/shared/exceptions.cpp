#include "exceptions.h"

#include <QObject>

QString AppException::message() const
{
    return QObject::tr("Неизвестная ошибка");
}

QString AppException::description() const
{
    return {};
}

TextException::TextException(QString message, QString description)
    : m_message(std::move(message)), m_description(std::move(description))
{
}

DBException::DBException(QSqlError error) : m_error(std::move(error)) {}

QString DBException::message() const
{
    switch (m_error.type()) {
    case QSqlError::ConnectionError:
    case QSqlError::UnknownError:
        return QObject::tr("Ошибка подключения к базе данных");
    case QSqlError::StatementError:
        return QObject::tr("Синтаксическая ошибка SQL");
    case QSqlError::TransactionError:
        return QObject::tr("Ошибка транзакции");
    default:
        return QObject::tr("Неизвестная ошибка базы данных");
    }
}
