#include "logcapture.h"
#include "patience.h"
#include "pointdbfixture.h"
#include "repos/rotationrepo.h"
#include "shared/exceptions.h"
#include "testrunner.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QtTest>

namespace {
constexpr qint64 kDay = 86400;

// Waits for the operation; true when it finished without failure.
bool succeeds(QFuture<void> future)
{
    (void)QTest::qWaitFor([&] { return future.isFinished(); }, kEventPatienceMs);
    try {
        future.waitForFinished();
        return true;
    } catch (const AppException &) {
        return false;
    }
}

qint64 ago(double days)
{
    return QDateTime::currentSecsSinceEpoch() - qint64(days * kDay);
}

QString n(qint64 value)
{
    return QString::number(value);
}

// The text time of a manual receipt, `days` ago, written as the local time
// at `offset` seconds from UTC with that offset ("Z" when asked for).
QString manualTime(double days, int offset, bool zulu = false)
{
    const QDateTime utc = QDateTime::currentDateTimeUtc().addSecs(-qint64(days * kDay));
    const QString local =
        utc.addSecs(offset).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (zulu)
        return local + QLatin1Char('Z');
    const int minutes = qAbs(offset) / 60;
    return local + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0'))
              .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString nullable(const QString &text)
{
    return text.isNull() ? QStringLiteral("NULL") : QLatin1Char('\'') + text + QLatin1Char('\'');
}
}

// The retention statements on a real migrated point.db, with d = 2.
class TestRotationRepo : public QObject
{
    Q_OBJECT

    QStringList column(const QString &sql) const
    {
        QSqlQuery query(m_db->db());
        if (!query.exec(sql))
            return {QStringLiteral("<failed>")};
        QStringList values;
        while (query.next())
            values << query.value(0).toString();
        values.sort();
        return values;
    }

    std::unique_ptr<PointDbFixture> m_db;

private slots:
    void init()
    {
        m_db = std::make_unique<PointDbFixture>(PointDbFixture::Migrated);
        QVERIFY(m_db->isReady());
    }
    void cleanup() { m_db.reset(); }

    void oldOrdersGoExceptTheNewestNumberedOne()
    {
        QVERIFY(m_db->exec("INSERT INTO shift (uuid, type, number, created_at, closed_at) VALUES "
                           "('closed_old', 'general', 1, " + n(ago(4)) + ", " + n(ago(3)) + "),"
                           "('open', 'general', 2, " + n(ago(3.5)) + ", NULL)"));
        const auto order = [](const QString &uuid, const QString &number, const QString &shift,
                              qint64 created, const QString &closed, const QString &deleted) {
            return QStringLiteral("('%1', %2, '%3', %4, %5, %6)")
                .arg(uuid, number, shift, n(created), closed, deleted);
        };
        const QString d3 = n(ago(3));
        QVERIFY(m_db->exec(
            "INSERT INTO `order` (uuid, number, shift_uuid, created_at, closed_at, deleted_at) "
            "VALUES "
            + order("old_closed", "'1'", "closed_old", ago(3) - 100, d3, "NULL") + ","
            + order("numbered_2", "'2'", "closed_old", ago(3) - 50, d3, "NULL") + ","
            + order("unnumbered", "NULL", "closed_old", ago(3) + 10, d3, "NULL") + ","
            + order("in_open_shift", "NULL", "open", ago(3) - 200, d3, "NULL") + ","
            + order("newest_deleted_numbered", "'9'", "closed_old", ago(3), "NULL", n(ago(2.9)))
            + "," + order("closed_yesterday", "'3'", "closed_old", ago(1) - 10, n(ago(1)), "NULL")
            + "," + order("deleted_yesterday", "NULL", "open", ago(1), "NULL", n(ago(1)))));
        // The newest live numbered order is the one closed yesterday, so the
        // old ones are not protected.
        QVERIFY(succeeds(RotationRepo::removeOldOrders(2)));
        QCOMPARE(column("SELECT uuid FROM `order`"),
                 QStringList({"closed_yesterday", "deleted_yesterday", "in_open_shift"}));

        // Without a newer numbered order the newest live numbered one stays.
        QVERIFY(m_db->exec("DELETE FROM `order` WHERE uuid = 'closed_yesterday'"));
        QVERIFY(m_db->exec(
            "INSERT INTO `order` (uuid, number, shift_uuid, created_at, closed_at, deleted_at) "
            "VALUES "
            + order("old_closed", "'1'", "closed_old", ago(3) - 100, d3, "NULL") + ","
            + order("numbered_2", "'2'", "closed_old", ago(3) - 50, d3, "NULL")));
        QVERIFY(succeeds(RotationRepo::removeOldOrders(2)));
        QCOMPARE(column("SELECT uuid FROM `order`"),
                 QStringList({"deleted_yesterday", "in_open_shift", "numbered_2"}));
    }

