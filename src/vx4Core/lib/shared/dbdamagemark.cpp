#include "dbdamagemark.h"

#include "shared/dbconnectionregistry.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSqlError>
#include <QUrl>

namespace {
constexpr qint64 repeatedLineIntervalMs = 60 * 1000;

struct DamageMarks {
    QMutex mutex;
    QSet<QString> marked; // files found damaged by this process: one line each
    QElapsedTimer lastLine; // the last line about a marked file's damage
    DbDamageMark::Listener listener;
};

DamageMarks &damageMarks()
{
    static DamageMarks marks;
    return marks;
}

// The file behind a read-only connection's URI ("file:///…?mode=ro…").
QString fileOf(const QString &databaseName)
{
    if (!databaseName.startsWith(QLatin1String("file:")))
        return databaseName;
    return QUrl(databaseName).toLocalFile();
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
    const QString name = DbConnectionRegistry::instance()->mainParams().databaseName;
    if (name.isEmpty())
        return true;
    // A read-only database is opened by URI and cannot be replaced.
    const bool readOnly = name.startsWith(QLatin1String("file:"));
    const QString path = fileOf(name);
    Listener listener;
    {
        DamageMarks &marks = damageMarks();
        QMutexLocker lock(&marks.mutex);
        if (marks.marked.contains(path))
            return true;
        marks.marked.insert(path);
        marks.lastLine.start();
        listener = marks.listener;
    }
    const QString reason = error.databaseText().trimmed();
    QString notSetAside;
    if (readOnly) {
        notSetAside = QStringLiteral("the database is read-only");
    } else if (QFileInfo(markPath(path)).isFile()) {
        // Marked by an earlier run, and the start-up could not set it aside.
        notSetAside = QStringLiteral("marked before and could not be set aside at start-up");
    } else {
        QFile mark(markPath(path));
        const bool written = mark.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && mark.write(reason.toUtf8()) >= 0 && mark.flush();
        mark.close();
        if (!written) {
            notSetAside = QStringLiteral("the mark cannot be written: ") + mark.errorString();
            QFile::remove(markPath(path)); // an empty mark would set a whole file aside
        }
    }
    if (notSetAside.isEmpty()) {
        VX_CRITICAL("[DB] op=query status=damaged path="
                    << path << " mark=" << markPath(path) << " msg=" << reason << " desc="
                    << QStringLiteral("the file is set aside at the next start"));
    } else {
        VX_CRITICAL("[DB] op=query status=damaged path="
                    << path << " msg=" << reason << " desc="
                    << QStringLiteral("the file is not set aside by itself: ") + notSetAside);
    }
    if (listener)
        listener(path, reason, notSetAside);
    return true;
}

bool DbDamageMark::shouldLogRepeatedFailure(const QSqlError &error)
{
    if (!isDamageError(error))
        return true;
    const QString path =
        fileOf(DbConnectionRegistry::instance()->mainParams().databaseName);
    DamageMarks &marks = damageMarks();
    QMutexLocker lock(&marks.mutex);
    if (!marks.marked.contains(path))
        return true;
    if (marks.lastLine.isValid() && marks.lastLine.elapsed() < repeatedLineIntervalMs)
        return false;
    marks.lastLine.start();
    return true;
}

bool DbDamageMark::shouldLogRepeatedFailure(const AppException &e)
{
    const auto *failure = dynamic_cast<const DBException *>(&e);
    return !failure || shouldLogRepeatedFailure(failure->error());
}

QString DbDamageMark::markPath(const QString &dbPath)
{
    return dbPath + QStringLiteral("-damaged");
}

QString DbDamageMark::reason(const QString &dbPath)
{
    QFile mark(markPath(dbPath));
    if (!QFileInfo(mark).isFile())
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
