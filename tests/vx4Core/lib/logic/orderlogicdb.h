#pragma once

#include "pointdbfixture.h"

#include <QCoreApplication>
#include <QFuture>
#include <QVariantMap>

// A migrated point.db that the query classes read, with short ways to seed the
// rows they look at. Each seeding call fills the table's required columns with
// neutral values; `extra` overrides or adds columns. Values are bound, so a
// test may seed apostrophes and percent signs as they are.
class OrderLogicDb : public PointDbFixture
{
public:
    OrderLogicDb() : PointDbFixture(Migrated) {}

    bool insert(const QString &table, const QVariantMap &row) const;

    bool order(const QString &uuid, const QVariantMap &extra = {}) const;
    bool receipt(const QString &uuid, const QString &orderUuid, const QString &type,
                 const QVariantMap &extra = {}) const;
    bool item(const QString &uuid, const QString &receiptUuid, const QVariantMap &extra = {}) const;
    bool payment(const QString &receiptUuid, int amount, const QVariantMap &extra = {}) const;
    bool shift(const QString &uuid, const QString &type, int number, qint64 createdAt,
               const QVariantMap &extra = {}) const;
    bool menu(int id, const QVariantMap &extra = {}) const;
};

// {{"column", value}, ...} as a row for the seeding calls.
inline QVariantMap row(std::initializer_list<std::pair<const char *, QVariant>> values)
{
    QVariantMap map;
    for (const auto &[key, value] : values)
        map.insert(QString::fromLatin1(key), value);
    return map;
}

// `base` with the columns of `extra` added or replaced.
inline QVariantMap merged(QVariantMap base, const QVariantMap &extra)
{
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// The value of a finished or pending query future, rethrowing its exception.
// Waits without running the pool task on this thread.
template<typename T>
T awaited(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return future.result();
}
