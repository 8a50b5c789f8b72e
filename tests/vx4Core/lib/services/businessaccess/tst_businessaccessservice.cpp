#include "../../logic/orderlogicdb.h"
#include "appcore/appenv.h"
#include "entities/receiptitem.h"
#include "logcapture.h"
#include "logic/logicservice.h"
#include "models/weeklyschedule.h"
#include "onworker.h"
#include "services/businessaccess/businessaccessservice.h"
#include "testrunner.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QtTest>
#include <algorithm>

namespace {
constexpr qint64 kOpenedAt = 1700000000;

// The state of the point a rule is judged in.
struct PointState
{
    bool master = true;
    QString general = QStringLiteral("g1"); // "", "g1", "g1-closed", "g2", "g3"
    QString personal;                       // "", "open", "closed"
    QString current;                        // uuid of the current order, read from the database
    QString mode = QStringLiteral("basic"); // the point's marking check mode
};

PointState state(std::function<void(PointState &)> change = {})
{
    PointState s;
    if (change)
        change(s);
    return s;
}

QVariantMap markRow(const char *markcode, const char *rr, const char *lmchz, const char *oism,
                    const char *tspiot)
{
    const auto value = [](const char *text) { return text ? QVariant(QString::fromUtf8(text)) : QVariant(); };
    return {{QStringLiteral("markcode"), value(markcode)},
            {QStringLiteral("rr_status"), value(rr)},
            {QStringLiteral("lmchz_status"), value(lmchz)},
            {QStringLiteral("oism_status"), value(oism)},
            {QStringLiteral("tspiot_status"), value(tspiot)}};
}

// A point database with one order per situation the rules tell apart.
//   g1 (open, current): orders 12 and 15 with unpaid receipts, 17 unpaid without a receipt
//   g2: no orders at all; g3: order 30 unpaid without a receipt
//   g9 (not current): the orders the order rules look at
struct RulesPoint
{
    OrderLogicDb db;
    AppEnv env;
    LogicService logic{&env};
    BusinessAccessService service{&env, &logic};
    qint64 stamp = 0;

