#include "services/vxapi/vxexception.h"

#include <QObject>

VXException::VXException(int code) : m_code(code) {}

QString VXException::message() const
{
    switch (m_code) {
    case 0:
        return QObject::tr("Не удалось найти строку");
    case 1:
        return QObject::tr("Смена открыта больше чем 24 часа");
    case 3:
        return QObject::tr("ККТ не выбран");
    case 4:
        return QObject::tr("Ошибка ККТ");
    default:
        return QObject::tr("Неизвестная бизнес ошибка");
    }
}

QString VXException::description() const
{
    return {};
}
