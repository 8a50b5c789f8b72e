#include "entities/client.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/kkttask.h"
#include "entities/kkttaskraw.h"
#include "entities/maxlog.h"
#include "entities/menu.h"
#include "entities/menugrouprule.h"
#include "entities/nplusonetoclient.h"
#include "entities/order.h"
#include "entities/printertask.h"
#include "entities/receipt.h"
#include "entities/receiptfiscal.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/receiptitemstatusat.h"
#include "entities/receiptmanual.h"
#include "entities/receiptmanualitem.h"
#include "entities/receiptpayment.h"
#include "entities/shift.h"
#include "entities/shiftamount.h"
#include "entities/shifttransaction.h"
#include "entities/syncentityv3.h"
#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"
#include "pointdbfixture.h"
#include "services/syncdb/shared/tablebatch.h"
#include "testrunner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace {
// A received row of every kind a column may meet: ordinary values, zeros and
// empties, other JSON kinds (a number for a text, a text for a number, a
// fraction or an out-of-range number for an int, nulls), for the record's
// properties and its uuid and times.
QJsonValue tablebatchSampleValue(int kind, int type, int column)
{
    switch (kind) {
    case 0:
        switch (type) {
        case QMetaType::QString: return QStringLiteral("it's %1 ü").arg(column);
        case QMetaType::Int: return 7 + column;
        case QMetaType::LongLong: return qint64(1700000000) + column;
        case QMetaType::Bool: return true;
        default: return 2.5 + column;
        }
    case 1:
        switch (type) {
        case QMetaType::QString: return QString();
        case QMetaType::Bool: return false;
        case QMetaType::Double: return 0.0;
        default: return 0;
        }
    case 2:
        if (column % 3 == 0)
            return QJsonValue::Null;
        switch (type) {
        case QMetaType::QString: return 42;
        case QMetaType::Int: return QStringLiteral("12");
        case QMetaType::LongLong: return QStringLiteral("x");
        case QMetaType::Bool: return 1;
        default: return QStringLiteral("3.5");
        }
    default:
        switch (type) {
        case QMetaType::QString: return true;
        case QMetaType::Int: return column % 2 ? 2.7 : 3000000000.0;
        case QMetaType::LongLong: return qint64(9007199254740993);
        case QMetaType::Bool: return QStringLiteral("true");
        default: return 1e300;
        }
    }
}

template<typename T>
QJsonObject tablebatchSampleRow(int kind)
{
    const QMetaObject &meta = T::staticMetaObject;
    QJsonObject row;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        row.insert(QLatin1String(meta.property(i).name()),
                   tablebatchSampleValue(kind, meta.property(i).metaType().id(), i));
    // Times as the family keeps them, and as a sender may get them wrong.
    const bool textTimes = std::is_same_v<std::remove_cvref_t<decltype(T().created_at)>, QString>;
    const QJsonValue time = kind == 2 ? QJsonValue(QStringLiteral("12"))
        : textTimes                   ? QJsonValue(QStringLiteral("2026-01-02T03:04:05.000+00:00"))
                                      : QJsonValue(1700000000 + kind);
    row.insert(QStringLiteral("created_at"), kind == 1 ? QJsonValue(QJsonValue::Null) : time);
    row.insert(QStringLiteral("updated_at"), time);
    row.insert(QStringLiteral("uuid"), QStringLiteral("row-%1").arg(kind));
    return row;
}

// The stored row as the database holds it: each column's storage class and text.
QString tablebatchStoredRow(const QString &table, const QString &uuid)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT * FROM `%1` WHERE uuid = ?").arg(table));
    query.addBindValue(uuid);
    if (!query.exec() || !query.next())
        return QStringLiteral("<none>");
    QStringList columns;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) {
        const QVariant value = query.value(i);
        columns.append(record.fieldName(i) + QLatin1Char('=')
                       + (value.isNull() ? QStringLiteral("NULL")
                                         : QString::fromLatin1(value.typeName()) + QLatin1Char(':')
                              + value.toString()));
    }
    return columns.join(QLatin1String(", "));
}

