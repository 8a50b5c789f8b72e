#include "models/localdevicemodel.h"
#include "testrunner.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {
LocalDevice listed(const QString &name, int terminalId, int realId = -1)
{
    LocalDevice device;
    device.name = name;
    device.type = QStringLiteral("terminal");
    device.terminal_user_id = terminalId;
    device.real_terminal_user_id = realId;
    return device;
}

LocalDevice heard(const QString &uuid, int id, const QString &name = QStringLiteral("heard"))
{
    LocalDevice device = listed(name, id, id);
    device.uuid = uuid;
    device.is_master = true;
    device.lastHeartbeat = 100;
    device.online = true;
    return device;
}

QStringList names(const LocalDeviceModel &model)
{
    QStringList result;
    for (const LocalDevice &device : model.devices())
        result << device.name + (device.online ? "+" : "-");
    return result;
}
}

class TestLocalDeviceModel : public QObject
{
    Q_OBJECT
private slots:
    void listingKeepsWhatWasHeard()
    {
        LocalDeviceModel model;
        QAbstractItemModelTester tester(&model);
        model.onHeartbitDevice(heard("u7", 7));
        model.onHeartbitDevice(heard("u9", 9, "unlisted"));
        model.setDevices({listed("Bar", 7), listed("Kitchen", 8)});

        QCOMPARE(names(model), (QStringList{"Bar+", "Kitchen-", "unlisted+"}));
        const LocalDevice bar = model.devices().at(0);
        QCOMPARE(bar.uuid, QStringLiteral("u7"));
        QCOMPARE(bar.lastHeartbeat, 100);
        QVERIFY(bar.is_master);
        QCOMPARE(model.onlineTerminalIds(), (QSet<int>{7, 9}));

        // Listing again drops nothing heard; offline unlisted rows go.
        model.setDevices({listed("Kitchen", 8)});
        QCOMPARE(names(model), (QStringList{"Kitchen-", "Bar+", "unlisted+"}));
    }

    void heartbeatsMatchByIdOrByUuidAndType()
    {
        LocalDeviceModel model;
        QAbstractItemModelTester tester(&model);
        model.setDevices({listed("Bar", 7, -1)});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        model.onHeartbitDevice(heard("u7", 7, "Bar by heartbeat"));
        QCOMPARE(names(model), QStringList{"Bar by heartbeat+"}); // replaced whole
        QCOMPARE(changed.size(), 1);

        LocalDevice byUuid = heard("u7", -1, "by uuid");
        model.onHeartbitDevice(byUuid);
        QCOMPARE(names(model), QStringList{"by uuid+"});

        byUuid.type = QStringLiteral("waiter"); // same uuid, other kind of device
        model.onHeartbitDevice(byUuid);
        QCOMPARE(model.rowCount(), 2);
    }

    void heartbeatsThatCanMatchNothingAreIgnored()
    {
        LocalDeviceModel model;
        model.onHeartbitDevice(heard(QString(), -1));
        model.onHeartbitDevice(heard(QString(), -1));
        QCOMPARE(model.rowCount(), 0);
    }

    void disconnectionKeepsListedRowsAndRemovesOthers()
    {
        LocalDeviceModel model;
        QAbstractItemModelTester tester(&model);
        model.setDevices({listed("Bar", 7), listed("Kitchen", 8)});
        model.onHeartbitDevice(heard("u7", 7, "Bar"));
        model.onHeartbitDevice(heard("u9", 9, "unlisted"));

        model.onDeviceDisconnected("u7");
        const LocalDevice bar = model.devices().at(0);
        QVERIFY(bar.uuid.isEmpty() && !bar.online && !bar.is_master);
        QCOMPARE(bar.lastHeartbeat, 100);
        model.onDeviceDisconnected("u9");
        QCOMPARE(names(model), (QStringList{"Bar-", "Kitchen-"}));
        // An empty uuid acts on the first listed terminal not heard from.
        model.onDeviceDisconnected(QString());
        QCOMPARE(model.rowCount(), 2);
        model.onDeviceDisconnected("nobody");
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(model.onlineTerminalIds().isEmpty());
    }

    // A silent device is told by uuid and type: every row carrying both
    // goes (a listed one stays, offline), another type of the uuid stays.
    void silenceDropsTheRowsOfThatUuidAndType()
    {
        LocalDeviceModel model;
        QAbstractItemModelTester tester(&model);
        model.setDevices({listed("Bar", 7)});
        model.onHeartbitDevice(heard("u1", 7, "Bar"));
        model.onHeartbitDevice(heard("u2", 9, "unlisted"));
        LocalDevice waiter = heard("u2", -1, "waiter");
        waiter.type = QStringLiteral("waiter");
        model.onHeartbitDevice(waiter);
        model.onHeartbitDevice(heard("u2", 7, "Bar")); // takes the listed row by its id
        QCOMPARE(names(model), (QStringList{"Bar+", "unlisted+", "waiter+"}));

        model.onDeviceSilent("u2", "terminal");
        QCOMPARE(names(model), (QStringList{"Bar-", "waiter+"}));
        QVERIFY(model.devices().at(0).uuid.isEmpty());
        model.onDeviceSilent("u2", "waiter");
        QCOMPARE(names(model), QStringList{"Bar-"});
        QVERIFY(model.onlineTerminalIds().isEmpty());
    }

    void rolesGiveTheRowsFields()
    {
        LocalDeviceModel model;
        LocalDevice device = heard("u1", 7);
        device.terminal_user_id = 3; // matched by 7, shown as 3
        model.onHeartbitDevice(device);
        const QModelIndex index = model.index(0);
        const QHash<int, QByteArray> roles = model.roleNames();
        QCOMPARE(model.data(index, roles.key("terminalUserId")).toInt(), 3);
        QCOMPARE(model.data(index, roles.key("uuid")).toString(), QStringLiteral("u1"));
        QCOMPARE(model.data(index, roles.key("online")).toBool(), true);
        QCOMPARE(roles.key("name"), Qt::UserRole + 1);
        QCOMPARE(roles.key("online"), Qt::UserRole + 7);
        QVERIFY(!model.data(index, Qt::UserRole + 8).isValid());
        QVERIFY(!model.data(model.index(1), roles.key("name")).isValid());
    }
};

VX4_REGISTER_TEST(TestLocalDeviceModel)

#include "tst_localdevicemodel.moc"
