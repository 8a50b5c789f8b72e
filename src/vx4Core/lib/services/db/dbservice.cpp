#include "dbservice.h"

#include "services/db/damagedfilesalvage.h"
#include "services/db/migrations/migrationcatalogue.h"
#include "shared/datapaths.h"
#include "shared/dbconnectionregistry.h"
#include "shared/dbdamagemark.h"
#include "shared/dbtuning.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <cerrno>
#include <cstring>

namespace {
// The file's own header says it is no SQLite database, or that it was cut
// short: a reason, or empty when it looks whole. A file that is missing or
// empty is a new database.
QString damageOfPointDbFile(const QString &path)
{
    QFile file(path);
    if (!file.exists() || file.size() == 0)
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {}; // unreadable is not damaged; the open reports it
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return QStringLiteral("not an SQLite database");
    const auto be32 = [&header](int at) {
        return (quint32(uchar(header[at])) << 24) | (quint32(uchar(header[at + 1])) << 16)
            | (quint32(uchar(header[at + 2])) << 8) | quint32(uchar(header[at + 3]));
    };
    const quint32 rawPageSize = (quint32(uchar(header[16])) << 8) | quint32(uchar(header[17]));
    const qint64 pageSize = rawPageSize == 1 ? 65536 : rawPageSize;
    const quint32 pages = be32(28);
    // The page count is only trusted when the header says it is current, and
    // while a write-ahead log is there a checkpoint may still be completing
    // the file.
    const QFileInfo wal(path + QStringLiteral("-wal"));
    const bool walPending = wal.exists() && wal.size() > 0;
    if (pageSize >= 512 && pages > 0 && be32(24) == be32(92) && !walPending
        && file.size() < pageSize * qint64(pages))
        return QStringLiteral("the file is cut short: %1 of %2 bytes")
            .arg(file.size())
            .arg(pageSize * qint64(pages));
    return {};
}

// Renames one file of the database: empty when done, else why not. Unlike
// QFile::rename it never falls back to copying the file (opening the
// database outside SQLite) and never replaces an existing file.
QString renamedFile(const QString &from, const QString &to)
{
    errno = 0;
    if (QDir().rename(from, to))
        return {};
    const int code = errno;
    if (QFileInfo::exists(to))
        return QStringLiteral("%1: %2 exists").arg(QFileInfo(from).fileName(), QFileInfo(to).fileName());
    return QStringLiteral("%1: %2").arg(QFileInfo(from).fileName(),
                                        code ? QString::fromLocal8Bit(std::strerror(code))
                                             : QStringLiteral("cannot be renamed"));
}

// The file or its folder cannot be written: a reason, or empty.
QString readOnlyReasonOf(const QString &path)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isWritable())
        return QStringLiteral("the data folder is read-only");
    if (file.exists() && !file.isWritable())
        return QStringLiteral("the database file is read-only");
    return {};
}

// The kept file whose rows a new database has yet to take over, written in
// the transaction that creates its schema and dropped in the salvage's own
// transaction: a start that ends between the two carries them over at the
// next one. Absent otherwise, so a database looks as it always did.
const QString kPendingSalvageTable = QStringLiteral("pending_salvage");

bool markPendingSalvage(const QSqlDatabase &db, const QString &kept)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("CREATE TABLE %1 (kept TEXT NOT NULL)").arg(kPendingSalvageTable)))
        return false;
    query.prepare(QStringLiteral("INSERT INTO %1 (kept) VALUES (?)").arg(kPendingSalvageTable));
    query.addBindValue(kept);
    return query.exec();
}

// The kept file the mark names; empty without one.
QString pendingSalvage(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                   "name = '%1'")
                        .arg(kPendingSalvageTable))
        || !query.next() || query.value(0).toInt() == 0)
        return {};
    if (!query.exec(QStringLiteral("SELECT kept FROM %1").arg(kPendingSalvageTable)) || !query.next())
        return {};
    return query.value(0).toString();
}

// Removes the mark; why it could not, or empty.
QString clearPendingSalvage(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(kPendingSalvageTable)))
        return {};
    return query.lastError().text();
}

// The kept path a set-aside moves the damaged file to, in a file beside the
// database ("point.db-salvage"), written before anything is moved: a start
// that ends while the file is moved, before the new schema or before the
// salvage's commit finds it at the next start and goes on from there. Once
// the new schema (with its own mark, see above) is committed, the table
// says whether the rows are still to come; the file goes after the
// salvage.
QString salvageMarkPath(const QString &dbPath)
{
    return dbPath + QStringLiteral("-salvage");
}