    bool seed()
    {
        bool ok = db.shift("g1", "general", 1, kOpenedAt) && db.shift("g2", "general", 2, kOpenedAt)
            && db.shift("g3", "general", 3, kOpenedAt);
        // The close-shift lists.
        ok = ok && db.order("o12", row({{"number", "12"}, {"shift_uuid", "g1"}, {"is_paid", 0}}))
            && db.receipt("r12", "o12", "full", row({{"shift_uuid", "g1"}, {"is_paid", 0}}))
            && db.order("o15", row({{"number", "15"}, {"shift_uuid", "g1"}, {"is_paid", 0}}))
            && db.receipt("r15", "o15", "advance", row({{"shift_uuid", "g1"}, {"is_paid", 0}}))
            && db.receipt("r15b", "o15", "full", row({{"shift_uuid", "g1"}, {"is_paid", 0}}))
            && db.order("o17", row({{"number", "17"}, {"shift_uuid", "g1"}, {"is_paid", 0}}))
            && db.order("o18", row({{"number", "18"}, {"shift_uuid", "g1"}, {"is_paid", 1}}))
            && db.receipt("r18", "o18", "full", row({{"shift_uuid", "g1"}, {"is_paid", 1}}))
            && db.order("o19", row({{"number", "19"}, {"shift_uuid", "g1"}, {"is_paid", 0}, {"deleted_at", 5}}))
            && db.order("o30", row({{"number", "30"}, {"shift_uuid", "g3"}, {"is_paid", 0}}));
        // The order rules.
        ok = ok && db.order("oPaid", row({{"shift_uuid", "g9"}, {"is_paid", 1}}))
            && db.order("oItems", row({{"shift_uuid", "g9"}, {"is_paid", 0}}))
            && db.receipt("rItems", "oItems", "full", row({{"is_paid", 0}}))
            && db.item("iPlain", "rItems", row({{"discount_amount", 0}}))
            && db.item("iDisc", "rItems", row({{"discount_amount", 50}}))
            && db.item("iZeroPercent", "rItems", row({{"discount_amount", 0}, {"discount_base_percent", 4000}}))
            && db.item("iZeroRow", "rItems", row({{"discount_amount", 0}, {"discount_id", 3}}))
            && db.order("oAdvancePaid", row({{"is_paid", 0}}))
            && db.receipt("rAdvancePaid", "oAdvancePaid", "advance", row({{"is_paid", 1}}))
            && db.order("oFullPaid", row({{"is_paid", 0}}))
            && db.receipt("rFullPaid", "oFullPaid", "full", row({{"is_paid", 1}}))
            && db.order("oPrinted", row({{"is_paid", 0}}))
            && db.receipt("rPrinted", "oPrinted", "pre_payment", row({{"is_paid", 0}, {"is_printed", 1}}))
            && db.order("oPrintedThenPaid", row({{"is_paid", 0}}))
            && db.receipt("rPtp1", "oPrintedThenPaid", "advance", row({{"is_paid", 0}, {"is_printed", 1}}))
            && db.receipt("rPtp2", "oPrintedThenPaid", "full", row({{"is_paid", 1}}))
            && db.order("oDeletedFull", row({{"is_paid", 0}}))
            && db.receipt("rDeletedFull", "oDeletedFull", "full", row({{"is_paid", 1}, {"deleted_at", 9}}))
            && db.order("oPredcheck", row({{"is_paid", 0}, {"is_printed_predcheck", 1}}))
            && db.order("oCorrection", row({{"is_paid", 0}}))
            && db.receipt("rCorrection", "oCorrection", "full", row({{"is_paid", 0}, {"waiting_correction", 1}}))
            && db.order("oCorrectedPaid", row({{"is_paid", 0}}))
            && db.receipt("rCorrectedPaid", "oCorrectedPaid", "full", row({{"is_paid", 1}, {"waiting_correction", 1}}))
            && db.order("oNoDiscount", row({{"is_paid", 0}}))
            && db.receipt("rNoDiscount", "oNoDiscount", "full", row({{"discount_base_percent", 0}, {"discount_base_sum", 0}}))
            && db.order("oDiscount", row({{"is_paid", 0}}))
            && db.receipt("rDiscount", "oDiscount", "full", row({{"discount_base_percent", 500}, {"discount_base_sum", 0}}))
            // A sum spread by value: the small receipt's share is 0.
            && db.order("oSumShareZero", row({{"is_paid", 0}}))
            && db.receipt("rSzSmall", "oSumShareZero", "full", row({{"discount_base_percent", 0}, {"discount_base_sum", 0}}))
            && db.receipt("rSzLarge", "oSumShareZero", "full", row({{"discount_base_percent", 0}, {"discount_base_sum", 300}}))
            && db.order("oReadyShareZero", row({{"is_paid", 0}}))
            && db.receipt("rRzSmall", "oReadyShareZero", "full",
                          row({{"discount_id", 4}, {"discount_base_percent", 0}, {"discount_base_sum", 0}}))
            && db.order("oSumOnAdvance", row({{"is_paid", 0}}))
            && db.receipt("rSaFull", "oSumOnAdvance", "full", row({{"discount_base_percent", 0}, {"discount_base_sum", 0}}))
            && db.receipt("rSaAdvance", "oSumOnAdvance", "advance", row({{"discount_base_percent", 0}, {"discount_base_sum", 287}}))
            && db.order("oPaidKeeps", row({{"is_paid", 0}}))
            && db.receipt("rPkOpen", "oPaidKeeps", "full", row({{"discount_base_percent", 0}, {"discount_base_sum", 0}}))
            && db.receipt("rPkPaid", "oPaidKeeps", "pre_payment",
                          row({{"is_paid", 1}, {"discount_base_percent", 0}, {"discount_base_sum", 200}}));
        // Items to remove: newest first by created_at.
        ok = ok && db.item("d1", "rX", row({{"quantity", 1.0}, {"in_work", 0}, {"created_at", 3}}))
            && db.item("d2", "rX", row({{"quantity", 1.0}, {"in_work", 1}, {"created_at", 2}}))
            && db.item("d3", "rX", row({{"quantity", 1.0}, {"in_work", 0}, {"created_at", 1}}))
            && db.item("dHalf", "rX", row({{"quantity", 0.5}, {"in_work", 0}, {"created_at", 4}}))
            && db.item("dHuge", "rX", row({{"quantity", -1e12}, {"in_work", 0}, {"created_at", 0}}));
        // Clients.
        ok = ok && db.insert("client", row({{"uuid", "c1"}, {"is_active", 1}, {"is_male", 1},
                                            {"firstname", "Ivan"}, {"lastname", "Petrov"},
                                            {"date_birth", "1990-01-01"}, {"phone_number", "+79001112233"},
                                            {"email", "Ivan.Petrov@Mail.example"}, {"card_number", "CARD-1"}}))
            && db.insert("client", row({{"uuid", "c2"}, {"is_active", 1}, {"is_male", 0},
                                        {"firstname", "Anna"}, {"lastname", "K"}}))
            && db.insert("client", row({{"uuid", "c3"}, {"is_active", 1}, {"is_male", 0},
                                        {"phone_number", "+79005556677"}}))
            && db.insert("client", row({{"uuid", "c4"}, {"is_active", 1}, {"is_male", 0}, {"firstname", "Old"},
                                        {"phone_number", "+79009990000"}, {"deleted_at", 7}}));
        // Payment and marking.
        ok = ok && db.order("payNothing", row({{"is_paid", 0}}))
            && db.order("payAllPaid", row({{"is_paid", 1}}))
            && db.receipt("rpa1", "payAllPaid", "full", row({{"is_paid", 1}}))
            && db.receipt("rpa2", "payAllPaid", "advance", row({{"is_paid", 1}}))
            && db.item("ipa1", "rpa1", markRow("MC", "blocked", nullptr, nullptr, nullptr))
            && db.order("payMarked", row({{"is_paid", 0}}))
            && db.receipt("rpm1", "payMarked", "full", row({{"is_paid", 0}}))
            && db.item("ipm1", "rpm1", markRow("MC1", "pending", nullptr, nullptr, nullptr))
            && db.item("ipm2", "rpm1", markRow("MC2", "blocked", "success", "success", nullptr))
            && db.item("ipm3", "rpm1", markRow("MC3", "success", "pending", nullptr, nullptr))
            && db.order("payPaidBlocked", row({{"is_paid", 0}}))
            && db.receipt("rpb1", "payPaidBlocked", "full", row({{"is_paid", 1}}))
            && db.item("ipb1", "rpb1", markRow("MC", "blocked", nullptr, nullptr, nullptr))
            && db.receipt("rpb2", "payPaidBlocked", "full", row({{"is_paid", 0}}))
            && db.item("ipb2", "rpb2", markRow("MC", "success", "success", "success", nullptr))
            && db.order("payTspiot", row({{"is_paid", 0}}))
            && db.receipt("rpt", "payTspiot", "pre_payment", row({{"is_paid", 0}}))
            && db.item("ipt", "rpt", markRow("MC", nullptr, nullptr, nullptr, "blocked"));
        return ok;
    }

