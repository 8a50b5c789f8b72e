#include "appcore/flowargstext.h"
#include "testrunner.h"

#include <QJsonArray>
#include <QTest>

class TestFlowArgsText : public QObject
{
    Q_OBJECT
private slots:
    void secretKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("secret");
        for (const char *key : {"pin", "pin_code", "password", "accessToken", "refresh_token",
                                "secret", "code", "api-key", "apiKey", "PIN"})
            QTest::newRow(key) << QString::fromLatin1(key) << true;
        for (const char *key : {"domain", "uuid", "markcode", "barcode", "spinner", "name",
                                "shipping", "keyboard"})
            QTest::newRow(key) << QString::fromLatin1(key) << false;
    }

    void secretKeys()
    {
        QFETCH(QString, key);
        QTEST(FlowArgsText::isSecretKey(key), "secret");
    }

    void secretsAreMaskedAtAnyDepth()
    {
        const QJsonObject args {
            {"pin", "1234"},
            {"domain", "cafe"},
            {"user", QJsonObject {{"password", "hunter2"}, {"id", 5}}},
            {"items", QJsonArray {QJsonObject {{"token", "abc"}}}},
            {"code", QJsonValue::Null},
        };
        QCOMPARE(FlowArgsText::compact(args),
                 QStringLiteral(R"({"code":null,"domain":"cafe","items":[{"token":"***"}],"pin":"***","user":{"id":5,"password":"***"}})"));
    }

    void longArgumentsAreCutTo1024Bytes()
    {
        const QJsonObject args {{"note", QString(2000, QChar(0x0416))}}; // two bytes each
        const QString text = FlowArgsText::compact(args);
        QVERIFY(text.startsWith(QStringLiteral("{\"note\":\"")));
        QVERIFY(text.toUtf8().size() <= 1024 + 2);
        QVERIFY(text.size() < 520);
        QCOMPARE(text.at(text.size() - 1), QChar(QChar::ReplacementCharacter));
    }
};

VX4_REGISTER_TEST(TestFlowArgsText)
#include "tst_flowargstext.moc"
