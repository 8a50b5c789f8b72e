#include "settings/bluetoothmenusearch.h"
#include "settings/vxrecursivesettingsmodel.h"
#include "testrunner.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QtTest>

namespace {
// A tree with the Bluetooth printer choice, shown as a list of variants.
AMenu bluetoothPrinterTree()
{
    AMenu menu;
    ASetting &printer = menu.addSetting(QStringLiteral("Принтер"), QString(),
                                        QStringLiteral("bt_printer"), {}, UsefulAlways);
    printer.setOnlyVariants(true);
    printer.addOptionMenu(QStringLiteral("old"), QStringLiteral("old"));
    return menu;
}

QBluetoothDeviceInfo menuDeviceInfo(const QString &address, const QString &name)
{
    return QBluetoothDeviceInfo(QBluetoothAddress(address), name, 0);
}
}

class TestBluetoothMenuSearch : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // No adapter here: every start fails at once.
        VxBluetoothScanner::setSystem({[] { return Permissions::Status::Granted; }, [] { return 0; }});
    }
    void cleanup() { VxBluetoothScanner::setSystem({}); }

    void failedScanShowsTheErrorAndEndsLoading()
    {
        VXRecursiveSettingsModel model(bluetoothPrinterTree());
        model.setMinUsefulLevel(UsefulAlways);
        BluetoothMenuSearch search(&model, QStringLiteral("bt_printer"));
        QSignalSpy refreshed(&model, &QAbstractItemModel::dataChanged);
        search.start();
        const ASetting *item = model.root().findSetting("bt_printer");
        QVERIFY(!item->isLoading);
        QCOMPARE(item->errorText, QString("Не удалось просканировать устройства"));
        QVERIFY(item->m_menu_names.isEmpty()); // the old options are gone
        QCOMPARE(refreshed.size(), 2);         // once by the error, once by the end
        QCOMPARE(model.index(0).data(VXRecursiveSettingsModel::IsLoadingRole), QVariant(false));
    }

    void devicesBecomeOptionsOnce()
    {
        VXRecursiveSettingsModel model(bluetoothPrinterTree());
        BluetoothMenuSearch search(&model, QStringLiteral("bt_printer"),
                                   [](const BluetoothDevice &device) { return QVariant(device.address); });
        search.start();
        VxBluetoothScanner &scanner = search.scanner();
        scanner.onDeviceDiscovered(menuDeviceInfo("11:00:00:00:00:01", "Printer"));
        scanner.onDeviceDiscovered(menuDeviceInfo("11:00:00:00:00:01", "Printer"));
        scanner.onDeviceDiscovered(menuDeviceInfo("11:00:00:00:00:01", "Printer"));
        scanner.onDeviceDiscovered(menuDeviceInfo("11:00:00:00:00:02", ""));
        scanner.onDeviceDiscovered(menuDeviceInfo("11:00:00:00:00:03", "Kitchen"));
        const ASetting *item = model.root().findSetting("bt_printer");
        QCOMPARE(item->m_menu_names, (QStringList{"Printer", "Kitchen"}));
        QCOMPARE(item->options.value("Kitchen").real_value, QVariant("11:00:00:00:00:03"));
        QCOMPARE(item->options.value("Kitchen").level, item->level + 1);

        // A new start clears the options and offers known devices again.
        search.start();
        QVERIFY(item->m_menu_names.isEmpty());
        scanner.onDeviceDiscovered(menuDeviceInfo("11:00:00:00:00:01", "Printer"));
        QCOMPARE(item->m_menu_names, QStringList{"Printer"});
    }

    void defaultValueIsTheNameAndStopEndsLoading()
    {
        VXRecursiveSettingsModel model(bluetoothPrinterTree());
        BluetoothMenuSearch search(&model, QStringLiteral("bt_printer"));
        search.scanner().onDeviceDiscovered(menuDeviceInfo("11:00:00:00:00:09", "Terminal"));
        ASetting *item = model.root().findSetting("bt_printer");
        QCOMPARE(item->options.value("Terminal").real_value, QVariant("Terminal"));
        item->setIsLoading(true);
        search.stop();
        QVERIFY(!item->isLoading);
    }

    void withoutTheItemNothingChanges()
    {
        VXRecursiveSettingsModel model(bluetoothPrinterTree());
        BluetoothMenuSearch search(&model, QStringLiteral("missing"));
        QSignalSpy refreshed(&model, &QAbstractItemModel::dataChanged);
        search.start();
        search.scanner().onDeviceDiscovered(menuDeviceInfo("11:00:00:00:00:01", "Printer"));
        QCOMPARE(refreshed.size(), 0);
        QCOMPARE(model.root().findSetting("bt_printer")->m_menu_names, QStringList{"old"});
    }
};

VX4_REGISTER_TEST(TestBluetoothMenuSearch)
#include "tst_bluetoothmenusearch.moc"
