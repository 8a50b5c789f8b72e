#include "envtestdb.h"

#include <QSqlError>
#include <QSqlQuery>

EnvTestDb::EnvTestDb() : m_db(std::make_unique<DBService>())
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
