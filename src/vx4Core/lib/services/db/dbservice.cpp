#include "dbservice.h"

#include "services/db/migrations/migrationcatalogue.h"
#include "shared/datapaths.h"
#include "shared/dbconnectionregistry.h"
#include "shared/dbtuning.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

#include <QApplication>
#include <QMessageBox>

namespace {
void showCriticalBox(const QString &title, const QString &text)
{
    // A message box needs a widget application; without one the log is all
    // there is.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        VX_CRITICAL("[DB] op=migrate status=error msg=" << title << " desc=" << text);
        return;
    }
    QMessageBox::critical(nullptr, title, text, QMessageBox::Ok, QMessageBox::NoButton);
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
      m_failureNotice(showCriticalBox)
{
    open(name == QLatin1String("point") ? pointDbPath()
                                         : appLocalDataDir() + QStringLiteral("/%1.db").arg(name));
}

DBService::~DBService()
{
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
    m_database.setDatabaseName(m_path);
    m_database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    // Before opening, so that worker threads clone the same parameters.
    DbConnectionRegistry::instance()->setMainParams(m_database);
    // A failed open shows up in run(): the migrations cannot be read.
    m_database.open();
    DbTuning::applyPragmas(m_database);
}

void DBService::setFailureNotice(FailureNotice notice)
{
    m_failureNotice = std::move(notice);
}

void DBService::run()
{
    MigrationRunner runner(m_database);
    const MigrationRunner::AppliedNames applied = runner.readApplied();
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
        initFreshDatabase(runner);
        return;
    }
    if (IMigration *failed = runner.applyPending(m_migrationList, applied.names)) {
        notifyFailedMigration(failed->name());
        throw AppException();
    }
}

void DBService::initFreshDatabase(MigrationRunner &runner)
{
    if (!runner.applyFresh(*m_cumulative, m_migrationList)) {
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
    return MigrationRunner(m_database).inTransaction([this] { return m_cumulative->down(m_database); });
}

void DBService::rollbackAll()
{
    for (auto it = m_migrationList.rbegin(); it != m_migrationList.rend(); ++it)
        (*it)->down(m_database);
}
