#include "settings/uisettingsmodel.h"
#include "settings/vxrecursivesettingsmodel.h"
#include "testrunner.h"

#include <QAbstractItemModelTester>
#include <QtTest>

namespace {
// A device choice whose options open their own settings, and a switch with
// a "true" menu, plus a heading.
AMenu deviceTree()
{
    AMenu menu;
    menu.addTitle(QStringLiteral("Устройства"), UsefulAlways);
    ASetting &printer = menu.addSetting(QStringLiteral("Принтер"), QStringLiteral("none"),
                                        QStringLiteral("printer"), {}, UsefulAlways);
    printer.addOptionMenu(QStringLiteral("none"), QStringLiteral("-"));
    AMenu &usb = printer.addOptionMenu(QStringLiteral("usb"), QStringLiteral("usb-real"));
    usb.addSetting(QStringLiteral("Порт"), QStringLiteral("COM1"), QStringLiteral("port"), {}, UsefulAlways);
    ASetting &sound = menu.addSetting(QStringLiteral("Звук"), false, QStringLiteral("sound"), {},
                                      UsefulAlways, false, {}, EWidgetTypes::Switch);
    AMenu &on = sound.addOptionMenu(QStringLiteral("true"), true);
    on.addSetting(QStringLiteral("Громкость"), 5, QStringLiteral("volume"), {}, UsefulAlways);
    menu.addSetting(QStringLiteral("Отладка"), false, QStringLiteral("debug"), {}, UsefulNormal);
    return menu;
}

QStringList names(const QAbstractItemModel &model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.index(row, 0).data(VXRecursiveSettingsModel::NameRole).toString();
    return result;
}
}

class TestSettingsModels : public QObject
{
    Q_OBJECT
private slots:
    void chosenOptionOpensItsMenuBelow()
    {
        VXRecursiveSettingsModel model(deviceTree());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setMinUsefulLevel(UsefulAlways);
        QCOMPARE(names(model), QStringList({"Устройства", "Принтер", "Звук"}));

        QSignalSpy changed(&model, &VXRecursiveSettingsModel::settingValueChanged);
        model.setData(model.index(1), QStringLiteral("usb"), VXRecursiveSettingsModel::ValueRole);
        QCOMPARE(names(model), QStringList({"Устройства", "Принтер", "Порт", "Звук"}));
        QCOMPARE(changed.takeFirst().at(0).toString(), QStringLiteral("Принтер")); // display name
        QCOMPARE(model.settings().realValueMap().value(QStringLiteral("printer")), QVariant("usb-real"));
        QVERIFY(!model.settings().realValueMap().contains(QStringLiteral("Устройства")));

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setData(model.index(1), QStringLiteral("bluetooth"), VXRecursiveSettingsModel::ValueRole);
        QCOMPARE(reset.size(), 0); // not an option name: rows stay
        QCOMPARE(model.index(1).data(VXRecursiveSettingsModel::AdditionalDataRole), QVariant("bluetooth"));

        auto soundRow = [&] { return model.index(int(names(model).indexOf(QStringLiteral("Звук")))); };
        model.setData(soundRow(), true, VXRecursiveSettingsModel::ValueRole);
        QCOMPARE(names(model).last(), QStringLiteral("Громкость"));
        model.setData(soundRow(), false, VXRecursiveSettingsModel::ValueRole);
        QCOMPARE(names(model).last(), QStringLiteral("Звук"));
    }

    void usefulnessAndBoundaries()
    {
        VXRecursiveSettingsModel model(deviceTree());
        QVERIFY(names(model).contains(QStringLiteral("Отладка"))); // default level 1
        QSignalSpy levelChanged(&model, &VXRecursiveSettingsModel::minUsefulLevelChanged);
        model.setMinUsefulLevel(UsefulAlways);
        model.setMinUsefulLevel(UsefulAlways);
        QCOMPARE(levelChanged.size(), 1);
        QVERIFY(!names(model).contains(QStringLiteral("Отладка")));
        QVERIFY(model.setData(model.index(0), QStringLiteral("x"), VXRecursiveSettingsModel::NameRole));
        QCOMPARE(model.index(0).data(VXRecursiveSettingsModel::NameRole).toString(), QStringLiteral("Устройства"));
        QVERIFY(!model.data(model.index(0), Qt::UserRole).isValid());
        QVERIFY(!model.data(model.index(0), Qt::UserRole + 14).isValid());
        QVERIFY(!model.data(model.index(-1), VXRecursiveSettingsModel::NameRole).isValid());
    }