    void apply(const PointState &s)
    {
        TermianlConfig terminal;
        terminal.is_master = s.master;
        env.terminalConfig.set(terminal);
        PointConfig point;
        point.check_markcode_mode = s.mode;
        env.pointConfig.set(point);

        Shift general;
        general.updated_at = ++stamp;
        if (!s.general.isEmpty()) {
            general.uuid = s.general.section('-', 0, 0);
            general.type = QStringLiteral("general");
            general.created_at = kOpenedAt;
            if (s.general.endsWith(QLatin1String("-closed")))
                general.closed_at = kOpenedAt + 100;
        }
        env.generalShift.set(general);

        Shift personal;
        personal.updated_at = ++stamp;
        if (!s.personal.isEmpty()) {
            personal.uuid = QStringLiteral("p1");
            personal.type = QStringLiteral("personal");
            personal.created_at = kOpenedAt + 10;
            if (s.personal == QLatin1String("closed"))
                personal.closed_at = kOpenedAt + 20;
        }
        env.personalShift.set(personal);

        Order current;
        if (!s.current.isEmpty())
            current = awaited(logic.order(s.current).order());
        current.updated_at = ++stamp;
        env.selectedOrder.set(current);
    }
};

QJsonObject transaction(bool fiscal, qint64 processedAt)
{
    return {{QStringLiteral("is_fiscal"), fiscal}, {QStringLiteral("processed_at"), processedAt}};
}

QJsonObject client(std::initializer_list<std::pair<const char *, const char *>> fields)
{
    QJsonObject json;
    for (const auto &[key, value] : fields)
        json.insert(QLatin1String(key), QString::fromUtf8(value));
    return json;
}

QVariantMap removal(const QStringList &uuids, qint64 count)
{
    return {{QStringLiteral("item_uuids"), uuids}, {QStringLiteral("count"), count}};
}

// Today's schedule with one window, `fromHours`..`toHours` around now.
QJsonObject todayWindow(int fromHours, int toHours)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString day = weekdayNames().value(now.date().dayOfWeek());
    const QString from = now.time().addSecs(fromHours * 3600).toString(QStringLiteral("hh:mm"));
    const QString to = now.time().addSecs(toHours * 3600).toString(QStringLiteral("hh:mm"));
    return {{day, QJsonArray{QJsonArray{from, to}}}};
}

// Marking reasons follow a prefix in no set order: compare them as a set.
QString normalisedRefusal(const QString &text)
{
    static const QString prefix = QStringLiteral("Маркировка не прошла проверку: ");
    if (!text.startsWith(prefix))
        return text;
    QStringList reasons = text.mid(prefix.size()).split(QStringLiteral(", "));
    std::sort(reasons.begin(), reasons.end());
    return prefix + reasons.join(QStringLiteral(", "));
}
}

Q_DECLARE_METATYPE(PointState)

// Every rule of check(), one row per first failing condition and its pass.
class TestBusinessRules : public QObject
{
    Q_OBJECT
    std::unique_ptr<RulesPoint> m_point;

private slots:
    void initTestCase()
    {
        m_point = std::make_unique<RulesPoint>();
        QVERIFY(m_point->db.isReady());
        QVERIFY(m_point->seed());
    }
    void cleanupTestCase() { m_point.reset(); }