    void rowsWhoseParentIsGoneAreRemoved()
    {
        QVERIFY(m_db->exec("INSERT INTO shift (uuid, type, number, created_at) VALUES "
                           "('s1', 'general', 1, 1)"));
        QVERIFY(m_db->exec("INSERT INTO `order` (uuid, created_at) VALUES ('o1', 1)"));
        QVERIFY(m_db->exec(
            "INSERT INTO receipt (uuid, order_uuid, created_at, deleted_at) VALUES "
            "('r_live', 'o1', 1, NULL), ('r_orphan', 'gone', " + n(ago(0.1)) + ", NULL),"
            "('r_old_deleted', 'o1', " + n(ago(3)) + ", " + n(ago(0.1)) + "),"
            "('r_new_deleted', 'o1', " + n(ago(1)) + ", " + n(ago(1)) + ")"));
        QVERIFY(m_db->exec(
            "INSERT INTO receipt_item (uuid, receipt_uuid, deleted_at) VALUES "
            "('i_live', 'r_live', NULL), ('i_orphan', 'r_orphan', NULL),"
            "('i_old_deleted', 'r_live', " + n(ago(3)) + "),"
            "('i_new_deleted', 'r_live', " + n(ago(1)) + ")"));
        QVERIFY(m_db->exec("INSERT INTO receipt_payment (uuid, payment_type_id, receipt_uuid) "
                           "VALUES ('p_live', 1, 'r_live'), ('p_orphan', 1, 'r_orphan')"));
        QVERIFY(m_db->exec("INSERT INTO receipt_fiscal (uuid, receipt_uuid) VALUES "
                           "('f_live', 'r_live'), ('f_orphan', 'r_orphan'), ('f_manual', NULL)"));
        QVERIFY(m_db->exec(
            "INSERT INTO shift_transaction (uuid, shift_uuid, type, amount, created_at, "
            "deleted_at) VALUES ('t_live', 's1', 'in', 1, 1, NULL), "
            "('t_orphan', 'gone', 'in', 1, 1, NULL), ('t_deleted', 's1', 'in', 1, 1, "
            + n(ago(0.1)) + ")"));

        // In the order of the rotation, so a removed receipt takes its parts.
        QVERIFY(succeeds(RotationRepo::removeOldShiftTransactions(2)));
        QVERIFY(succeeds(RotationRepo::removeOldReceipts(2)));
        QVERIFY(succeeds(RotationRepo::removeOldReceiptItems(2)));
        QVERIFY(succeeds(RotationRepo::removeOldReceiptPayments(2)));
        QVERIFY(succeeds(RotationRepo::removeOldReceiptFiscals(2)));

        QCOMPARE(column("SELECT uuid FROM receipt"), QStringList({"r_live", "r_new_deleted"}));
        QCOMPARE(column("SELECT uuid FROM receipt_item"), QStringList({"i_live", "i_new_deleted"}));
        QCOMPARE(column("SELECT uuid FROM receipt_payment"), QStringList({"p_live"}));
        QCOMPARE(column("SELECT uuid FROM receipt_fiscal"), QStringList({"f_live", "f_manual"}));
        QCOMPARE(column("SELECT uuid FROM shift_transaction"), QStringList({"t_live"}));
    }

    void softDeletedRowsGoUnlessStillReferenced()
    {
        QVERIFY(m_db->exec("INSERT INTO client (uuid, is_active, is_male, deleted_at) VALUES "
                           "('c_referenced', 1, 1, 5), ('c_free', 1, 1, 5), ('c_live', 1, 1, NULL)"));
        QVERIFY(m_db->exec("INSERT INTO `order` (uuid, client_uuid, created_at) VALUES "
                           "('o1', 'c_referenced', " + n(ago(0)) + "), ('o2', NULL, "
                           + n(ago(0)) + ")"));
        QVERIFY(m_db->exec("INSERT INTO max_logs (uuid, order_uuid, created_at, updated_at) VALUES "
                           "('m_live', 'o1', 1, 1), ('m_orphan', 'gone', 1, 1)"));
        QVERIFY(m_db->exec(
            "INSERT INTO shift_amount (uuid, type, amount, created_at, deleted_at) VALUES "
            "('a_old_deleted', 'cash', 1, " + n(ago(3)) + ", " + n(ago(0.1)) + "),"
            "('a_new_deleted', 'cash', 1, " + n(ago(1)) + ", " + n(ago(0.1)) + "),"
            "('a_old_live', 'cash', 1, " + n(ago(3)) + ", NULL)"));

        QVERIFY(succeeds(RotationRepo::removeOldClients()));
        QVERIFY(succeeds(RotationRepo::removeOldMaxLogs()));
        QVERIFY(succeeds(RotationRepo::removeOldShiftAmounts(2)));

        QCOMPARE(column("SELECT uuid FROM client"), QStringList({"c_live", "c_referenced"}));
        QCOMPARE(column("SELECT uuid FROM max_logs"), QStringList({"m_live"}));
        QCOMPARE(column("SELECT uuid FROM shift_amount"),
                 QStringList({"a_new_deleted", "a_old_live"}));
    }