QString tablebatchJson(const QJsonObject &json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

// The insert the updater used before its codecs: the record's columns() with
// repeated names bound once (the first), values from sqlBindValues().
template<typename T>
bool tablebatchInsertAsBefore(const T &row, QString *error)
{
    const QStringList columns = row.columns();
    using Family = std::conditional_t<std::is_base_of_v<SyncEntityV3, T>, SyncEntityV3, SyncEntityV2>;
    const QVariantList values = GadgetEngine<Family>::sqlBindValues(row, T::staticMetaObject, &row);
    QStringList names;
    QVariantList bound;
    for (int i = 0; i < columns.size(); ++i) {
        if (names.contains(QLatin1Char('`') + columns.at(i) + QLatin1Char('`')))
            continue;
        names.append(QLatin1Char('`') + columns.at(i) + QLatin1Char('`'));
        bound.append(values.at(i));
    }
    QSqlQuery insert;
    insert.prepare(QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
                       .arg(T::TABLE_NAME, names.join(QLatin1String(", ")),
                            QStringList(names.size(), QStringLiteral("?")).join(QLatin1String(", "))));
    for (int i = 0; i < bound.size(); ++i)
        insert.bindValue(i, bound.at(i));
    if (insert.exec())
        return true;
    *error = insert.lastError().text();
    return false;
}

// Empty, with an AUTOINCREMENT id starting over, so both inserts get the same.
void tablebatchEmpty(const QString &table)
{
    QSqlQuery query;
    query.exec(QStringLiteral("DELETE FROM `%1`").arg(table));
    query.prepare(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"));
    query.addBindValue(table);
    query.exec();
}

template<typename T>
bool tablebatchInsertThroughCodec(const T &row, QString *error)
{
    try {
        BatchTransaction transaction;
        EntityStatements<T> statements(transaction);
        statements.write(row);
        transaction.commit();
        return true;
    } catch (const DBException &e) {
        *error = e.description();
        return false;
    }
}

// Odd stored values: a number in a text column, text and fractions in
// number columns, as another program may have left them.
template<typename T>
void tablebatchSpoilStoredRow(const QString &uuid)
{
    const QMetaObject &meta = T::staticMetaObject;
    QStringList sets;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QString name = QLatin1String(meta.property(i).name());
        if (name == QLatin1String("uuid"))
            continue;
        switch (meta.property(i).metaType().id()) {
        case QMetaType::QString: sets.append(QStringLiteral("`%1` = 5").arg(name)); break;
        case QMetaType::Int: sets.append(QStringLiteral("`%1` = ' 12x'").arg(name)); break;
        case QMetaType::LongLong: sets.append(QStringLiteral("`%1` = 1.5").arg(name)); break;
        case QMetaType::Bool: sets.append(QStringLiteral("`%1` = 2.5").arg(name)); break;
        default: sets.append(QStringLiteral("`%1` = 'abc'").arg(name)); break;
        }
    }
    QSqlQuery update;
    update.prepare(QStringLiteral("UPDATE `%1` SET %2 WHERE uuid = ?")
                       .arg(T::TABLE_NAME, sets.join(QLatin1String(", "))));
    update.addBindValue(uuid);
    update.exec();
}

template<typename T>
QJsonObject tablebatchReadAsBefore(const QString &uuid)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT * FROM `%1` WHERE uuid = ?").arg(T::TABLE_NAME));
    query.addBindValue(uuid);
    T row;
    if (query.exec() && query.next())
        row.fromQuery(query);
    return row.toJson();
}

template<typename T>
QJsonObject tablebatchReadThroughCodec(const QString &uuid)
{
    BatchTransaction transaction;
    EntityStatements<T> statements(transaction);
    const T row = statements.stored(uuid);
    const T batchRow = statements.storedRows({uuid}).value(uuid);
    if (row.toJson() != batchRow.toJson())
        return QJsonObject{{"mismatch", "lookup and batch read differ"}};
    return row.toJson();
}

// Every received row kind through the codec and through the engine's
// property path: the same record, the same stored row, the same row read back
// (also after odd values were stored). Empty when all agree.
template<typename T>
QString tablebatchRoundTrip()
{
    const QMetaObject &meta = T::staticMetaObject;
    if (RowCodec<T>::propertyCount != meta.propertyCount() - meta.propertyOffset())
        return QStringLiteral("the codec found %1 of %2 columns")
            .arg(RowCodec<T>::propertyCount)
            .arg(meta.propertyCount() - meta.propertyOffset());
    for (int kind = 0; kind < 4; ++kind) {
        const QJsonObject received = tablebatchSampleRow<T>(kind);
        T before;
        before.fromJson(received);
        T after;
        RowCodec<T>::applyJson(after, received);
        if (before.toJson() != after.toJson() || before.uuid != after.uuid
            || before.created_at != after.created_at || before.updated_at != after.updated_at)
            return QStringLiteral("kind %1 filled\n %2\nas\n %3")
                .arg(kind)
                .arg(tablebatchJson(before.toJson()), tablebatchJson(after.toJson()));

        QString beforeError;
        QString afterError;
        const bool beforeStored = tablebatchInsertAsBefore(before, &beforeError);
        const QString storedBefore = tablebatchStoredRow(T::TABLE_NAME, before.uuid);
        tablebatchEmpty(T::TABLE_NAME);
        const bool afterStored = tablebatchInsertThroughCodec(after, &afterError);
        const QString storedAfter = tablebatchStoredRow(T::TABLE_NAME, after.uuid);
        if (beforeStored != afterStored || storedBefore != storedAfter)
            return QStringLiteral("kind %1 stored\n %2 %3\nas\n %4 %5")
                .arg(kind)
                .arg(storedBefore, beforeError, storedAfter, afterError);

        for (int spoilt = 0; spoilt < 2 && afterStored; ++spoilt) {
            if (spoilt)
                tablebatchSpoilStoredRow<T>(after.uuid);
            const QJsonObject readBefore = tablebatchReadAsBefore<T>(after.uuid);
            const QJsonObject readAfter = tablebatchReadThroughCodec<T>(after.uuid);
            if (readBefore != readAfter)
                return QStringLiteral("kind %1%2 read back\n %3\nas\n %4")
                    .arg(kind)
                    .arg(spoilt ? QStringLiteral(" (odd stored values)") : QString(),
                         tablebatchJson(readBefore), tablebatchJson(readAfter));
        }
        tablebatchEmpty(T::TABLE_NAME);
    }
    return QString();
}

