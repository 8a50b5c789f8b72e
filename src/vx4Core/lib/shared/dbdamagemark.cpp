#include "dbdamagemark.h"

#include "shared/dbconnectionregistry.h"
#include "shared/logging.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSqlError>

namespace {
struct DamageMarks {
    QMutex mutex;
    QSet<QString> marked; // files marked by this process: one line each
    DbDamageMark::Listener listener;
};

DamageMarks &damageMarks()
{
    static DamageMarks marks;
    return marks;
}
}

bool DbDamageMark::isDamageError(const QSqlError &error)
{
    bool ok = false;
    const int primary = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (primary == 11 /* SQLITE_CORRUPT */ || primary == 26 /* SQLITE_NOTADB */);
}

bool DbDamageMark::note(const QSqlError &error)
{
    if (!isDamageError(error))
        return false;
    const QString path = DbConnectionRegistry::instance()->mainParams().databaseName;
    // A read-only database is opened by URI and cannot be replaced anyway.
    if (path.isEmpty() || path.startsWith(QLatin1String("file:")))
        return true;
    Listener listener;
    {
        DamageMarks &marks = damageMarks();
        QMutexLocker lock(&marks.mutex);
        if (marks.marked.contains(path))
            return true;
        marks.marked.insert(path);
        listener = marks.listener;
    }
    const QString reason = error.databaseText().trimmed();
    QFile mark(markPath(path));
    const bool written = mark.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && mark.write(reason.toUtf8()) >= 0 && mark.flush();
    mark.close();
    if (!written) {
        VX_CRITICAL("[DB] op=query status=damaged path=" << path << " msg=" << reason
                                                         << " desc=" << mark.errorString());
    } else {
        VX_CRITICAL("[DB] op=query status=damaged path="
                    << path << " mark=" << markPath(path) << " msg=" << reason << " desc="
                    << QStringLiteral("the file is set aside at the next start"));
    }
    if (listener)
        listener(path, reason);
    return true;
}

QString DbDamageMark::markPath(const QString &dbPath)
{
    return dbPath + QStringLiteral("-damaged");
}

QString DbDamageMark::reason(const QString &dbPath)
{
    QFile mark(markPath(dbPath));
    if (!mark.exists())
        return {};
    const QString text = mark.open(QIODevice::ReadOnly)
        ? QString::fromUtf8(mark.read(4096)).trimmed()
        : QString();
    return text.isEmpty() ? QStringLiteral("marked as damaged") : text;
}

void DbDamageMark::clear(const QString &dbPath)
{
    QFile::remove(markPath(dbPath));
    DamageMarks &marks = damageMarks();
    QMutexLocker lock(&marks.mutex);
    marks.marked.remove(dbPath);
}

void DbDamageMark::setListener(Listener listener)
{
    DamageMarks &marks = damageMarks();
    QMutexLocker lock(&marks.mutex);
    marks.listener = std::move(listener);
}
