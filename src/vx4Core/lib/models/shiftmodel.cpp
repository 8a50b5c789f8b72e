#include "shiftmodel.h"

#include "repos/entityrepo.h"
#include "shared/contextcontinuation.h"

ShiftModel::ShiftModel(QObject *parent) : EntityListModel(QStringLiteral("SHIFT"), parent)
{
    setSelect(QStringLiteral("SELECT s.* FROM shift s ORDER BY s.number DESC;"));
    // Keeps the latest general shift and each user's latest personal shift
    // whatever their age: the next shift's number follows on from them.
    setCleanup(cleanupByAge(
        QStringLiteral(" DELETE  FROM shift  WHERE  closed_at < strftime( '%s', 'now', '-"),
        QStringLiteral(" day' )  AND uuid NOT IN (    SELECT uuid    FROM shift    WHERE (type = "
                       "'general' AND number = (SELECT MAX(number) FROM    shift WHERE type = "
                       "'general'))   OR (type = 'personal'    AND number = (SELECT MAX(number) "
                       "FROM shift AS s2 WHERE    s2.type = 'personal' AND s2.user_id = "
                       "shift.user_id))  );")));
    using T = Shift;
    setRoles({
        {257, "idRole", [](const T &t) { return QVariant(t.id); }},
        {258, "uuidRole", [](const T &t) { return QVariant(t.uuid); }},
        {259, "parentUuidRole", [](const T &t) { return QVariant(t.parent_uuid); }},
        {260, "typeRole", [](const T &t) { return QVariant(t.type); }},
        {261, "numberRole", [](const T &t) { return QVariant(t.number); }},
        {263, "userIdRole", [](const T &t) { return QVariant(t.user_id); }},
        {264, "createdByRole", [](const T &t) { return QVariant(t.created_by); }},
        {265, "createdAtRole", [](const T &t) { return QVariant(qint64(t.created_at)); }},
        {266, "updatedAtRole", [](const T &t) { return QVariant(qint64(t.updated_at)); }},
        {267, "closedAtRole", [](const T &t) { return QVariant(qint64(t.closed_at)); }},
    });
}

Shift ShiftModel::lastGeneralShift() const
{
    return findFirst([](const Shift &s) { return s.type == Shift::GENERAL; });
}

Shift ShiftModel::getByUuid(const QString &uuid) const
{
    return findFirst([&uuid](const Shift &s) { return s.uuid == uuid; });
}

int ShiftModel::indexOfUuid(const QString &uuid) const
{
    return indexWhere([&uuid](const Shift &s) { return s.uuid == uuid; });
}

VoidFuture ShiftModel::insert(const QList<Shift> &shiftList)
{
    return mergeWhenStored(EntityRepo::insert(shiftList), shiftList);
}

VoidFuture ShiftModel::insert(const Shift &shift)
{
    return mergeWhenStored(EntityRepo::insert(shift), {shift});
}

VoidFuture ShiftModel::mergeWhenStored(QFuture<void> stored, const QList<Shift> &shifts)
{
    return continueIn(
        this, stored, [this, shifts] { merge(shifts); },
        [this](const AppException &e) {
            logFailure(m_tag, "save", e);
            e.raise();
        });
}

void ShiftModel::merge(const QList<Shift> &shifts)
{
    changeRows([&shifts](EntityRows<Shift> &rows) {
        for (const Shift &shift : shifts) {
            bool found = false;
            for (Shift &row : rows.list) {
                if (row.uuid == shift.uuid) {
                    row = shift;
                    found = true;
                }
            }
            if (!found)
                rows.list.prepend(shift);
        }
    });
}
