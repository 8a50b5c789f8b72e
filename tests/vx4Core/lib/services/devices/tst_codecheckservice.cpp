#include "appcore/appenv.h"
#include "entities/menu.h"
#include "logic/menulogic.h"
#include "pointdbfixture.h"
#include "seedrows.h"
#include "services/devices/codecheckservice.h"
#include "shared/markcode/markcodeparts.h"
#include "testrunner.h"

#include <QDeadlineTimer>
#include <QtTest>

namespace {
const QByteArray CHECK_GTIN = QByteArrayLiteral("04601234567893");
const QByteArray CHECK_EAN = QByteArrayLiteral("4601234567893");

template<typename T>
bool checkSettle(const QFuture<T> &future)
{
    QDeadlineTimer deadline(5000);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    return future.isFinished();
}

Menu checkMenu(int id, int paymentObjectId)
{
    Menu menu;
    menu.id = id;
    menu.kkt_payment_object_id = paymentObjectId;
    return menu;
}
}

// Whether a menu position asks for a marking code, and the marked GTIN of a
// HoReCa point.
class TestCodeCheckService : public QObject
{
    Q_OBJECT

    std::unique_ptr<PointDbFixture> m_db;
    std::unique_ptr<AppEnv> m_env;

    void setHoreca(bool horeca)
    {
        PointConfig config = m_env->pointConfig.get();
        config.is_horeca = horeca;
        m_env->pointConfig.set(config);
        QCOMPARE(m_env->pointConfig.get().is_horeca, horeca);
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<PointDbFixture>(PointDbFixture::Migrated);
        QVERIFY(m_db->isReady());
        using SeedRows::insert;
        using SeedRows::values;
        // Payment objects 1, 2 and 3 of system codes 31, 32 and 33.
        for (const int id : {1, 2, 3})
            QVERIFY(insert("kkt_payment_object", values({{"id", id}, {"system_code", 30 + id}})));
        QVERIFY(insert("menu", values({{"id", 10}, {"uuid", "m10"}, {"legal_entity_uuid", "le"},
                                       {"kkt_payment_object_id", 1}})));
        QVERIFY(insert("barcode", values({{"id", 1}, {"menu_id", 10}, {"barcode", QString::fromLatin1(CHECK_GTIN)},
                                          {"from_truesign", 1}})));
        QVERIFY(insert("barcode_truesign_remain",
                       values({{"uuid", "t1"}, {"legal_entity_uuid", "le"}, {"gtin", QString::fromLatin1(CHECK_GTIN)},
                               {"remain_quantity", 5}, {"created_at", "x"}, {"updated_at", "x"}})));
        m_env = std::make_unique<AppEnv>();
        QVERIFY(checkSettle(m_env->kktPaymentObjectModel.update({})));
        QCOMPARE(m_env->kktPaymentObjectModel.rowCount(), 3);
    }

    void cleanupTestCase()
    {
        m_env.reset();
        m_db.reset();
    }

    void isMarkedPaymentObject_data()
    {
        QTest::addColumn<int>("paymentObject");
        QTest::addColumn<bool>("horeca");
        QTest::addColumn<bool>("marked");
        QTest::newRow("code 31") << 1 << false << true;
        QTest::newRow("code 31 at a HoReCa point") << 1 << true << false;
        QTest::newRow("code 32") << 2 << false << false;
        QTest::newRow("code 33") << 3 << false << true;
        QTest::newRow("code 33 at a HoReCa point") << 3 << true << false;
        QTest::newRow("no such payment object") << 404 << false << false;
    }

    void isMarkedPaymentObject()
    {
        QFETCH(int, paymentObject);
        QFETCH(bool, horeca);
        QFETCH(bool, marked);
        setHoreca(horeca);
        CodeCheckService service(m_env.get());
        QCOMPARE(service.isMarkedPaymentObject(paymentObject), marked);
        QVERIFY(!CodeCheckService(nullptr).isMarkedPaymentObject(paymentObject));
    }

    void requiresMarkCodeForAPlainBarcodeOfMarkedGoods()
    {
        setHoreca(false);
        CodeCheckService service(m_env.get());
        const MarkCodeParts ean = MarkCodeParts::parse(CHECK_EAN);
        const MarkCodeParts dataMatrix = MarkCodeParts::parse("01" + CHECK_GTIN + "21abc");
        QVERIFY(service.requiresMarkCode(checkMenu(10, 1), ean));
        QVERIFY(!service.requiresMarkCode(checkMenu(10, 1), dataMatrix));
        QVERIFY(!service.requiresMarkCode(checkMenu(11, 2), ean));
        QVERIFY(!service.requiresMarkCode(checkMenu(12, 0), ean));
    }

    void truesignGtin_data()
    {
        QTest::addColumn<bool>("horeca");
        QTest::addColumn<int>("menuId");
        QTest::addColumn<int>("paymentObject");
        QTest::addColumn<QString>("gtin");
        QTest::addColumn<double>("remain");
        QTest::newRow("not a HoReCa point") << false << 10 << 1 << "" << 0.0;
        QTest::newRow("a marked position at a HoReCa point")
            << true << 10 << 1 << QString::fromLatin1(CHECK_GTIN) << 5.0;
        QTest::newRow("code 32 at a HoReCa point") << true << 10 << 2 << "" << 0.0;
        QTest::newRow("no payment object at a HoReCa point") << true << 10 << 0 << "" << 0.0;
    }

    void truesignGtin()
    {
        QFETCH(bool, horeca);
        QFETCH(int, menuId);
        QFETCH(int, paymentObject);
        QFETCH(QString, gtin);
        QFETCH(double, remain);
        setHoreca(horeca);
        CodeCheckService service(m_env.get());
        const QFuture<TruesignGtin> answer = service.truesignGtin(checkMenu(menuId, paymentObject));
        if (gtin.isEmpty())
            QVERIFY(answer.isFinished()); // no query asked
        QVERIFY(checkSettle(answer));
        QCOMPARE(answer.result().gtin, gtin);
        QCOMPARE(answer.result().remain_quantity, remain);
    }
};

VX4_REGISTER_TEST(TestCodeCheckService)
#include "tst_codecheckservice.moc"