// Why the mark could not be written, or empty once it is on disk.
QString writeSalvageMark(const QString &dbPath, const QString &kept)
{
    QSaveFile mark(salvageMarkPath(dbPath));
    if (mark.open(QIODevice::WriteOnly) && mark.write(kept.toUtf8()) >= 0 && mark.commit())
        return {};
    return QStringLiteral("%1: %2").arg(QFileInfo(mark.fileName()).fileName(), mark.errorString());
}

// The kept path the mark names; empty without one. The mark is read from
// disk: only a name a set-aside of this file gives ("point.db.damaged-"
// and its stamp, beside it) is taken, so that no mark moves the database
// elsewhere or reads another file as its salvage.
QString salvageMarkOf(const QString &dbPath)
{
    QFile mark(salvageMarkPath(dbPath));
    if (!mark.open(QIODevice::ReadOnly))
        return {};
    const QString kept = QString::fromUtf8(mark.read(64 * 1024)).trimmed();
    static const QRegularExpression stamp(QStringLiteral("^\\d{8}-\\d{6}(-\\d+)?$"));
    const QString prefix = dbPath + QStringLiteral(".damaged-");
    if (kept.startsWith(prefix) && stamp.match(kept.mid(prefix.size())).hasMatch())
        return kept;
    VX_WARNING("[DB] op=set-aside status=ignored path=" << mark.fileName() << " desc="
               << QStringLiteral("the mark names no file set aside beside the database"));
    return {};
}

// The companions of a database file, the file itself first.
const char *const kDbFileSuffixes[] = {"", "-wal", "-shm", "-journal"};

// A start that ended after the damaged file was moved, before its log and
// shared memory followed: they go after it now, before SQLite opens the
// path anew and would read another file's log into the new database.
void finishMovingAside(const QString &dbPath)
{
    const QString kept = salvageMarkOf(dbPath);
    if (kept.isEmpty() || !QFileInfo::exists(kept) || QFileInfo::exists(dbPath))
        return;
    for (const char *suffix : kDbFileSuffixes) {
        const QString from = dbPath + QLatin1String(suffix);
        if (!*suffix || !QFileInfo::exists(from))
            continue;
        const QString error = renamedFile(from, kept + QLatin1String(suffix));
        VX_WARNING("[DB] op=set-aside status=resumed path=" << from << " kept=" << kept
                   << " desc=" << (error.isEmpty() ? QStringLiteral("the last start ended before it")
                                                   : error));
    }
}

// The database as a read-only, immutable URI: nothing (no -wal, no -shm) is
// created beside a file that may not be written.
QString immutableUri(const QString &path)
{
    QUrl url = QUrl::fromLocalFile(path);
    url.setQuery(QStringLiteral("mode=ro&immutable=1"));
    return url.toString(QUrl::FullyEncoded);
}
}

DBService::DBService(QObject *parent)
    : DBService(pointMigrations(), cumulativeMigration(), QStringLiteral("point"), parent)
{
}

DBService::DBService(const QString &name, QObject *parent)
    : DBService(pointMigrations(), cumulativeMigration(), name, parent)
{
}

DBService::DBService(MigrationRunner::List migrations, std::unique_ptr<IMigration> cumulative,
                     const QString &name, QObject *parent)
    : IService(parent),
      m_migrationList(std::move(migrations)),
      m_cumulative(std::move(cumulative)),
      m_failureNotice([this](const QString &title, const QString &text) { reportLater(title, text); })
{
    open(name == QLatin1String("point") ? pointDbPath()
                                         : appLocalDataDir() + QStringLiteral("/%1.db").arg(name));
    // Damage found while the display runs is replaced at the next start; the
    // window says so, since only a restart brings the orders back.
    const QPointer<DBService> self(this);
    DbDamageMark::setListener(
        [self](const QString &path, const QString &, const QString &notSetAside) {
            if (DBService *service = self) {
                QMetaObject::invokeMethod(
                    service, [service, path, notSetAside] { service->tellDamage(path, notSetAside); },
                    Qt::QueuedConnection);
            }
        });
}