    void kegsTapsAndTheirActions()
    {
        QVERIFY(m_db->exec("INSERT INTO keg (uuid, deleted_at) VALUES ('k_live', NULL), "
                           "('k_deleted', 5)"));
        QVERIFY(m_db->exec("INSERT INTO tap (id, name, deleted_at) VALUES (1, 'live', NULL), "
                           "(2, 'deleted', 5)"));
        QVERIFY(m_db->exec(
            "INSERT INTO keg_action (uuid, keg_uuid, type, deleted_at) VALUES "
            "('a_live', 'k_live', 'spill', NULL), ('a_of_deleted_keg', 'k_deleted', 'spill', NULL),"
            "('a_old_deleted', 'k_live', 'spill', " + n(ago(3)) + "),"
            "('a_new_deleted', 'k_live', 'spill', " + n(ago(1)) + ")"));

        QVERIFY(succeeds(RotationRepo::removeOldKegs()));
        QVERIFY(succeeds(RotationRepo::removeOldTaps()));
        QVERIFY(succeeds(RotationRepo::removeOldKegActions(2)));

        QCOMPARE(column("SELECT uuid FROM keg"), QStringList({"k_live"}));
        QCOMPARE(column("SELECT name FROM tap"), QStringList({"live"}));
        QCOMPARE(column("SELECT uuid FROM keg_action"), QStringList({"a_live", "a_new_deleted"}));
    }