    void rules_data()
    {
        QTest::addColumn<PointState>("state");
        QTest::addColumn<int>("action");
        QTest::addColumn<QVariant>("params");
        QTest::addColumn<QString>("refusal"); // empty: allowed

        const QVariant none;
        const auto noMaster = state([](PointState &s) { s.master = false; s.general.clear(); });
        const auto noShift = state([](PointState &s) { s.general.clear(); });
        const auto closed = state([](PointState &s) { s.general = QStringLiteral("g1-closed"); });
        const auto open = state();
        const auto current = [](const char *uuid) {
            return state([uuid](PointState &s) { s.current = QString::fromLatin1(uuid); });
        };
        const auto payMode = [](const char *uuid, const char *mode) {
            return state([uuid, mode](PointState &s) {
                s.current = QString::fromLatin1(uuid);
                s.mode = QString::fromLatin1(mode);
            });
        };

        // 0 open_shift
        QTest::newRow("open shift: not the master, no shift at all") << noMaster << 0 << none << "Открывать смену можно только на главном терминале";
        QTest::newRow("open shift: already open") << open << 0 << none << "Общая смена уже открыта";
        QTest::newRow("open shift: a closed shift on the master") << closed << 0 << none << "";
        QTest::newRow("open shift: no shift on the master") << noShift << 0 << none << "";
        // 1 close_shift
        QTest::newRow("close shift: not the master") << noMaster << 1 << none << "Закрывать смену можно только на главном терминале";
        QTest::newRow("close shift: unpaid receipts and orders, two lines")
            << open << 1 << none << "Не оплачены чеки в заказах: 12, 15\nНе закрыты заказы: 17";
        QTest::newRow("close shift: only an unclosed order")
            << state([](PointState &s) { s.general = QStringLiteral("g3"); }) << 1 << none << "Не закрыты заказы: 30";
        QTest::newRow("close shift: nothing left open")
            << state([](PointState &s) { s.general = QStringLiteral("g2"); }) << 1 << none << "";
        // 2 create_transaction
        QTest::newRow("transaction: fiscal off the master, before the shift is looked at")
            << noMaster << 2 << QVariant(transaction(true, kOpenedAt)) << "Проводить фискальные транзакции можно только на главном терминале";
        QTest::newRow("transaction: not fiscal off the master, no shift")
            << noMaster << 2 << QVariant(transaction(false, kOpenedAt)) << "Общая смена еще не открыта";
        QTest::newRow("transaction: closed shift")
            << closed << 2 << QVariant(transaction(false, kOpenedAt + 1)) << "Общая смена еще не открыта";
        QTest::newRow("transaction: before the opening")
            << open << 2 << QVariant(transaction(true, kOpenedAt - 1)) << "Нельзя провести транзакцию раньше открытия смены";
        QTest::newRow("transaction: 86401 s after the opening")
            << open << 2 << QVariant(transaction(true, kOpenedAt + 86401)) << "Смена превысила 24 часа. Транзакция невозможна.";
        QTest::newRow("transaction: exactly 86400 s after the opening")
            << open << 2 << QVariant(transaction(true, kOpenedAt + 86400)) << "";
        QTest::newRow("transaction: parameters as a map")
            << open << 2 << QVariant(QVariantMap{{"is_fiscal", true}, {"processed_at", kOpenedAt - 5}})
            << "Нельзя провести транзакцию раньше открытия смены";
        // 3 open_personal_shift
        QTest::newRow("personal open: no general shift") << noShift << 3 << none << "Общая смена еще не открыта";
        QTest::newRow("personal open: already open")
            << state([](PointState &s) { s.personal = QStringLiteral("open"); }) << 3 << none << "Личная смена уже открыта";
        QTest::newRow("personal open: the last one closed")
            << state([](PointState &s) { s.personal = QStringLiteral("closed"); }) << 3 << none << "";
        // 4 close_personal_shift
        QTest::newRow("personal close: none held") << open << 4 << none << "Личная смена еще не открыта";
        QTest::newRow("personal close: a closed one")
            << state([](PointState &s) { s.personal = QStringLiteral("closed"); }) << 4 << none << "Личная смена еще не открыта";
        QTest::newRow("personal close: open")
            << state([](PointState &s) { s.personal = QStringLiteral("open"); }) << 4 << none << "";
        // 5 remove_order
        QTest::newRow("remove: shift closed") << closed << 5 << QVariant("oItems") << "Смена закрыта";
        QTest::newRow("remove: the empty uuid") << open << 5 << QVariant("") << "Невалидный заказ";
        QTest::newRow("remove: the current order is read anew, not taken")
            << current("oItems") << 5 << none << "Невалидный заказ";
        QTest::newRow("remove: paid") << open << 5 << QVariant("oPaid") << "Заказ оплачен";
        QTest::newRow("remove: items on a full receipt") << open << 5 << QVariant("oItems") << "Сначала удалите позиции из заказа";
        QTest::newRow("remove: a paid full receipt") << open << 5 << QVariant("oFullPaid") << "Заказ частично оплачен";
        QTest::newRow("remove: a printed unpaid pre-payment") << open << 5 << QVariant("oPrinted") << "В заказе чек ожидает подтверждения";
        QTest::newRow("remove: the first blocking receipt decides")
            << open << 5 << QVariant("oPrintedThenPaid") << "В заказе чек ожидает подтверждения";
        QTest::newRow("remove: a paid advance does not refuse") << open << 5 << QVariant("oAdvancePaid") << "";
        QTest::newRow("remove: a deleted paid receipt does not count") << open << 5 << QVariant("oDeletedFull") << "";
        // 6 edit_order
        QTest::newRow("edit: shift closed") << closed << 6 << QVariant("oAdvancePaid") << "Смена закрыта";
        QTest::newRow("edit: the current order paid") << current("oPaid") << 6 << none << "Заказ оплачен";
        QTest::newRow("edit: a paid full receipt") << open << 6 << QVariant("oFullPaid") << "Заказ частично оплачен";
        QTest::newRow("edit: a printed unpaid receipt") << current("oPrinted") << 6 << QVariant("oPrinted") << "В заказе чек ожидает подтверждения";
        QTest::newRow("edit: items do not matter") << current("oItems") << 6 << none << "";
        QTest::newRow("edit: an unknown order passes") << open << 6 << QVariant("no-such-order") << "";
        QTest::newRow("edit: no current order passes") << open << 6 << none << "";
        // 7 printed_predcheck
        QTest::newRow("predcheck: printed on the current order") << current("oPredcheck") << 7 << none << "Предчек распечатан";
        QTest::newRow("predcheck: printed on another order") << open << 7 << QVariant("oPredcheck") << "Предчек распечатан";
        QTest::newRow("predcheck: not printed") << current("oPredcheck") << 7 << QVariant("oItems") << "";
        // 8 edit_after_correction
        QTest::newRow("correction: an unpaid receipt waits") << open << 8 << QVariant("oCorrection") << "В заказе чек ожидает коррекции";
        QTest::newRow("correction: the current order") << current("oCorrection") << 8 << none << "В заказе чек ожидает коррекции";
        QTest::newRow("correction: a paid one does not count") << open << 8 << QVariant("oCorrectedPaid") << "";
        // 9 create_order
        QTest::newRow("create order: shift closed") << closed << 9 << none << "Смена закрыта";
        QTest::newRow("create order: no shift held") << noShift << 9 << none << "Общая смена еще не открыта";
        QTest::newRow("create order: open") << open << 9 << none << "";
        // 10 pay_order
        QTest::newRow("pay: no receipts at all") << payMode("payNothing", "strict") << 10 << none << "Заказ уже оплачен!";
        QTest::newRow("pay: all paid, blocked goods on them") << payMode("payAllPaid", "basic") << 10 << none << "Заказ уже оплачен!";
        QTest::newRow("pay: distinct reasons once each")
            << payMode("payMarked", "basic") << 10 << none
            << "Маркировка не прошла проверку: есть товары ожидающие проверку, есть заблокированные товары";
        QTest::newRow("pay: mode none ignores the statuses") << payMode("payMarked", "none") << 10 << none << "";
        QTest::newRow("pay: an item on a paid receipt is not judged") << payMode("payPaidBlocked", "basic") << 10 << none << "";
        QTest::newRow("pay: strict passes every check passed") << payMode("payPaidBlocked", "strict") << 10 << none << "";
        QTest::newRow("pay: tspiot blocked on a pre-payment")
            << payMode("payTspiot", "strict") << 10 << none << "Маркировка не прошла проверку: есть заблокированные товары";
        // 11 client uniqueness
        QTest::newRow("client: same name and birth date")
            << open << 11 << QVariant(client({{"firstName", "Ivan"}, {"lastName", "Petrov"}, {"bornDate", "1990-01-01"}}))
            << "Данный клиент зарегистрирован.\n";
        QTest::newRow("client: the name differs in case")
            << open << 11 << QVariant(client({{"firstName", "ivan"}, {"lastName", "Petrov"}, {"bornDate", "1990-01-01"}})) << "";
        QTest::newRow("client: phone taken")
            << open << 11 << QVariant(client({{"firstName", "New"}, {"phone", "+79001112233"}})) << "Данный номер телефона занят.\n";
        QTest::newRow("client: e-mail taken in another case")
            << open << 11 << QVariant(client({{"firstName", "New"}, {"email", "ivan.petrov@MAIL.example"}})) << "Данный email занят.\n";
        QTest::newRow("client: card taken")
            << open << 11 << QVariant(client({{"firstName", "New"}, {"cardNumber", "CARD-1"}})) << "Данный номер карты занят.\n";
        QTest::newRow("client: every conflict of the first client, in order")
            << open << 11
            << QVariant(client({{"firstName", "Ivan"}, {"lastName", "Petrov"}, {"bornDate", "1990-01-01"},
                                {"phone", "+79001112233"}, {"email", "IVAN.PETROV@mail.example"}, {"cardNumber", "CARD-1"}}))
            << "Данный клиент зарегистрирован.\nДанный номер телефона занят.\nДанный email занят.\nДанный номер карты занят.\n";
        QTest::newRow("client: saving itself under its own uuid")
            << open << 11
            << QVariant(client({{"uuid", "c1"}, {"firstName", "Ivan"}, {"lastName", "Petrov"}, {"bornDate", "1990-01-01"},
                                {"phone", "+79001112233"}, {"email", "Ivan.Petrov@Mail.example"}, {"cardNumber", "CARD-1"}}))
            << "";
        QTest::newRow("client: no phone, while stored clients have none")
            << open << 11 << QVariant(client({{"firstName", "New"}, {"lastName", "Person"}})) << "";
        QTest::newRow("client: no name and no birth date, while a stored client has none")
            << open << 11 << QVariant(client({{"phone", "+79000000001"}})) << "";
        QTest::newRow("client: a deleted client holds nothing")
            << open << 11 << QVariant(client({{"phone", "+79009990000"}})) << "";
        QTest::newRow("client: given as a map")
            << open << 11 << QVariant(QVariantMap{{"cardNumber", "CARD-1"}}) << "Данный номер карты занят.\n";
        // 12 undo_discount_receipt
        QTest::newRow("undo receipt discount: none on the receipt") << current("oNoDiscount") << 12 << none << "Скидка отсутствует";
        QTest::newRow("undo receipt discount: a percent is set") << current("oDiscount") << 12 << none << "";
        QTest::newRow("undo receipt discount: no full receipt") << current("oAdvancePaid") << 12 << none << "";
        QTest::newRow("undo receipt discount: a sum left one full receipt a share of 0")
            << current("oSumShareZero") << 12 << none << "";
        QTest::newRow("undo receipt discount: the ready discount named by a receipt of share 0")
            << current("oReadyShareZero") << 12 << none << "";
        QTest::newRow("undo receipt discount: the sum lies on the advance receipt")
            << current("oSumOnAdvance") << 12 << none << "";
        QTest::newRow("undo receipt discount: only a paid receipt keeps one")
            << current("oPaidKeeps") << 12 << none << "Скидка отсутствует";
        // 13 undo_discount_item
        QTest::newRow("undo item discount: no such item") << open << 13 << QVariant("no-such-item") << "Невалидная позиция";
        QTest::newRow("undo item discount: none on the item") << open << 13 << QVariant("iPlain") << "Скидка отсутствует";
        QTest::newRow("undo item discount: discounted") << open << 13 << QVariant("iDisc") << "";
        // At a price of 0 the discount gives nothing, but a later price would bring it back.
        QTest::newRow("undo item discount: a percent recorded at amount 0")
            << open << 13 << QVariant("iZeroPercent") << "";
        QTest::newRow("undo item discount: a discount row recorded at amount 0")
            << open << 13 << QVariant("iZeroRow") << "";
        // 14 need_deleted_reason_for_receipt_item
        QTest::newRow("reason: one of two units in work")
            << open << 14 << QVariant(removal({"d1", "d2"}, 2)) << "Позиция в работе, нужно указать причину";
        QTest::newRow("reason: two units not in work") << open << 14 << QVariant(removal({"d1", "d3"}, 2)) << "";
        QTest::newRow("reason: an item in work between two that are not")
            << open << 14 << QVariant(removal({"d2", "d3", "d1"}, 2)) << "";
        QTest::newRow("reason: no items") << open << 14 << QVariant(removal({}, 1)) << "Позиция в работе, нужно указать причину";
        QTest::newRow("reason: half a unit truncates to none left") << open << 14 << QVariant(removal({"dHalf"}, 1)) << "";
        QTest::newRow("reason: a count beyond int is not wrapped to a small one")
            << open << 14 << QVariant(removal({"d1"}, (qint64(1) << 32) + 1)) << "Позиция в работе, нужно указать причину";
        QTest::newRow("reason: a quantity beyond int is not wrapped to a negative rest")
            << open << 14 << QVariant(removal({"dHuge"}, 1)) << "Позиция в работе, нужно указать причину";
        // 15 apply_ready_discount
        QTest::newRow("ready discount: no schedule") << open << 15 << QVariant(QJsonObject()) << "";
        QTest::newRow("ready discount: a window around now") << open << 15 << QVariant(todayWindow(-1, 1)) << "";
        QTest::newRow("ready discount: today's window is later")
            << open << 15 << QVariant(todayWindow(2, 3)) << "Срок действия скидки истек";
        // unknown ids
        QTest::newRow("id 16") << open << 16 << none << "Неизвестное действие";
        QTest::newRow("id -1") << open << -1 << none << "Неизвестное действие";
    }
    void rules()
    {
        QFETCH(PointState, state);
        QFETCH(int, action);
        QFETCH(QVariant, params);
        QFETCH(QString, refusal);
        m_point->apply(state);
        LogCapture log;
        const AccessResult result = m_point->service.check(action, params);
        QCOMPARE(normalisedRefusal(result.message), normalisedRefusal(refusal));
        QCOMPARE(result.allowed, refusal.isEmpty());
        if (action < 0 || action > 15) {
            QCOMPARE(log.messages(QStringLiteral("[BUSINESSACCESS]")),
                     QStringList{QStringLiteral("[BUSINESSACCESS] op=check status=unknown action=%1").arg(action)});
            QCOMPARE(log.lines().at(0).level, 3);
        }
    }

