#include "printertaskmodel.h"

#include "constants/taskconstants.h"

PrinterTaskModel::PrinterTaskModel(QObject *parent)
    : EntityListModel(QStringLiteral("PRINTERTASK"), parent)
{
    setSelect(QStringLiteral("SELECT * FROM printer_task ORDER BY updated_at DESC;"));
    setCleanup(cleanupByAge(
        QStringLiteral(" DELETE FROM printer_task  WHERE (updated_at < strftime('%s', 'now', '-"),
        QStringLiteral(" day'))")));
    using T = PrinterTask;
    setRoles({
        {257, "uuid", [](const T &t) { return QVariant(t.uuid); }},
        {258, "taskName", [](const T &t) { return QVariant(t.name); }},
        {259, "jsonTask", [](const T &t) { return QVariant(t.body); }},
        {260, "printerName", [](const T &t) { return QVariant(t.printer_name); }},
        {261, "status", [](const T &t) { return QVariant(t.status); }},
        {262, "attempts", [](const T &t) { return QVariant(t.attempts); }},
        {263, "terminalUserId", [](const T &t) { return QVariant(t.terminal_user_id); }},
        {264, "isCompleted", [](const T &t) { return QVariant(t.is_completed); }},
        {265, "errorMessage", [](const T &t) { return QVariant(t.error_message); }},
        {266, "completedAt", [](const T &t) { return QVariant(qint64(t.completed_at)); }},
        {267, "createdBy", [](const T &t) { return QVariant(t.created_by); }},
        {268, "createdAt", [](const T &t) { return QVariant(qint64(t.created_at)); }},
        {269, "updatedAt", [](const T &t) { return QVariant(qint64(t.updated_at)); }},
    });
}

PrinterTask PrinterTaskModel::getByUuid(const QString &uuid) const
{
    return findFirst([&uuid](const PrinterTask &t) { return t.uuid == uuid; });
}

QList<PrinterTask> PrinterTaskModel::stoppedTasks() const
{
    return filtered([](const PrinterTask &t) {
        return !t.is_completed && t.status != PrinterTaskStatus::NEW
               && t.status != PrinterTaskStatus::IN_PROGRESS;
    });
}
