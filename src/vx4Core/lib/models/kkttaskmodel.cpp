#include "kkttaskmodel.h"

KktTaskModel::KktTaskModel(QObject *parent) : EntityListModel(QStringLiteral("KKTTASK"), parent)
{
    setSelect(QStringLiteral("SELECT * FROM kkt_task ORDER BY updated_at DESC;"));
    setCleanup(cleanupByAge(
        QStringLiteral(" DELETE FROM kkt_task_raw  WHERE (updated_at < strftime('%s', 'now', '-"),
        QStringLiteral(" day'))")));
    using T = KktTask;
    setRoles(
        {
        {257, "uuidRole", [](const T &t) { return QVariant(t.uuid); }},
        {258, "typeRole", [](const T &t) { return QVariant(t.type); }},
        {259, "nameRole", [](const T &t) { return QVariant(t.name); }},
        {260, "statusRole", [](const T &t) { return QVariant(t.status); }},
        {261, "attemptsRole", [](const T &t) { return QVariant(t.attempts); }},
        {262, "isCompletedRole", [](const T &t) { return QVariant(t.is_completed); }},
        {263, "errorMessageRole", [](const T &t) { return QVariant(t.error_message); }},
        {264, "updatedAtRole", [](const T &t) { return QVariant(qint64(t.updated_at)); }},
        });
}

KktTask KktTaskModel::getByUuid(const QString &uuid) const
{
    return findFirst([&uuid](const KktTask &t) { return t.uuid == uuid; });
}