    // Flows ask on their worker thread, where the queries run inline.
    void rulesRunOnAFlowWorker()
    {
        m_point->apply(state());
        const AccessResult result = onWorker([this] { return m_point->service.check(1, QVariant()); });
        QCOMPARE(result.message, QStringLiteral("Не оплачены чеки в заказах: 12, 15\nНе закрыты заказы: 17"));
        const AccessResult removal = onWorker([this] { return m_point->service.check(5, QVariant("oItems")); });
        QCOMPARE(removal.message, QStringLiteral("Сначала удалите позиции из заказа"));
    }

    // The slots run a rule by key with no parameter.
    void slotsByKey_data()
    {
        QTest::addColumn<PointState>("state");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("open_shift allowed on the master without a shift")
            << state([](PointState &s) { s.general.clear(); }) << "open_shift" << "";
        QTest::newRow("an unknown key is refused, not run as open_shift")
            << state([](PointState &s) { s.general.clear(); }) << "open shift" << "Неизвестное действие";
        QTest::newRow("id 11 has no key") << state() << "client_unique" << "Неизвестное действие";
        QTest::newRow("remove_order without a parameter") << state() << "remove_order" << "Невалидный заказ";
        QTest::newRow("edit_order judges the current order")
            << state([](PointState &s) { s.current = QStringLiteral("oPaid"); }) << "edit_order" << "Заказ оплачен";
        QTest::newRow("pay_order judges the current order")
            << state([](PointState &s) { s.current = QStringLiteral("payAllPaid"); }) << "pay_order" << "Заказ уже оплачен!";
    }
    void slotsByKey()
    {
        QFETCH(PointState, state);
        QFETCH(QString, key);
        QFETCH(QString, refusal);
        m_point->apply(state);
        LogCapture log;
        QCOMPARE(m_point->service.accessTo(key), refusal.isEmpty());

        QJSEngine engine;
        engine.globalObject().setProperty(QStringLiteral("calls"), engine.newArray());
        const QJSValue cb = engine.evaluate(QStringLiteral("(function() { calls.push(Array.prototype.slice.call(arguments)); })"));
        m_point->service.can(key, cb);
        const QVariantList calls = engine.globalObject().property(QStringLiteral("calls")).toVariant().toList();
        QCOMPARE(calls.size(), 1);
        const QVariantList args = calls.at(0).toList();
        QCOMPARE(args.size(), 1);
        if (refusal.isEmpty())
            QCOMPARE(args.at(0), QVariant(false));
        else
            QCOMPARE(args.at(0).toString(), refusal);

        if (refusal == QLatin1String("Неизвестное действие")) {
            const QString line = QStringLiteral("[BUSINESSACCESS] op=check status=unknown action=\"%1\"").arg(key);
            QCOMPARE(log.messages(QStringLiteral("[BUSINESSACCESS]")), QStringList({line, line}));
        }
    }

