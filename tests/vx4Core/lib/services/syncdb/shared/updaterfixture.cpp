#include "updaterfixture.h"

#include "patience.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTest>

UpdaterFixture::UpdaterFixture()
{
    env.initialLoadPending = false;
}

bool UpdaterFixture::apply(const QJsonObject &batch)
{
    const QFuture<void> job = updater->update(batch);
    const bool done = QTest::qWaitFor([&] { return job.isFinished(); }, kEventPatienceMs);
    QCoreApplication::processEvents(); // the posted notices and shift moves
    QCoreApplication::processEvents();
    return done;
}

QVariantMap UpdaterFixture::row(const QString &table, const QString &uuid,
                                const QStringList &columns) const
{
    QSqlQuery query(db.db());
    query.prepare(QStringLiteral("SELECT %1 FROM `%2` WHERE uuid = ?")
                      .arg(columns.join(QLatin1String(", ")), table));
    query.addBindValue(uuid);
    QVariantMap values;
    if (query.exec() && query.next()) {
        for (int i = 0; i < columns.size(); ++i)
            values.insert(columns.at(i), query.value(i));
    }
    return values;
}

int UpdaterFixture::count(const QString &table) const
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt();
}

QSet<QString> UpdaterFixture::uuids(const QString &sql) const
{
    QSqlQuery query(db.db());
    QSet<QString> values;
    if (query.exec(sql)) {
        while (query.next())
            values.insert(query.value(0).toString());
    }
    return values;
}

QJsonObject batchOf(const QString &table, const QJsonArray &rows)
{
    return {{table, rows}};
}
