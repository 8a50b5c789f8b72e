#include "appcore/appenv.h"
#include "pages/settingspage/settingspage.h"
#include "testrunner.h"

#include <QJSEngine>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Counts uiJsonChanged so the callback can tell what it saw when called.
class Probe : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int seen MEMBER seen)
public:
    int seen = 0;
};

// A JS callback that records "signals seen:argument count:first argument".
struct Callback
{
    QJSEngine engine;
    Probe probe;
    QJSValue function;

    Callback()
    {
        engine.globalObject().setProperty(QStringLiteral("probe"), engine.newQObject(&probe));
        QJSEngine::setObjectOwnership(&probe, QJSEngine::CppOwnership);
        engine.evaluate(QStringLiteral("var calls = [];"));
        function = engine.evaluate(QStringLiteral(
            "(function() { calls.push(probe.seen + ':' + arguments.length + ':' + (arguments[0] || '')); })"));
    }
    QStringList calls() { return engine.evaluate(QStringLiteral("calls")).toVariant().toStringList(); }
};

const QVariantMap kDefaults{{"isFullscreen", true}, {"useVirtualKeyboard", true}, {"screenName", ""}};
}

class TestSettingsPage : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings().clear();
    }

    void savedSettingsComeBackAtTheNextStart()
    {
        AppEnv env;
        {
            SettingsPage page(&env);
            QCOMPARE(page.uiJson(), kDefaults); // first start

            Callback callback;
            connect(&page, &SettingsPage::uiJsonChanged, &callback.probe, [&] { ++callback.probe.seen; });
            page.uiSettings()->load(QJsonObject{{"isFullscreen", false}, {"screenName", "HDMI-1"},
                                                {"useVirtualKeyboard", true}, {"extra", 1}});
            QCOMPARE(page.uiJson(), kDefaults); // loaded, not yet saved
            page.saveUiSettings(callback.function);
            QCOMPARE(callback.calls(), QStringList({"1:0:"})); // signal first, then success
            QCOMPARE(page.uiJson().value("screenName").toString(), QStringLiteral("HDMI-1"));
        }
        const QVariant stored = QSettings().value(SettingsPage::kStoreKey);
        QCOMPARE(QJsonDocument(stored.toJsonObject()).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"isFullscreen":false,"screenName":"HDMI-1","useVirtualKeyboard":true})"));

        SettingsPage next(&env);
        QCOMPARE(next.uiJson().value("isFullscreen"), QVariant(false));
        QCOMPARE(next.uiJson().value("screenName"), QVariant("HDMI-1"));
        QVERIFY(!next.uiJson().contains("extra"));
    }

    void mistypedStoredValuesFallBackToDefaults()
    {
        QSettings().setValue(SettingsPage::kStoreKey,
                             QJsonObject{{"isFullscreen", "false"}, {"useVirtualKeyboard", 0},
                                         {"screenName", QJsonValue::Null}});
        AppEnv env;
        SettingsPage page(&env);
        QCOMPARE(page.uiJson(), kDefaults);

        QSettings().setValue(SettingsPage::kStoreKey, QStringLiteral("not an object"));
        page.loadUiSettings();
        QCOMPARE(page.uiJson(), kDefaults);
    }

    void failedSaveReportsThroughTheCallbackOnly()
    {
        AppEnv env;
        SettingsPage page(&env);
        // The store's folder cannot be made: a plain file stands in its way.
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker.fileName());

        Callback callback;
        QSignalSpy changed(&page, &SettingsPage::uiJsonChanged);
        page.uiSettings()->load(QJsonObject{{"isFullscreen", false}});
        page.saveUiSettings(callback.function);
        QCOMPARE(callback.calls(), QStringList({"0:1:Не удалось сохранить настройки. Попробуйте ещё раз."}));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(page.uiJson(), kDefaults);

        // No callable callback: the save still happens.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        page.saveUiSettings(QJSValue());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(page.uiJson().value("isFullscreen"), QVariant(false));
    }

private:
    QTemporaryDir m_dir;
};

VX4_REGISTER_TEST(TestSettingsPage)
#include "tst_settingspage.moc"
