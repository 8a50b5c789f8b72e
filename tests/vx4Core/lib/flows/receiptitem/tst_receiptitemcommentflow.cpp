#include "itemflowenv.h"
#include "testrunner.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

namespace {
using SeedRows::values;

const QString CommentOrder = QStringLiteral("00000000-0000-4000-8000-0000000000d1");

bool seedCommentOrder(const ItemFlowEnv &fx)
{
    return fx.seed("order", values({{"uuid", CommentOrder}}))
        && fx.seed("receipt", values({{"uuid", "r1"}, {"order_uuid", CommentOrder}, {"type", "full"}}))
        && fx.seed("receipt_item", values({{"uuid", "live"}, {"receipt_uuid", "r1"}, {"quantity", 1},
                                           {"comment", "old"}, {"created_at", 1}, {"updated_at", 1}}))
        && fx.seed("receipt_item", values({{"uuid", "gone"}, {"receipt_uuid", "r1"}, {"quantity", 1},
                                           {"deleted_at", 5}, {"created_at", 2}, {"updated_at", 2}}))
        && fx.seed("receipt_item", values({{"uuid", "other"}, {"receipt_uuid", "r1"}, {"quantity", 1},
                                           {"comment", "keep"}, {"created_at", 3}, {"updated_at", 3}}));
}
}

// One comment on the named receipt items.
class TestReceiptItemCommentFlow : public QObject
{
    Q_OBJECT

private slots:
    void commentsTheNamedItemsDeletedOnesToo()
    {
        ItemFlowEnv fx;
        QVERIFY(fx.isReady());
        QVERIFY(seedCommentOrder(fx));
        fx.select(CommentOrder);
        QSignalSpy changed(&fx.env, &AppEnv::tablesChanged);
        const FlowResult result = fx.run("change_receipt_item_comment",
                                         {{"comment", "no onions'); DROP TABLE receipt_item; --"},
                                          {"uuids_array", QJsonArray{"live", "gone", "missing"}}});
        QVERIFY(!result.isFailure());
        QCOMPARE(result.values().size(), 0);
        QCOMPARE(fx.rows("receipt_item", "COALESCE(comment, '')"),
                 (QStringList{"gone|no onions'); DROP TABLE receipt_item; --",
                              "live|no onions'); DROP TABLE receipt_item; --", "other|keep"}));
        // Newest first, as loaded.
        QCOMPARE(fx.journal(), (QStringList{"receipt_item gone", "receipt_item live"}));
        const QJsonObject body = fx.journalBody("live");
        QVERIFY(body.contains("comment") && body.contains("updated_at"));
        QVERIFY(!body.contains("quantity"));
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().value<TableSet>(), TableSet{"receipt_item"});
    }

    // A comment is stored as sent, a NUL character included: spelt into the
    // statement's text it would cut the statement short.
    void aCommentIsStoredAsSent()
    {
        ItemFlowEnv fx;
        QVERIFY(fx.isReady());
        QVERIFY(seedCommentOrder(fx));
        fx.select(CommentOrder);
        const QString comment = QStringLiteral("no") + QChar(0) + QStringLiteral(" onions'");
        const FlowResult result = fx.run("change_receipt_item_comment",
                                         {{"comment", comment}, {"uuids_array", QJsonArray{"live"}}});
        QVERIFY(!result.isFailure());
        QCOMPARE(fx.scalar("SELECT comment FROM receipt_item WHERE uuid = 'live'").toString(), comment);
        QCOMPARE(fx.journalBody("live").value("comment").toString(), comment);
    }

    void refusals_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<bool>("paid");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        QTest::newRow("no uuids") << QJsonObject{{"comment", "x"}} << false << "Не найдены позиции"
                                  << "";
        QTest::newRow("an empty array")
            << QJsonObject{{"comment", "x"}, {"uuids_array", QJsonArray()}} << false
            << "Не найдены позиции" << "";
        QTest::newRow("a paid order")
            << QJsonObject{{"comment", "x"}, {"uuids_array", QJsonArray{"live"}}} << true
            << "Невозможно изменить заказ!" << "Заказ оплачен";
    }

    void refusals()
    {
        QFETCH(QJsonObject, args);
        QFETCH(bool, paid);
        ItemFlowEnv fx;
        QVERIFY(fx.isReady());
        QVERIFY(seedCommentOrder(fx));
        if (paid)
            QVERIFY(fx.db.exec("UPDATE `order` SET is_paid = 1"));
        fx.select(CommentOrder);
        const FlowResult result = fx.run("change_receipt_item_comment", args);
        QTEST(result.first(), "message");
        QTEST(result.second(), "description");
        QCOMPARE(fx.journal(), QStringList());
        QCOMPARE(fx.scalar("SELECT comment FROM receipt_item WHERE uuid = 'live'").toString(),
                 QStringLiteral("old"));
    }

    void journalFailureLeavesTheComments()
    {
        ItemFlowEnv fx;
        QVERIFY(fx.isReady());
        QVERIFY(seedCommentOrder(fx));
        fx.select(CommentOrder);
        QVERIFY(fx.breakJournal());
        const FlowResult result = fx.run("change_receipt_item_comment",
                                         {{"comment", "new"}, {"uuids_array", QJsonArray{"live"}}});
        QVERIFY(result.isFailure());
        QCOMPARE(fx.scalar("SELECT comment FROM receipt_item WHERE uuid = 'live'").toString(),
                 QStringLiteral("old"));
    }
};

VX4_REGISTER_TEST(TestReceiptItemCommentFlow)
#include "tst_receiptitemcommentflow.moc"
