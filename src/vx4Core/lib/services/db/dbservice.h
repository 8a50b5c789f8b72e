#pragma once

#include "appcore/iservice.h"
#include "services/db/migrationrunner.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>

// Owns the point database: opens it as the application's default connection
// in WAL mode and, in run(), brings its schema up to date. A database with no
// recorded migration gets the whole schema in one step; any other gets the
// listed migrations it has not recorded, in list order.
class DBService : public IService
{
    Q_OBJECT
public:
    // Tells the user that the database could not be brought up to date. The
    // default logs it and shows it in the window's error dialog once the
    // event loop runs (the `error` signal, queued); it never waits.
    using FailureNotice = std::function<void(const QString &title, const QString &text)>;

    // point.db in the application's local data folder, with the schema's
    // catalogue of migrations.
    explicit DBService(QObject *parent = nullptr);
    // <name>.db in the application's local data folder.
    DBService(const QString &name, QObject *parent);
    // The given migrations instead of the catalogue (tools and tests).
    DBService(MigrationRunner::List migrations, std::unique_ptr<IMigration> cumulative,
              const QString &name = QStringLiteral("point"), QObject *parent = nullptr);
    ~DBService() override;

    // Drops every table of the schema, `migrations` included, in one
    // transaction; the next run() rebuilds it from scratch. All or nothing:
    // when one drop fails (another connection writing past the busy
    // timeout, a read still open on a table) every table stays with its rows
    // and the result is false, so that no rebuild quietly keeps survivors.
    bool dropSchema();

    // Replaces the default notice.
    void setFailureNotice(FailureNotice notice);

    QString path() const { return m_path; }
    QSqlDatabase database() const { return m_database; }

    // Why the database cannot be written (file or folder read-only); empty
    // when it can. Such a database is opened read-only and immutable, so
    // nothing is created beside it.
    QString readOnlyReason() const { return m_readOnlyReason; }

    // How long the window shows that the database was marked damaged before
    // the display restarts to set it aside.
    static constexpr int damageRestartDelaySeconds = 30;

Q_SIGNALS:
    // The database was marked damaged while the display ran and the window
    // was told; the next start sets the file aside (on the GUI thread).
    void damageMarked(const QString &path);

public Q_SLOTS:
    // Brings the schema up to date. A file that is not a database, was cut
    // short or was marked damaged while the display ran (DbDamageMark; the
    // window is told then) is kept under "point.db.damaged-<UTC time>"
    // beside it, one critical line says so, and a new database is created (the point is
    // pulled again; the point's domain and the journal rows not yet sent are
    // carried over as far as the damaged file can be read). A start that
    // ended part-way (killed while the file was moved, before the new
    // schema or before the salvage's commit) finishes it, once. When it
    // cannot be moved aside, `error` names why and
    // the start goes on with the damaged file. A read-only database is
    // reported (log line and `error`)
    // and left as it is. Throws AppException after the failure notice when a
    // migration fails (that migration is rolled back; the ones before it
    // stay applied) or when the recorded migrations cannot be read.
    void run() override;
    void stop() override;

private:
    void open(const QString &path);
    // The whole schema in one transaction; with `kept`, a mark that the
    // rows of that file are still to be carried over (see salvage()).
    void initFreshDatabase(MigrationRunner &runner, const QString &kept);
    void notifyFailedMigration(const QString &name);
    void reportLater(const QString &title, const QString &text);
    // Moves the damaged file and its companions (-wal, -shm, -journal) aside
    // together and opens a new one; the path it is kept under (`kept` when
    // given and free). The path is written in a mark beside the database
    // first, so a start that ends part-way carries the rows over at the
    // next. When the mark cannot be written or one of the files cannot be
    // moved, the ones already moved go back, `failure` says why and the
    // result is empty.
    QString setDamagedFileAside(const QString &reason, QString *failure, QString kept = {});
    // Tells the window of damage found while the display runs.
    void tellDamage(const QString &path, const QString &notSetAside);
    // Carries the point's domain and the unsent journal rows over from the
    // damaged file, as far as it can be read; the log and, when there were
    // journal rows, the window say how many came over and how many could not
    // be read. The journal rows' transaction also removes the mark left with
    // the new schema; while it stays (the process ended before, or the rows
    // could not be written), each start tries again.
    void salvage(const QString &kept);

    MigrationRunner::List m_migrationList;
    std::unique_ptr<IMigration> m_cumulative;
    QSqlDatabase m_database; // the default connection
    QString m_path;
    FailureNotice m_failureNotice;
    QString m_readOnlyReason;
    QString m_headerDamage; // what the file's header showed before it was opened
};