    // Both tables keep text times; a time is judged by the instant it names.
    void manualReceiptsAreJudgedByTheirTextTimes_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("receipts") << QStringLiteral("receipt_manual");
        QTest::newRow("items") << QStringLiteral("receipt_manual_item");
    }
    void manualReceiptsAreJudgedByTheirTextTimes()
    {
        QFETCH(QString, table);
        struct Row
        {
            const char *uuid;
            QString created;
            QString deleted;
        };
        const QList<Row> rows = {
            {"created_8_days_ago", manualTime(8, 0), QString()},
            {"created_8_days_ago_z", manualTime(8, 0, true), QString()},
            {"created_8_days_ago_at_plus_3", manualTime(8, 3 * 3600), QString()},
            {"created_6_days_ago", manualTime(6, 0), QString()},
            {"created_6_days_ago_z", manualTime(6, 0, true), QString()},
            // Read without its offset this time would look 7 days 3 hours old.
            {"created_6_days_22_hours_ago_at_minus_5", manualTime(7 - 2.0 / 24, -5 * 3600),
             QString()},
            {"deleted_3_days_ago", manualTime(4, 0), manualTime(3, 0)},
            {"deleted_3_days_ago_z", manualTime(4, 0, true), manualTime(3, 0, true)},
            {"deleted_yesterday", manualTime(4, 0), manualTime(1, 0)},
            {"created_unparsable", QStringLiteral("last week"), QString()},
            {"deleted_unparsable", manualTime(1, 0), QStringLiteral("not a time")},
        };
        for (const Row &row : rows) {
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO %1 (uuid, created_at, deleted_at) "
                                              "VALUES ('%2', %3, %4)")
                                   .arg(table, row.uuid, nullable(row.created),
                                        nullable(row.deleted))));
        }

        LogCapture log;
        const QFuture<void> removed = table == QLatin1String("receipt_manual")
                                          ? RotationRepo::removeOldReceiptManuals(2)
                                          : RotationRepo::removeOldReceiptManualItems(2);
        QVERIFY(succeeds(removed));
        QVERIFY(log.messages("[REPO]").isEmpty());
        QCOMPARE(column("SELECT uuid FROM " + table),
                 QStringList({"created_6_days_22_hours_ago_at_minus_5", "created_6_days_ago",
                              "created_6_days_ago_z", "created_unparsable", "deleted_unparsable",
                              "deleted_yesterday"}));
    }

    // A statement error of an operation with its own handler is one critical
    // line; the caller sees a finished future.
    void ownFailureIsLoggedAndSwallowed_data()
    {
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<QString>("op");
        QTest::newRow("orders") << QStringLiteral("`order`") << QStringLiteral("removeOldOrders");
        QTest::newRow("manual receipts")
            << QStringLiteral("receipt_manual") << QStringLiteral("removeOldReceiptManuals");
        QTest::newRow("age-check logs")
            << QStringLiteral("max_logs") << QStringLiteral("removeOldMaxLogs");
    }
    void ownFailureIsLoggedAndSwallowed()
    {
        QFETCH(QString, dropped);
        QFETCH(QString, op);
        QVERIFY(m_db->exec("DROP TABLE " + dropped));
        LogCapture log;
        QFuture<void> future;
        if (op == QLatin1String("removeOldOrders"))
            future = RotationRepo::removeOldOrders(2);
        else if (op == QLatin1String("removeOldReceiptManuals"))
            future = RotationRepo::removeOldReceiptManuals(2);
        else
            future = RotationRepo::removeOldMaxLogs();
        QVERIFY(succeeds(future));

        const QString prefix = "[REPO][ROTATION] op=" + op + " status=error msg=\"";
        QList<LogCapture::Line> lines;
        for (const LogCapture::Line &line : log.lines()) {
            if (line.message.startsWith(QLatin1String("[REPO]")))
                lines << line;
        }
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.at(0).message.startsWith(prefix), qPrintable(lines.at(0).message));
        QVERIFY(lines.at(0).message.contains(QLatin1String("\" desc=\"")));
        QVERIFY(lines.at(0).message.contains(QLatin1String("no such table")));
        QCOMPARE(lines.at(0).level, 3);
        QCOMPARE(lines.at(0).file, QByteArray("rotationrepo.cpp"));
        QCOMPARE(lines.at(0).function, ("RotationRepo::" + op).toUtf8());
    }

    void kegFailureReachesTheCaller()
    {
        QVERIFY(m_db->exec("DROP TABLE keg"));
        LogCapture log;
        QFuture<void> future = RotationRepo::removeOldKegs();
        QVERIFY(!succeeds(future));
        try {
            future.waitForFinished();
            QFAIL("the failure did not reach the caller");
        } catch (const DBException &e) {
            QVERIFY(e.description().contains(QLatin1String("no such table")));
        }
        QVERIFY(log.messages("[REPO]").isEmpty());
    }

    void deletedDevicesGoTableByTable()
    {
        for (const QString &table : RotationRepo::deviceTables()) {
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO %1 (uuid, deleted_at) VALUES "
                                              "('live', NULL), ('gone', 5)")
                                   .arg(table)));
        }
        QVERIFY(succeeds(RotationRepo::removeDeletedDevices()));
        for (const QString &table : RotationRepo::deviceTables())
            QCOMPARE(column("SELECT uuid FROM " + table), QStringList({"live"}));
    }

    void deviceWalkStopsAtTheFailingTable()
    {
        QCOMPARE(RotationRepo::deviceTables(),
                 QStringList({"kkt", "printer", "scanner", "scale", "acquiring",
                              "order_screen_app"}));
        for (const QString &table : RotationRepo::deviceTables()) {
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO %1 (uuid, deleted_at) VALUES "
                                              "('live', NULL), ('gone', 5)")
                                   .arg(table)));
        }
        QVERIFY(m_db->exec("DROP TABLE printer"));
        LogCapture log;
        QVERIFY(!succeeds(RotationRepo::removeDeletedDevices()));

        QCOMPARE(column("SELECT uuid FROM kkt"), QStringList({"live"}));
        for (const char *untouched : {"scanner", "scale", "acquiring", "order_screen_app"})
            QCOMPARE(column(QStringLiteral("SELECT uuid FROM ") + untouched),
                     QStringList({"gone", "live"}));

        QList<LogCapture::Line> lines;
        for (const LogCapture::Line &line : log.lines()) {
            if (line.message.startsWith(QLatin1String("[REPO]")))
                lines << line;
        }
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.at(0).message.startsWith(
                     "[REPO][ROTATION] op=removeDeletedDevices table=\"printer\" status=error "
                     "msg=\""),
                 qPrintable(lines.at(0).message));
        QCOMPARE(lines.at(0).level, 3);
        QCOMPARE(lines.at(0).function, QByteArray("RotationRepo::removeDeletedDevices"));
    }
};

VX4_REGISTER_TEST(TestRotationRepo)
#include "tst_rotationrepo.moc"