    void aFailingQueryLeavesCheck()
    {
        m_point->apply(state());
        QVERIFY(m_point->db.exec(QStringLiteral("ALTER TABLE client RENAME TO client_away")));
        bool thrown = false;
        try {
            m_point->service.check(11, QVariant(client({{"phone", "+7"}})));
        } catch (const DBException &) {
            thrown = true;
        }
        QVERIFY(m_point->db.exec(QStringLiteral("ALTER TABLE client_away RENAME TO client")));
        QVERIFY(thrown);
    }
};

// The decision list of the marking checks, over the three modes.
class TestMarkingVerdict : public QObject
{
    Q_OBJECT
private slots:
    void verdict_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("markcode");
        QTest::addColumn<QStringList>("statuses"); // rr, lmchz, oism, tspiot
        QTest::addColumn<QString>("reason");       // empty: allowed

        const QString blocked = QStringLiteral("есть заблокированные товары");
        const QString pending = QStringLiteral("есть товары ожидающие проверку");
        const QString failed = QStringLiteral("есть товары не прошедшие проверку");
        const QString unknown = QStringLiteral("неизвестный статус");
        const auto row = [](const char *name, const char *mode, const char *code, QStringList statuses,
                            const QString &reason) {
            QTest::newRow(name) << QString::fromLatin1(mode) << QString::fromLatin1(code) << statuses << reason;
        };
        // The lines before the modes.
        row("1: no statuses but egais, strict", "strict", "MC", {"", "", "", ""}, "");
        row("2: statuses without a marking code", "strict", "", {"blocked", "error", "cancel", "blocked"}, "");
        row("3: mode none", "none", "MC", {"blocked", "pending", "", "blocked"}, "");
        row("4: rr blocked, basic", "basic", "MC", {"blocked", "success", "success", ""}, blocked);
        row("4: tspiot blocked, strict", "strict", "MC", {"success", "success", "success", "blocked"}, blocked);
        row("4: blocked comes before pending", "basic", "MC", {"blocked", "pending", "", ""}, blocked);
        row("5: rr pending", "strict", "MC", {"pending", "", "", ""}, pending);
        row("5: lmchz pending", "basic", "MC", {"success", "pending", "", ""}, pending);
        row("5: oism pending", "strict", "MC", {"success", "success", "pending", ""}, pending);
        row("5: tspiot pending alone is no pending", "basic", "MC", {"", "", "", "pending"}, "");
        row("8: an unknown mode", "paranoid", "MC", {"success", "success", "success", ""}, unknown);
        // Strict.
        row("s1: cancel/blocked", "strict", "MC", {"cancel", "blocked", "success", ""}, failed);
        row("s1: cancel/error", "strict", "MC", {"cancel", "error", "decision", ""}, failed);
        row("s1: cancel/cancel", "strict", "MC", {"cancel", "cancel", "", ""}, failed);
        row("s2: error/cancel/success", "strict", "MC", {"error", "cancel", "success", ""}, failed);
        row("s3: error/success/success", "strict", "MC", {"error", "success", "success", ""}, "");
        row("s4: success/cancel/success", "strict", "MC", {"success", "cancel", "success", ""}, "");
        row("s5: cancel/success/success", "strict", "MC", {"cancel", "success", "success", ""}, "");
        row("strict: every check passed", "strict", "MC", {"success", "success", "success", ""}, "");
        row("s6: error/success/decision", "strict", "MC", {"error", "success", "decision", ""}, blocked);
        row("s7: success/cancel/decision", "strict", "MC", {"success", "cancel", "decision", ""}, blocked);
        row("s8: cancel/success/decision", "strict", "MC", {"cancel", "success", "decision", ""}, blocked);
        row("s9: success/success/decision", "strict", "MC", {"success", "success", "decision", ""}, unknown);
        row("s9: only tspiot set", "strict", "MC", {"", "", "", "success"}, unknown);
        row("s9: lmchz error alone", "strict", "MC", {"", "error", "", ""}, unknown);
        // Basic.
        row("b1: error/cancel/success", "basic", "MC", {"error", "cancel", "success", ""}, failed);
        row("b2: lmchz blocked", "basic", "MC", {"success", "blocked", "success", ""}, failed);
        row("b2: lmchz error", "basic", "MC", {"", "error", "", ""}, failed);
        row("b3: error/success/success", "basic", "MC", {"error", "success", "success", ""}, "");
        row("b3: success/success/decision", "basic", "MC", {"success", "success", "decision", ""}, "");
        row("b3: cancel/cancel", "basic", "MC", {"cancel", "cancel", "", ""}, "");
    }
    void verdict()
    {
        QFETCH(QString, mode);
        QFETCH(QString, markcode);
        QFETCH(QStringList, statuses);
        QFETCH(QString, reason);
        ReceiptItem item;
        item.markcode = markcode;
        item.rr_status = statuses.at(0);
        item.lmchz_status = statuses.at(1);
        item.oism_status = statuses.at(2);
        item.tspiot_status = statuses.at(3);
        item.egais_status = QStringLiteral("blocked");
        const BusinessAccessService::MarkingVerdict verdict = BusinessAccessService::markingVerdict(item, mode);
        QCOMPARE(verdict.reason, reason);
        QCOMPARE(verdict.allowed, reason.isEmpty());
    }
};

VX4_REGISTER_TEST(TestBusinessRules)
VX4_REGISTER_TEST(TestMarkingVerdict)
#include "tst_businessaccessservice.moc"
