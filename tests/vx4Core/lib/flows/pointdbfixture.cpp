#include "pointdbfixture.h"

#include "shared/dbconnectionregistry.h"
#include "shared/dbtuning.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QtDebug>

PointDbFixture::PointDbFixture(const QStringList &createStatements, int busyTimeoutMs)
{
    QSqlDatabase db = QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection))
                          ? QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.close();
    db.setDatabaseName(m_dir.filePath(QStringLiteral("point.db")));
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    db.open();
    DbTuning::applyPragmas(db);
    DbConnectionRegistry::instance()->setMainParams(db);
    for (const QString &sql : createStatements)
        exec(sql);
}

PointDbFixture::~PointDbFixture()
{
    QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).close();
}

QSqlDatabase PointDbFixture::db() const
{
    return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
}

QString PointDbFixture::path() const
{
    return m_dir.path();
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

QString PointDbFixture::flowCommandsHashTable()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS flow_commands_hash ("
                          "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "flow_name TEXT NOT NULL, "
                          "command_name TEXT NOT NULL, "
                          "entity_uuid TEXT NOT NULL, "
                          "flow_args TEXT NOT NULL, "
                          "is_finished BOOLEAN DEFAULT FALSE, "
                          "error_message TEXT, "
                          "error_description TEXT)");
}
