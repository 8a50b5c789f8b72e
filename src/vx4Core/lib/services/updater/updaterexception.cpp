#include "services/updater/updaterexception.h"

#include <QCoreApplication>

QString UpdaterException::message() const
{
    switch (code) {
    case -2:
        return QCoreApplication::translate("UpdaterException", "Архивные материалы повреждены");
    case -3:
        return QCoreApplication::translate("UpdaterException",
                                           "Отсутствует подключение к интернету");
    case -4:
        return QCoreApplication::translate("UpdaterException", "Невозможно записать файл");
    default:
        return QCoreApplication::translate("UpdaterException", "Неизвестная ошибка");
    }
}

QString UpdaterException::description() const
{
    if (code == -3)
        return QCoreApplication::translate("UpdaterException", "Проверте подкоючение к интернету");
    return QString();
}
