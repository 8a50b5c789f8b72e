#include "chzlogmodel.h"

#include "repos/entityrepo.h"
#include "shared/contextcontinuation.h"

#include <QThread>

ChzLogModel::ChzLogModel(QObject *parent) : EntityListModel(QStringLiteral("CHZLOG"), parent)
{
    // req_timestamp is text: the comparison is by text, which matches the
    // numbers while both have ten digits (2001 to 2286).
    setCleanup(cleanupByAge(
        QStringLiteral(" DELETE FROM chz_logs  WHERE (req_timestamp < strftime('%s', 'now', '-"),
        QStringLiteral(" day'))")));
    using T = ChzLog;
    setRoles({
        {257, "reqIdRole", [](const T &t) { return QVariant(t.req_id); }},
        {258, "reqTimestampRole", [](const T &t) { return QVariant(t.req_timestamp); }},
        {259, "codeRole", [](const T &t) { return QVariant(t.code); }},
        {260, "isSyncRole", [](const T &t) { return QVariant(t.is_sync); }},
    });
}

VoidFuture ChzLogModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    const auto reset = [this] {
        beginResetModel();
        endResetModel();
    };
    if (QThread::currentThread() == thread()) {
        reset();
        return QtFuture::makeReadyFuture();
    }
    return continueIn(this, QtFuture::makeReadyFuture(), reset, [](const AppException &e) { e.raise(); });
}

VoidFuture ChzLogModel::insert(const ChzLog &log)
{
    return continueIn(
        this, EntityRepo::insert(log),
        [this] {
            beginResetModel();
            endResetModel();
        },
        [](const AppException &e) { e.raise(); });
}
