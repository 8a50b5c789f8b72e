#include "appcore/configs/lmchztokenconfig.h"
#include "entities/kktpaymentobject.h"
#include "models/barcodemodel.h"
#include "pointdbfixture.h"
#include "seedrows.h"
#include "shared/markcode/markcodeparts.h"
#include "testrunner.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QtTest>

namespace {
const QByteArray GS(1, MarkCodeParts::GS);
const QByteArray GTIN = QByteArrayLiteral("04601234567893");
const QByteArray EAN = QByteArrayLiteral("4601234567893");
// "01" GTIN "21" serial: the identification part of a DataMatrix code.
const QByteArray DATAMATRIX = QByteArrayLiteral("01") + GTIN + QByteArrayLiteral("21abc");
}

// Scanned codes split into their parts and their text forms.
class TestMarkCodeParts : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QByteArray>("gtin");
        QTest::addColumn<QByteArray>("barcode");
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<QByteArray>("tail");

        QTest::newRow("a full DataMatrix code keeps its leading GS in raw")
            << GS + DATAMATRIX + GS + "91ee" << GS + DATAMATRIX + GS + "91ee" << GTIN << EAN
            << QByteArray("abc") << QByteArray("91ee");
        QTest::newRow("without a second GS the serial runs to the end")
            << GS + DATAMATRIX << GS + DATAMATRIX << GTIN << EAN << QByteArray("abc")
            << QByteArray();
        QTest::newRow("another identifier than 21 leaves serial and tail empty")
            << "01" + GTIN + "17251231" << "01" + GTIN + "17251231" << GTIN << EAN << QByteArray()
            << QByteArray();
        QTest::newRow("a letter in the GTIN splits the whole code by position")
            << QByteArray("010460123456789X21abc") << QByteArray("010460123456789X21abc")
            << QByteArray("01046012345678") << QByteArray("1046012345678")
            << QByteArray("9X21abc") << QByteArray();
        QTest::newRow("a plain EAN code is trimmed first")
            << " " + EAN + "\r\n" << EAN << EAN << EAN << QByteArray() << QByteArray();
        QTest::newRow("zeros keep their last digit")
            << QByteArray("000") << QByteArray("000") << QByteArray("000") << QByteArray("0")
            << QByteArray() << QByteArray();
        QTest::newRow("empty bytes give empty parts")
            << QByteArray() << QByteArray() << QByteArray() << QByteArray() << QByteArray()
            << QByteArray();
        QTest::newRow("an identifier 01 too short for a GTIN")
            << QByteArray("01460123") << QByteArray("01460123") << QByteArray("01460123")
            << QByteArray("1460123") << QByteArray() << QByteArray();
    }

    void parse()
    {
        QFETCH(QByteArray, code);
        const MarkCodeParts parts = MarkCodeParts::parse(code);
        QTEST(parts.raw(), "raw");
        QTEST(parts.gtin(), "gtin");
        QTEST(parts.barcode(), "barcode");
        QTEST(parts.serial(), "serial");
        QTEST(parts.tail(), "tail");
        QCOMPARE(parts.hasSerial(), !parts.serial().isEmpty());
    }

    void sameCode_data()
    {
        QTest::addColumn<QByteArray>("scanned");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("same");
        QTest::newRow("weight labels with the same item number, other weight and check digit")
            << QByteArray("2212345012503") << QByteArray("2212345099991") << true;
        QTest::newRow("weight labels with other item numbers")
            << QByteArray("2212345012503") << QByteArray("2212346012503") << false;
        QTest::newRow("an EAN and the same digits behind a zero") << EAN << GTIN << true;
        QTest::newRow("a DataMatrix code and its EAN") << GS + DATAMATRIX << EAN << true;
        QTest::newRow("a weight label and a code not starting with 2")
            << QByteArray("2212345012503") << EAN << false;
        QTest::newRow("two short weight codes have no item number") << QByteArray("21")
                                                                    << QByteArray("2") << true;
        QTest::newRow("other codes") << EAN << QByteArray("4601234567894") << false;
    }

    void sameCode()
    {
        QFETCH(QByteArray, scanned);
        QFETCH(QByteArray, stored);
        QFETCH(bool, same);
        QCOMPARE(MarkCodeParts::sameCode(MarkCodeParts::parse(scanned), stored), same);
        QCOMPARE(MarkCodeParts::sameCode(MarkCodeParts::parse(stored), scanned), same);
    }

    void weightFromTail_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<double>("kilograms");
        QTest::newRow("1250 grams") << QByteArray("2212345012503") << 1.25;
        QTest::newRow("a trailing carriage return is dropped") << QByteArray("2212345012503\r")
                                                               << 1.25;
        QTest::newRow("five digits of grams") << QByteArray("2212345125003") << 12.5;
        QTest::newRow("shorter than six bytes") << QByteArray("12345") << 0.0;
        QTest::newRow("a lone carriage return") << QByteArray("\r") << 0.0;
    }

    void weightFromTail()
    {
        QFETCH(QByteArray, code);
        QFETCH(double, kilograms);
        QCOMPARE(MarkCodeParts::weightFromTail(code), kilograms);
        QVERIFY(MarkCodeParts::isWeightPrefix("2") && !MarkCodeParts::isWeightPrefix("")
                && !MarkCodeParts::isWeightPrefix(EAN));
    }

    void textForms()
    {
        const QByteArray twice = GS + DATAMATRIX + GS + "91ee";
        const QByteArray escaped = MarkCodeParts::escapeGs(twice);
        QCOMPARE(escaped.size(), twice.size() + 10);
        QCOMPARE(escaped, "\\u001d" + DATAMATRIX + "\\u001d91ee");
        QCOMPARE(MarkCodeParts::escapeGs(EAN), EAN);
        QCOMPARE(MarkCodeParts::parse(twice).escapedRaw(), escaped);

        QVERIFY(MarkCodeParts::hasGroupSeparator(escaped));
        QVERIFY(MarkCodeParts::hasGroupSeparator(twice));
        QVERIFY(!MarkCodeParts::hasGroupSeparator(EAN));

        QCOMPARE(MarkCodeParts::toBase64(QByteArray("abc") + GS), QByteArray("YWJjHQ=="));
    }

    void identificationCode_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray id25 = "01" + GTIN + "21abcdefg";
        QTest::newRow("the 25 bytes before the GS") << id25 + GS + "91ee" << id25;
        QTest::newRow("29 bytes without GS give the first 21")
            << id25 + "wxyz" << id25.left(21);
        QTest::newRow("exactly 21 bytes without GS give nothing") << id25.left(21) << QByteArray();
        QTest::newRow("a leading GS gives nothing") << GS + id25 << QByteArray();
    }

    void identificationCode()
    {
        QFETCH(QByteArray, code);
        QTEST(MarkCodeParts::identificationCode(code), "expected");
    }

    void base80Value_data()
    {
        QTest::addColumn<QByteArray>("digits");
        QTest::addColumn<int>("value");
        QTest::newRow("AB:Z") << QByteArray("AB:Z") << 12345;
        QTest::newRow("AAAA") << QByteArray("AAAA") << 0;
        QTest::newRow("AAAB") << QByteArray("AAAB") << 1;
        QTest::newRow("BAAA") << QByteArray("BAAA") << 512000;
        QTest::newRow("the last sign of the alphabet") << QByteArray("AAA?") << 79;
        QTest::newRow("a byte outside the alphabet counts -1") << QByteArray("AAA#") << -1;
        QTest::newRow("a code of 24 bytes") << QByteArray("AAA") << -1;
    }

    void base80Value()
    {
        QFETCH(QByteArray, digits);
        QFETCH(int, value);
        const QByteArray code = "01" + GTIN + "21abc" + digits; // digits from byte 21
        QCOMPARE(MarkCodeParts::base80Value(code), value);
        QCOMPARE(MarkCodeParts::base80Value(QByteArray()), -1);
    }

    void markedSystemCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("marked");
        for (const int code : {0, 30, 31, 32, 33, 34})
            QTest::addRow("%d", code) << code << (code == 31 || code == 33);
    }

    void markedSystemCodes()
    {
        QFETCH(int, code);
        QFETCH(bool, marked);
        QCOMPARE(isMarkedSystemCode(code), marked);
        KktPaymentObject object;
        object.id = 1;
        object.system_code = code;
        QCOMPARE(isMarkedSystemCode(object), marked);
    }

    void tokenRecordRoundTrip()
    {
        const QJsonObject json = QJsonDocument::fromJson(
                                     R"({"inn1":{"token":"t1","expDate":"2030-01-01"},
                                         "inn2":{"token":"t2","expDate":"2031-02-02"},
                                         "bad":"not an object"})")
                                     .object();
        const LmChzTokenConfig config(json);
        const QJsonObject back = config.toJson();
        QCOMPARE(back.keys(), json.keys());
        QCOMPARE(back.value("inn1").toObject(), json.value("inn1").toObject());
        QCOMPARE(back.value("inn2").toObject(), json.value("inn2").toObject());
        const QJsonObject bad = back.value("bad").toObject();
        QCOMPARE(bad.keys(), QStringList({"expDate", "token"}));
        QVERIFY(bad.value("token").toString().isEmpty());
        QVERIFY(bad.value("expDate").toString().isEmpty());
        const LmChzTokenConfig copy(config);
        QCOMPARE(copy.tokens.value("inn2").token, QStringLiteral("t2"));
        QCOMPARE(LmChzTokenConfig().key(), QStringLiteral("lmchz-token-config"));
        QVERIFY(LmChzTokenConfig().toJson().isEmpty());
    }

    // The barcode list finds a scanned code by the parts' own comparison.
    void barcodeModelFindsAScannedCode()
    {
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        using SeedRows::insert;
        using SeedRows::values;
        QVERIFY(insert("barcode", values({{"id", 1}, {"menu_id", 5}, {"barcode", "4601234567894"}})));
        QVERIFY(insert("barcode", values({{"id", 2}, {"menu_id", 6}, {"barcode", QString::fromLatin1(EAN)}})));
        QVERIFY(insert("barcode", values({{"id", 3}, {"menu_id", 7}, {"barcode", "2212345000000"}})));
        BarcodeModel model;
        const QFuture<void> loaded = model.update({});
        QDeadlineTimer deadline(5000);
        while (!loaded.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.getByBarcode(MarkCodeParts::parse(GS + DATAMATRIX)).menu_id, 6);
        QCOMPARE(model.getByBarcode(MarkCodeParts::parse("2212345012503")).menu_id, 7);
        QCOMPARE(model.getByBarcode(MarkCodeParts::parse("4600000000000")).id, 0);
    }
};

VX4_REGISTER_TEST(TestMarkCodeParts)
#include "tst_markcodeparts.moc"