void DBService::tellDamage(const QString &path, const QString &notSetAside)
{
    const QString title = QObject::tr("База данных повреждена");
    if (!notSetAside.isEmpty()) {
        // Nothing will mend it by itself: promising a restart would be false.
        emit error(title, QObject::tr("Файл %1 повреждён, заказы могут не отображаться. Сам он "
                                      "отложен не будет (%2): обратитесь в поддержку.")
                              .arg(path, notSetAside));
        return;
    }
    // Set aside at start-up already (the mark is gone): nothing to tell.
    if (DbDamageMark::reason(path).isEmpty())
        return;
    emit error(title, QObject::tr("Файл %1 повреждён, заказы могут не отображаться. Программа "
                                  "перезапустится через %2 с: файл будет отложен, а данные точки "
                                  "загружены с сервера заново.")
                          .arg(path)
                          .arg(damageRestartDelaySeconds));
    emit damageMarked(path);
}

DBService::~DBService()
{
    DbDamageMark::setListener({});
    m_database.close();
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
}

void DBService::open(const QString &path)
{
    m_database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                           QLatin1String(QSqlDatabase::defaultConnection));
    m_database.setHostName(QStringLiteral("veltranix"));
    m_path = path;
    finishMovingAside(path);
    m_readOnlyReason = readOnlyReasonOf(path);
    // Before SQLite has the file: closing any other descriptor of it would
    // drop every lock the process holds on it. Where this process opened it
    // before (clones of worker threads may still be open), SQLite's own
    // reads find such damage instead.
    if (DbConnectionRegistry::instance()->mainParams().databaseName != path)
        m_headerDamage = damageOfPointDbFile(path);
    if (m_readOnlyReason.isEmpty()) {
        m_database.setDatabaseName(m_path);
        m_database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    } else {
        m_database.setDatabaseName(immutableUri(m_path));
        m_database.setConnectOptions(QStringLiteral(
            "QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    }
    // Before opening, so that worker threads clone the same parameters.
    DbConnectionRegistry::instance()->setMainParams(m_database);
    // A failed open shows up in run(): the migrations cannot be read.
    m_database.open();
    if (m_readOnlyReason.isEmpty())
        DbTuning::applyPragmas(m_database);
}

void DBService::reportLater(const QString &title, const QString &text)
{
    VX_CRITICAL("[DB] op=migrate status=error msg=" << title << " desc=" << text);
    // Queued: the window that shows it is built after the start-up that
    // found the failure. No box waits for an answer on a screen that nobody
    // may be standing at.
    QMetaObject::invokeMethod(
        this, [this, title, text] { emit error(title, text); }, Qt::QueuedConnection);
}

QString DBService::setDamagedFileAside(const QString &reason, QString *failure, QString kept)
{
    m_database.close();
    if (kept.isEmpty() || QFileInfo::exists(kept)) {
        const QString stamp =
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        kept = m_path + QStringLiteral(".damaged-") + stamp;
        for (int n = 1; QFileInfo::exists(kept); ++n)
            kept = m_path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    }
    // Named before anything moves: from here on a start that ends finds the
    // rows it must carry over.
    QString error = writeSalvageMark(m_path, kept);
    if (error.isEmpty())
        VX_INFO("[DB] op=set-aside status=marked path=" << m_path << " kept=" << kept);
    // Nothing is deleted: the log and shared memory of the file go with it.
    // The file and its companions move together or not at all: a file moved
    // without its log would be opened anew beside a log of another file.
    QList<QPair<QString, QString>> moved;
    for (const char *suffix : kDbFileSuffixes) {
        if (!error.isEmpty())
            break;
        const QString from = m_path + QLatin1String(suffix);
        if (*suffix && !QFileInfo::exists(from))
            continue;
        const QString to = kept + QLatin1String(suffix);
        error = renamedFile(from, to);
        if (!error.isEmpty())
            break;
        moved.append({from, to});
        VX_DEBUG("[DB] op=set-aside status=moved path=" << from << " kept=" << to);
    }
    if (!error.isEmpty()) {
        QStringList stranded;
        for (auto it = moved.crbegin(); it != moved.crend(); ++it) {
            if (!renamedFile(it->second, it->first).isEmpty())
                stranded << it->second;
        }
        const QString what = stranded.isEmpty()
            ? QStringLiteral("nothing was moved")
            : QStringLiteral("could not be moved back: ") + stranded.join(QStringLiteral(", "));
        VX_CRITICAL("[DB] op=open status=damaged path="
                    << m_path << " msg=" << reason << " desc="
                    << QStringLiteral("could not be moved aside (%1); %2").arg(error, what));
        if (failure)
            *failure = error;
        if (stranded.isEmpty()) {
            QFile::remove(salvageMarkPath(m_path)); // nothing is to be carried over
            m_database.open();
        }
        return {};
    }
    VX_CRITICAL("[DB] op=open status=damaged path="
                << m_path << " kept=" << kept << " msg=" << reason << " desc="
                << QStringLiteral("a new database is created; the point is pulled again"));
    DbDamageMark::clear(m_path);
    // Clones that worker threads opened still read the file moved away.
    DbConnectionRegistry::instance()->mainFileReplaced();
    m_database.open();
    DbTuning::applyPragmas(m_database);
    return kept;
}

void DBService::salvage(const QString &kept)
{
    DamagedFileSalvage salvage(kept);
    // The point's domain lets the display sign in and pull again by itself.
    const QString domain = salvage.domain();
    if (!domain.isEmpty()) {
        QSqlQuery insert(m_database);
        insert.prepare(QStringLiteral("INSERT INTO config (key, value) VALUES ('domain', ?)"));
        insert.addBindValue(domain);
        if (insert.exec())
            VX_INFO("[DB] op=open status=salvaged key=domain");
    }

    // Changes the display accepted and has not sent yet: the pull brings
    // back what the server has, never these.
    QString failure;
    const DamagedFileSalvage::JournalCount journals = salvage.carryUnsentJournals(
        m_database, &failure, [this] { return clearPendingSalvage(m_database); });
    // A bare number (or word) in the line, as the counts are.
    const QByteArray unreadText =
        journals.unread < 0 ? QByteArray("unknown") : QByteArray::number(journals.unread);
    const char *unread = unreadText.constData();
    if (!failure.isEmpty()) {
        VX_CRITICAL("[DB] op=salvage status=error kept="
                    << kept << " carried=0 unread=" << unread
                    << " msg=" << QStringLiteral("the unsent journal rows stay in the kept file")
                    << " desc=" << failure);
    } else if (journals.unread != 0) {
        VX_WARNING("[DB] op=salvage status=partial kept="
                   << kept << " carried=" << journals.carried << " unread=" << unread << " desc="
                   << QStringLiteral("the journal rows past the first damaged page could not be read"));
    } else {
        VX_INFO("[DB] op=salvage status=ok kept=" << kept << " carried=" << journals.carried
                                                  << " unread=0");
    }
    if (journals.carried == 0 && journals.unread == 0 && failure.isEmpty())
        return;

    QString text = QObject::tr("Файл %1 повреждён и отложен как %2; данные точки загружаются с сервера "
                               "заново.")
                       .arg(m_path, kept);
    if (!failure.isEmpty()) {
        text += QLatin1Char(' ')
            + QObject::tr("Неотправленные изменения перенести не удалось (%1): они остались в "
                          "отложенном файле, обратитесь в поддержку.")
                  .arg(failure);
    } else {
        text += QLatin1Char(' ')
            + QObject::tr("Перенесено неотправленных изменений: %1, они будут отправлены на сервер.")
                  .arg(journals.carried);
    }
    if (journals.unread > 0) {
        text += QLatin1Char(' ')
            + QObject::tr("Не удалось прочитать записей журнала изменений: %1 (часть из них могла "
                          "быть уже отправлена); обратитесь в поддержку.")
                  .arg(journals.unread);
    } else if (journals.unread < 0) {
        text += QLatin1Char(' ')
            + QObject::tr("Журнал изменений прочитать не удалось; обратитесь в поддержку.");
    }
    QMetaObject::invokeMethod(
        this, [this, text] { emit error(QObject::tr("База данных повреждена"), text); },
        Qt::QueuedConnection);
}

void DBService::setFailureNotice(FailureNotice notice)
{
    m_failureNotice = std::move(notice);
}

void DBService::run()
{
    if (!m_readOnlyReason.isEmpty()) {
        // Nothing can be migrated or stored; the display shows why instead of
        // failing later as if the server were away.
        const DBException e(m_database.lastError());
        VX_CRITICAL("[DB] op=open status=readOnly path=" << m_path << " msg=" << m_readOnlyReason
                                                         << " desc=" << e.description());
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit error(QObject::tr("База данных только для чтения"),
                           QObject::tr("Нет права записи в %1: заказы не будут сохраняться. "
                                       "Проверьте права на файл базы данных и его папку.")
                               .arg(m_path));
            },
            Qt::QueuedConnection);
        return;
    }

    // A set-aside the last start began: the file still to move, or moved
    // with its rows still to come. A damage mark left then names the file
    // moved aside, not the one here now.
    const QString marked = salvageMarkOf(m_path);
    const bool markedMoved = !marked.isEmpty() && QFileInfo::exists(marked);
    if (markedMoved)
        DbDamageMark::clear(m_path);
    // SQLite found damaged pages while the display ran: the header and the
    // migrations may read well all the same.
    QString damage = DbDamageMark::reason(m_path);
    if (damage.isEmpty())
        damage = m_headerDamage;
    m_headerDamage.clear(); // read once, before the file was opened
    if (!marked.isEmpty() && !markedMoved && damage.isEmpty() && QFileInfo::exists(m_path))
        damage = QStringLiteral("the last start ended while setting the file aside");
    MigrationRunner runner(m_database);
    MigrationRunner::AppliedNames applied;
    if (damage.isEmpty()) {
        applied = runner.readApplied();
        if (!applied.ok && DbDamageMark::isDamageError(applied.error))
            damage = applied.error.databaseText();
    }
    QString kept;
    if (!damage.isEmpty()) {
        QString failure;
        kept = setDamagedFileAside(damage, &failure, markedMoved ? QString() : marked);
        if (kept.isEmpty()) {
            // The display goes on with what the file still gives; the mark
            // stays for the next start.
            QMetaObject::invokeMethod(
                this,
                [this, failure] {
                    emit error(QObject::tr("База данных повреждена"),
                               QObject::tr("Файл %1 повреждён, и отложить его не удалось: %2. "
                                           "Программа работает с тем, что удаётся прочитать; "
                                           "обратитесь в поддержку.")
                                   .arg(m_path, failure));
                },
                Qt::QueuedConnection);
        }
        applied = runner.readApplied();
    }
    if (!applied.ok) {
        // Not a fresh database: rebuilding it would hide or destroy its data.
        const DBException e(applied.error);
        VX_WARNING("[DB] op=migrate status=error msg=" << e.message() << " desc=" << e.description());
        m_failureNotice(QObject::tr("Ошибка"),
                        QObject::tr("Не удалось прочитать список миграций базы данных: %1")
                            .arg(e.description()));
        throw e;
    }
    if (applied.names.isEmpty()) {
        // The last start moved the file aside and ended before the new
        // schema was committed.
        if (kept.isEmpty() && markedMoved) {
            kept = marked;
            VX_WARNING("[DB] op=salvage status=resumed kept="
                       << kept << " desc=" << QStringLiteral("the last start ended before the new schema"));
        }
        initFreshDatabase(runner, kept);
        if (!kept.isEmpty())
            salvage(kept);
        QFile::remove(salvageMarkPath(m_path));
        return;
    }
    if (IMigration *failed = runner.applyPending(m_migrationList, applied.names)) {
        notifyFailedMigration(failed->name());
        throw AppException();
    }
    // The last start ended after the new schema, before its salvage's
    // commit. Without the table's mark the rows came over already, also
    // when the file's mark is still there.
    const QString pending = pendingSalvage(m_database);
    if (!pending.isEmpty()) {
        VX_WARNING("[DB] op=salvage status=resumed kept="
                   << pending << " desc=" << QStringLiteral("the last start ended before it"));
        salvage(pending);
    }
    QFile::remove(salvageMarkPath(m_path));
}

void DBService::initFreshDatabase(MigrationRunner &runner, const QString &kept)
{
    VX_DEBUG("[DB] op=migrate status=fresh migration=" << m_cumulative->name());
    const auto markSalvage = [&] { return kept.isEmpty() || markPendingSalvage(m_database, kept); };
    if (!runner.applyFresh(*m_cumulative, m_migrationList, markSalvage)) {
        notifyFailedMigration(m_cumulative->name());
        throw AppException();
    }
}

void DBService::notifyFailedMigration(const QString &name)
{
    m_failureNotice(
        QObject::tr("Ошибка"),
        QObject::tr("Неудалось привести базу данных в актуальное состояние. Миграция %1").arg(name));
}

void DBService::stop() {}

bool DBService::dropSchema()
{
    return MigrationRunner(m_database).inTransaction([this] {
        return m_cumulative->down(m_database) && clearPendingSalvage(m_database).isEmpty();
    });
}
