#include "pointdbfixture.h"

#include "services/db/dbservice.h"
#include "shared/dbconnectionregistry.h"
#include "shared/dbtuning.h"
#include "tempdatadir.h"
#include "testdb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

namespace {
QSqlDatabase defaultConnection()
{
    return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
}
}

PointDbFixture::PointDbFixture(Schema schema, const QStringList &extraTables, int busyTimeoutMs)
{
    if (schema == Started) {
        m_data = std::make_unique<TempDataDir>();
        m_service = std::make_unique<DBService>();
        m_service->run();
        m_ready = defaultConnection().isOpen();
        for (const QString &sql : extraTables)
            m_ready = exec(sql) && m_ready;
        return;
    }
    const QString path = m_dir.filePath(QStringLiteral("point.db"));
    if (schema == Migrated && createMigratedPointDb(path).isEmpty())
        return;
    QSqlDatabase db = QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection))
                          ? defaultConnection()
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.close();
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!db.open())
        return;
    DbTuning::applyPragmas(db);
    DbConnectionRegistry::instance()->setMainParams(db);
    m_ready = true;
    for (const QString &sql : extraTables)
        m_ready = exec(sql) && m_ready;
}

PointDbFixture::~PointDbFixture()
{
    if (m_service) {
        // The service closes its connection, then the data folder goes.
        m_service.reset();
        m_data.reset();
        return;
    }
    defaultConnection().close();
}

QSqlDatabase PointDbFixture::db() const
{
    return defaultConnection();
}

bool PointDbFixture::exec(const QString &sql) const
{
    QSqlQuery query(db());
    if (query.exec(sql))
        return true;
    qWarning() << "fixture statement failed:" << query.lastError().text() << sql;
    return false;
}

QVariant PointDbFixture::scalar(const QString &sql) const
{
    QSqlQuery query(db());
    if (!query.exec(sql) || !query.next())
        return {};
    return query.value(0);
}