    void findAndSetByRealName()
    {
        AMenu tree = deviceTree();
        QVERIFY(tree.findSetting(QStringLiteral("port"))); // inside a menu not chosen
        VXRecursiveSettingsModel model(tree);
        QVERIFY(model.setSettingValue(QStringLiteral("printer"), QStringLiteral("usb-real")));
        QCOMPARE(model.settings().findSetting(QStringLiteral("printer"))->value, QVariant("usb"));
        QVERIFY(!model.setSettingValue(QStringLiteral("printer"), QStringLiteral("unknown")));
        QVERIFY(!model.setSettingValue(QStringLiteral("missing"), 1));
    }

    // A device search replaces option menus while the rows are shown: rows
    // must never reach into the old tree.
    void structuralChangeWhileShown()
    {
        VXRecursiveSettingsModel model(deviceTree());
        model.setData(model.index(1), QStringLiteral("usb"), VXRecursiveSettingsModel::ValueRole);
        const int portRow = int(names(model).indexOf(QStringLiteral("Порт")));
        QVERIFY(portRow > 0);
        ASetting *printer = model.root().findSetting(QStringLiteral("printer"));
        printer->clearOptions();
        printer->setVariants({QStringLiteral("a"), QStringLiteral("b")});
        printer->setOnlyVariants(true);
        for (int role = VXRecursiveSettingsModel::NameRole; role <= VXRecursiveSettingsModel::WidgetTypeRole; ++role)
            model.index(portRow).data(role); // must not touch freed memory
        QVERIFY(!model.index(portRow).data(VXRecursiveSettingsModel::NameRole).isValid());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.refreshOnlyVariantsRows();
        QCOMPARE(changed.size(), 1);

        // Growing the root moves every setting in memory; shown rows follow.
        for (int i = 0; i < 64; ++i)
            model.root().addSetting(QStringLiteral("Найдено %1").arg(i), i);
        for (int row = 0; row < model.rowCount(); ++row) {
            for (int role = VXRecursiveSettingsModel::NameRole; role <= VXRecursiveSettingsModel::WidgetTypeRole; ++role)
                model.index(row).data(role);
        }
        QCOMPARE(model.index(1).data(VXRecursiveSettingsModel::NameRole).toString(), QStringLiteral("Принтер"));
    }

    void jsonRoundTrip()
    {
        const AMenu tree = deviceTree();
        AMenu read;
        read.fromJson(tree.toJson());
        QCOMPARE(read.toJson(), tree.toJson());
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << tree;
        }
        AMenu streamed;
        QDataStream in(bytes);
        in >> streamed;
        QCOMPARE(streamed.toJson(), tree.toJson());
    }

    void windowSettingsTakeDefaultsForBadValues_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("loaded");
        const QByteArray defaults = R"({"isFullscreen":true,"screenName":"","useVirtualKeyboard":true})";
        QTest::newRow("nothing stored") << QByteArray("{}") << defaults;
        QTest::newRow("mistyped values") << QByteArray(R"({"isFullscreen":"false","screenName":null,"useVirtualKeyboard":0})") << defaults;
        QTest::newRow("partial object and an extra key")
            << QByteArray(R"({"isFullscreen":false,"screenName":"HDMI-1","extra":1})")
            << QByteArray(R"({"isFullscreen":false,"screenName":"HDMI-1","useVirtualKeyboard":true})");
    }
    void windowSettingsTakeDefaultsForBadValues()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, loaded);
        UiSettingsModel model;
        model.load(QJsonDocument::fromJson(R"({"useVirtualKeyboard":false})").object());
        model.load(QJsonDocument::fromJson(stored).object());
        QCOMPARE(model.toJson(), QJsonDocument::fromJson(loaded).object());
        QCOMPARE(model.rowCount(), 3);
    }
};

VX4_REGISTER_TEST(TestSettingsModels)
#include "tst_settingsmodels.moc"