using TablebatchCheck = QString (*)();
} // namespace

Q_DECLARE_METATYPE(TablebatchCheck)

// The typed row codecs against the property-driven engine they stand in for
// on the received-rows path, on the real schema.
class TestTableBatch : public QObject
{
    Q_OBJECT
private slots:
    void everyTableGoesThroughItsCodecAsBefore_data()
    {
        QTest::addColumn<TablebatchCheck>("check");
        const auto add = [](const QString &table, TablebatchCheck check) {
            QTest::newRow(qPrintable(table)) << check;
        };
        add(Client::TABLE_NAME, &tablebatchRoundTrip<Client>);
        add(Keg::TABLE_NAME, &tablebatchRoundTrip<Keg>);
        add(KegAction::TABLE_NAME, &tablebatchRoundTrip<KegAction>);
        add(KktTask::TABLE_NAME, &tablebatchRoundTrip<KktTask>);
        add(KktTaskRaw::TABLE_NAME, &tablebatchRoundTrip<KktTaskRaw>);
        add(MaxLog::TABLE_NAME, &tablebatchRoundTrip<MaxLog>);
        add(Menu::TABLE_NAME, &tablebatchRoundTrip<Menu>);
        add(MenuGroupRule::TABLE_NAME, &tablebatchRoundTrip<MenuGroupRule>);
        add(NPlusOneToClient::TABLE_NAME, &tablebatchRoundTrip<NPlusOneToClient>);
        add(Order::TABLE_NAME, &tablebatchRoundTrip<Order>);
        add(PrinterTask::TABLE_NAME, &tablebatchRoundTrip<PrinterTask>);
        add(Receipt::TABLE_NAME, &tablebatchRoundTrip<Receipt>);
        add(ReceiptFiscal::TABLE_NAME, &tablebatchRoundTrip<ReceiptFiscal>);
        add(ReceiptItem::TABLE_NAME, &tablebatchRoundTrip<ReceiptItem>);
        add(ReceiptItemRecipeChange::TABLE_NAME, &tablebatchRoundTrip<ReceiptItemRecipeChange>);
        add(ReceiptItemStatusAt::TABLE_NAME, &tablebatchRoundTrip<ReceiptItemStatusAt>);
        add(ReceiptManual::TABLE_NAME, &tablebatchRoundTrip<ReceiptManual>);
        add(ReceiptManualItem::TABLE_NAME, &tablebatchRoundTrip<ReceiptManualItem>);
        add(ReceiptPayment::TABLE_NAME, &tablebatchRoundTrip<ReceiptPayment>);
        add(Shift::TABLE_NAME, &tablebatchRoundTrip<Shift>);
        add(ShiftAmount::TABLE_NAME, &tablebatchRoundTrip<ShiftAmount>);
        add(ShiftTransaction::TABLE_NAME, &tablebatchRoundTrip<ShiftTransaction>);
        add(TableBooking::TABLE_NAME, &tablebatchRoundTrip<TableBooking>);
        add(TableBookingToTable::TABLE_NAME, &tablebatchRoundTrip<TableBookingToTable>);
    }
    void everyTableGoesThroughItsCodecAsBefore()
    {
        QFETCH(TablebatchCheck, check);
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        const QString difference = check();
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A failed statement reads as the Qt driver reports it, so the handlers'
    // log lines and the failing-row rules stay as they were.
    void aFailureIsReportedAsTheDriverReportsIt()
    {
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.exec("DROP TABLE client"));
        BatchTransaction transaction;
        try {
            EntityStatements<Client> statements(transaction);
            QFAIL("prepared on a missing table");
        } catch (const DBException &e) {
            QCOMPARE(e.error().type(), QSqlError::StatementError);
            QVERIFY2(e.description().contains("no such table: client"), qPrintable(e.description()));
        }
        EntityStatements<ReceiptItem> items(transaction);
        ReceiptItem item; // no receipt_uuid: NOT NULL
        item.uuid = QStringLiteral("i1");
        try {
            items.write(item);
            QFAIL("wrote a row without its receipt");
        } catch (const DBException &e) {
            QCOMPARE(e.error().nativeErrorCode().toInt() & 0xff, 19); // SQLITE_CONSTRAINT
        }
        item.receipt_uuid = QStringLiteral("r1"); // the statement is usable again
        items.write(item);
        transaction.commit();
        QCOMPARE(db.scalar("SELECT receipt_uuid FROM receipt_item WHERE uuid = 'i1'").toString(),
                 QStringLiteral("r1"));
    }
};

VX4_REGISTER_TEST(TestTableBatch)

#include "tst_tablebatch.moc"
