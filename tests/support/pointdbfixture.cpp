#include "pointdbfixture.h"

#include "services/db/dbservice.h"
#include "shared/dbconnectionregistry.h"
#include "shared/dbtuning.h"
#include "tempdatadir.h"
#include "testdb.h"

#include <QJsonDocument>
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

QStringList PointDbFixture::journal() const
{
    QStringList rows;
    QSqlQuery query(db());
    query.exec(QStringLiteral("SELECT name, entity_uuid FROM sync ORDER BY id"));
    while (query.next())
        rows << query.value(0).toString() + QLatin1Char(' ') + query.value(1).toString();
    return rows;
}

QJsonObject PointDbFixture::journalBody(const QString &entityUuid) const
{
    QSqlQuery query(db());
    query.prepare(
        QStringLiteral("SELECT body FROM sync WHERE entity_uuid = ? ORDER BY id DESC LIMIT 1"));
    query.addBindValue(entityUuid);
    if (!query.exec() || !query.next())
        return {};
    return QJsonDocument::fromJson(query.value(0).toString().toUtf8()).object();
}
