#include "appcore/appenv.h"
#include "appcore/appservices.h"
#include "flows/flowcommandsfactory.h"
#include "flows/flowresult.h"
#include "flows/iflowcommand.h"
#include "logic/logicservice.h"
#include "pointdbfixture.h"
#include "seedrows.h"
#include "services/mathcore/mathcoreservice.h"
#include "testrunner.h"

#include <QDeadlineTimer>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

namespace {
// Bound all the way: a uuid is outside input.
const QString CLIENT = QStringLiteral("c'1 %1");

bool replenishSettle(const QFuture<QList<QJSValue>> &future)
{
    QDeadlineTimer deadline(5000);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    return future.isFinished();
}

bool replenishItems(const QString &receipt, int count, int discountId)
{
    for (int i = 0; i < count; ++i) {
        if (!SeedRows::insert("receipt_item",
                              SeedRows::values({{"uuid", QStringLiteral("%1-%2-%3")
                                                             .arg(receipt)
                                                             .arg(discountId)
                                                             .arg(i)},
                                                {"receipt_uuid", receipt},
                                                {"menu_id", 10},
                                                {"recipe_id", 0},
                                                {"quantity", 1},
                                                {"discount_id", discountId}})))
            return false;
    }
    return true;
}
}

// A paid receipt's N+1 progress carried into its client's counter and back.
class TestPromotionReplenishmentCommand : public QObject
{
    Q_OBJECT

    std::unique_ptr<PointDbFixture> m_db;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<LogicService> m_logic;
    std::unique_ptr<MathCoreService> m_math;

    std::unique_ptr<IFlowCommand> command(const AppServices &services) const
    {
        const QJsonObject args{{"receiptUuid", "r1"}, {"orderUuid", "o1"}, {"clientUuid", CLIENT}};
        return std::unique_ptr<IFlowCommand>(
            FlowCommandsFactory::create(QStringLiteral("PromotionReplenishmentCommand"),
                                        m_env.get(), services, args, QStringLiteral("pay_order"),
                                        QStringLiteral("o1")));
    }

    QList<QVariantList> counters() const
    {
        QList<QVariantList> rows;
        QSqlQuery query(m_db->db());
        query.exec(QStringLiteral("SELECT uuid, client_uuid, discount_uuid, total_quantity, "
                                  "remain_quantity FROM n_plus_one_to_client ORDER BY uuid"));
        while (query.next()) {
            rows << QVariantList{query.value(0), query.value(1), query.value(2),
                                 query.value(3).toDouble(), query.value(4).toDouble()};
        }
        return rows;
    }

private slots:
    void init()
    {
        m_db = std::make_unique<PointDbFixture>(PointDbFixture::Migrated);
        QVERIFY(m_db->isReady());
        using SeedRows::insert;
        using SeedRows::values;
        // Promotion 1 (3 + 1) covers position 10. Receipt r1 is paid with four
        // countable items and one reward; r2, paid earlier, and the unpaid r3
        // belong to the same order.
        QVERIFY(insert("discount", values({{"id", 1}, {"uuid", "d1"}, {"type", "n_plus_one"},
                                           {"n_plus_one_quantity", 3}})));
        QVERIFY(insert("menu", values({{"id", 10}, {"uuid", "m10"}})));
        QVERIFY(insert("menu_group_rule", values({{"uuid", "g1"}, {"owner_uuid", "d1"},
                                                  {"owner_type", "discount"}, {"is_include", 1},
                                                  {"menu_uuid", "m10"}})));
        QVERIFY(insert("client", values({{"uuid", CLIENT}})));
        QVERIFY(insert("order", values({{"uuid", "o1"}, {"client_uuid", CLIENT}})));
        QVERIFY(insert("receipt", values({{"uuid", "r1"}, {"order_uuid", "o1"}, {"type", "full"},
                                          {"is_paid", 1}})));
        QVERIFY(insert("receipt", values({{"uuid", "r2"}, {"order_uuid", "o1"}, {"type", "full"},
                                          {"is_paid", 1}})));
        QVERIFY(insert("receipt", values({{"uuid", "r3"}, {"order_uuid", "o1"}, {"type", "full"},
                                          {"is_paid", 0}})));
        QVERIFY(replenishItems("r1", 4, 0));
        QVERIFY(replenishItems("r1", 1, 1));
        QVERIFY(replenishItems("r2", 7, 0));
        QVERIFY(replenishItems("r3", 5, 0));
        m_env = std::make_unique<AppEnv>();
        m_logic = std::make_unique<LogicService>(m_env.get());
        m_math = std::make_unique<MathCoreService>(m_env.get(), m_logic.get());
    }

    void cleanup()
    {
        m_math.reset();
        m_logic.reset();
        m_env.reset();
        m_db.reset();
    }

    void writesTheClientsCounterAndTakesItBack()
    {
        AppServices services;
        services.mathCoreService = m_math.get();
        services.logicService = m_logic.get();
        const std::unique_ptr<IFlowCommand> cmd = command(services);

        const QFuture<QList<QJSValue>> up = cmd->up();
        QVERIFY(replenishSettle(up));
        QVERIFY(!FlowResult(up.result()).isFailure());
        QList<QVariantList> rows = counters();
        QCOMPARE(rows.size(), 1);
        const QString uuid = rows.at(0).at(0).toString();
        QCOMPARE(rows.at(0).mid(1), (QVariantList{CLIENT, "d1", 4.0, 1.0}));
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM sync WHERE name = 'n_plus_one_to_client' "
                              "AND entity_uuid = '" + uuid + "'").toInt(), 1);

        const QFuture<QList<QJSValue>> down = cmd->down();
        QVERIFY(replenishSettle(down));
        QVERIFY(!FlowResult(down.result()).isFailure());
        rows = counters();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0), (QVariantList{uuid, CLIENT, "d1", 0.0, 0.0}));
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM sync WHERE name = 'n_plus_one_to_client'")
                     .toInt(), 2);
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM flow_commands_hash WHERE is_finished = 1 "
                              "AND command_name = 'PromotionReplenishmentCommand'").toInt(), 2);
    }

    // A counter change that cannot be journalled never reaches the server or
    // the other terminals: the command fails and stays unfinished.
    void aFailedJournalWriteFailsTheCommand()
    {
        QSqlQuery trigger(m_db->db());
        QVERIFY(trigger.exec(QStringLiteral("CREATE TRIGGER sync_refused BEFORE INSERT ON sync "
                                            "BEGIN SELECT RAISE(ABORT, 'journal full'); END")));
        AppServices services;
        services.mathCoreService = m_math.get();
        services.logicService = m_logic.get();
        const std::unique_ptr<IFlowCommand> cmd = command(services);

        const QFuture<QList<QJSValue>> up = cmd->up();
        QVERIFY(replenishSettle(up));
        QVERIFY(FlowResult(up.result()).isFailure());
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM flow_commands_hash WHERE is_finished = 0 "
                              "AND command_name = 'PromotionReplenishmentCommand'").toInt(), 1);
    }

    void withoutTheArithmeticTheCommandFails()
    {
        const std::unique_ptr<IFlowCommand> cmd = command(AppServices());
        const QFuture<QList<QJSValue>> up = cmd->up();
        QVERIFY(replenishSettle(up));
        const FlowResult result(up.result());
        QVERIFY(result.isFailure());
        QCOMPARE(result.first(), QStringLiteral("Накопление по акции недоступно"));
        QVERIFY(counters().isEmpty());
    }
};

VX4_REGISTER_TEST(TestPromotionReplenishmentCommand)
#include "tst_promotionreplenishmentcommand.moc"
