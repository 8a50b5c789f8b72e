#include "envtestdb.h"

#include "entities/order.h"
#include "entities/shift.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
template<typename T>
QString entityTable()
{
    const T record;
    return QStringLiteral("CREATE TABLE `%1` (%2, UNIQUE (uuid) ON CONFLICT REPLACE)")
        .arg(record.tableName(), record.columns().join(QStringLiteral(", ")));
}

class EnvSchema : public IMigration
{
public:
    QString name() const override { return QStringLiteral("CumulativeMigration"); }
    bool up(const QSqlDatabase &db) override
    {
        const QStringList statements = {
            QStringLiteral("CREATE TABLE IF NOT EXISTS migrations (id INTEGER PRIMARY KEY "
                           "AUTOINCREMENT,name TEXT NOT NULL)"),
            QStringLiteral("CREATE TABLE config (key TEXT PRIMARY KEY UNIQUE ON CONFLICT "
                           "REPLACE, value TEXT NOT NULL, updated_at INTEGER)"),
            entityTable<Shift>(),
            entityTable<Order>(),
        };
        for (const QString &sql : statements) {
            QSqlQuery query(db);
            if (!query.exec(sql)) {
                qWarning() << query.lastError().text() << sql;
                return false;
            }
        }
        return true;
    }
    bool down(const QSqlDatabase &) override { return true; }
};
}

EnvTestDb::EnvTestDb()
    : m_db(std::make_unique<DBService>(MigrationRunner::List(), std::make_unique<EnvSchema>()))
{
    m_db->run();
}

EnvTestDb::~EnvTestDb() = default;

bool EnvTestDb::exec(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query(m_db->database());
    query.prepare(sql);
    for (const QVariant &value : binds)
        query.addBindValue(value);
    if (!query.exec()) {
        qWarning() << query.lastError().text() << sql;
        return false;
    }
    return true;
}

bool EnvTestDb::setConfig(const QString &key, const QString &value)
{
    return exec(QStringLiteral("INSERT INTO config (key, value, updated_at) VALUES (?, ?, 0)"),
                {key, value});
}
