#include "services/businessaccess/businessaccessservice.h"

#include "appcore/appenv.h"
#include "constants/receiptconstants.h"
#include "logic/logicservice.h"
#include "models/weeklyschedule.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

#include <QJsonValue>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {
constexpr qint64 kBusinessShiftSeconds = 86400;

AccessResult businessAllowed()
{
    return {QString(), true};
}

AccessResult businessRefused(const QString &message)
{
    return {message, false};
}

// The value of a query future, waited for on this thread; its failure is
// raised here.
template<typename T>
T businessAwait(QFuture<T> future)
{
    future.waitForFinished(); // rethrows a stored failure
    if (future.isCanceled() || future.resultCount() == 0)
        throw AppException();
    return future.result();
}

const QList<QString> &advanceReceiptTypes()
{
    static const QList<QString> types = {ReceiptType::FULL, ReceiptType::ADVANCE,
                                         ReceiptType::PRE_PAYMENT};
    return types;
}

// A parameter given as a JSON object, a variant map or a JSON value holding
// an object; anything else reads as the empty object.
QJsonObject businessObjectParam(const QVariant &params)
{
    if (params.metaType() == QMetaType::fromType<QJsonObject>())
        return params.toJsonObject();
    if (params.metaType() == QMetaType::fromType<QJsonValue>())
        return params.toJsonValue().toObject();
    if (params.metaType() == QMetaType::fromType<QVariantMap>())
        return QJsonObject::fromVariantMap(params.toMap());
    return QJsonObject();
}

QString businessTextParam(const QVariant &params)
{
    if (params.metaType() == QMetaType::fromType<QJsonValue>())
        return params.toJsonValue().toString();
    return params.canConvert<QString>() ? params.toString() : QString();
}

qint64 businessIntValue(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().toLongLong();
    return value.toVariant().toLongLong();
}

// A number cut toward zero into the int range: a wild value from outside
// saturates rather than wraps; NaN gives `fallback`.
int businessClampedInt(double value, int fallback)
{
    if (std::isnan(value))
        return fallback;
    return int(std::clamp(std::trunc(value), double(INT_MIN), double(INT_MAX)));
}

bool businessBoolValue(const QJsonValue &value)
{
    return value.toVariant().toBool();
}
}

BusinessAccessService::BusinessAccessService(AppEnv *env, LogicService *logic, QObject *parent)
    : IService(parent), m_env(env), m_logic(logic)
{
    m_actionIds.insert(QStringLiteral("open_shift"), 0);
    m_actionIds.insert(QStringLiteral("close_shift"), 1);
    m_actionIds.insert(QStringLiteral("create_transaction"), 2);
    m_actionIds.insert(QStringLiteral("open_personal_shift"), 3);
    m_actionIds.insert(QStringLiteral("close_personal_shift"), 4);
    m_actionIds.insert(QStringLiteral("remove_order"), 5);
    m_actionIds.insert(QStringLiteral("edit_order"), 6);
    m_actionIds.insert(QStringLiteral("printed_predcheck"), 7);
    m_actionIds.insert(QStringLiteral("edit_after_correction"), 8);
    m_actionIds.insert(QStringLiteral("create_order"), 9);
    m_actionIds.insert(QStringLiteral("pay_order"), 10);
    m_actionIds.insert(QStringLiteral("undo_discount_receipt"), 12);
    m_actionIds.insert(QStringLiteral("undo_discount_item"), 13);
    m_actionIds.insert(QStringLiteral("need_deleted_reason_for_receipt_item"), 14);
    m_actionIds.insert(QStringLiteral("apply_ready_discount"), 15);
}

void BusinessAccessService::run() {}

void BusinessAccessService::stop() {}

AccessResult BusinessAccessService::check(int action, const QVariant &params) const
{
    switch (action) {
    case 0:
        return checkOpenShift();
    case 1:
        return checkCloseShift();
    case 2: {
        const QJsonObject args = businessObjectParam(params);
        return checkCreateTransaction(businessBoolValue(args.value(QLatin1String("is_fiscal"))),
                                      businessIntValue(args.value(QLatin1String("processed_at"))));
    }
    case 3:
        return checkOpenPersonalShift();
    case 4:
        return checkClosePersonalShift();
    case 5:
        return checkRemoveOrder(businessTextParam(params));
    case 6:
        return checkEditOrder(businessTextParam(params));
    case 7:
        return checkPrintedPredcheck(businessTextParam(params));
    case 8:
        return checkEditAfterCorrection(businessTextParam(params));
    case 9:
        return checkCreateOrder();
    case 10:
        return checkPayOrder();
    case 11:
        return checkClientUnique(businessObjectParam(params));
    case 12:
        return checkUndoDiscountReceipt();
    case 13:
        return checkUndoDiscountItem(businessTextParam(params));
    case 14: {
        const QJsonObject args = businessObjectParam(params);
        return checkDeletedReason(args.value(QLatin1String("item_uuids")).toArray(),
                                  businessClampedInt(
                                      double(businessIntValue(args.value(QLatin1String("count")))), 0));
    }
    case 15:
        return checkApplyReadyDiscount(businessObjectParam(params));
    default:
        VX_CRITICAL("[BUSINESSACCESS] op=check status=unknown action=" << action);
        return businessRefused(tr("Неизвестное действие"));
    }
}

AccessResult BusinessAccessService::checkKey(const QString &action) const
{
    const auto found = m_actionIds.constFind(action);
    if (found == m_actionIds.cend()) {
        VX_CRITICAL("[BUSINESSACCESS] op=check status=unknown action=" << action);
        return businessRefused(tr("Неизвестное действие"));
    }
    return check(found.value(), QVariant());
}

bool BusinessAccessService::accessTo(QString action)
{
    return checkKey(action).allowed;
}

void BusinessAccessService::can(QString action, QJSValue cb)
{
    const AccessResult result = checkKey(action);
    if (cb.isCallable())
        cb.call({result.allowed ? QJSValue(false) : QJSValue(result.message)});
}

namespace {
// The first receipt that blocks changing an order: a paid full receipt, or
// an unpaid one already printed and waiting for the fiscal register.
QString businessReceiptState(const QList<Receipt> &receipts)
{
    for (const Receipt &receipt : receipts) {
        if (receipt.is_paid && receipt.type == ReceiptType::FULL)
            return BusinessAccessService::tr("Заказ частично оплачен");
        if (!receipt.is_paid && receipt.is_printed)
            return BusinessAccessService::tr("В заказе чек ожидает подтверждения");
    }
    return QString();
}

// The current order for an empty uuid or its own; any other order is read.
Order businessOrderOf(const AppEnv *env, const LogicService *logic, const QString &uuid)
{
    const Order current = env->selectedOrder.get();
    if (uuid.isEmpty() || uuid == current.uuid)
        return current;
    return businessAwait(logic->order(uuid).order());
}
}

AccessResult BusinessAccessService::checkOpenShift() const
{
    if (!m_env->terminalConfig.get().is_master)
        return businessRefused(tr("Открывать смену можно только на главном терминале"));
    if (m_env->generalShift.get().isOpen())
        return businessRefused(tr("Общая смена уже открыта"));
    return businessAllowed();
}

AccessResult BusinessAccessService::checkCloseShift() const
{
    // These two texts are shown as they are, untranslated.
    if (!m_env->terminalConfig.get().is_master)
        return businessRefused(QStringLiteral("Закрывать смену можно только на главном терминале"));
    const ShiftLogic shift = m_logic->shift(QString());
    const QList<QString> unpaidReceipts = businessAwait(shift.numberOrdersWithUnpaidReceipt());
    QList<QString> unpaidOrders = businessAwait(shift.numberUnpaidOrders());
    unpaidOrders.removeIf([&](const QString &number) { return unpaidReceipts.contains(number); });

    QStringList lines;
    if (!unpaidReceipts.isEmpty())
        lines << QStringLiteral("Не оплачены чеки в заказах: %1")
                     .arg(unpaidReceipts.join(QStringLiteral(", ")));
    if (!unpaidOrders.isEmpty())
        lines << QStringLiteral("Не закрыты заказы: %1").arg(unpaidOrders.join(QStringLiteral(", ")));
    if (!lines.isEmpty())
        return businessRefused(lines.join(QLatin1Char('\n')));
    return businessAllowed();
}

AccessResult BusinessAccessService::checkCreateTransaction(bool isFiscal, qint64 processedAt) const
{
    if (isFiscal && !m_env->terminalConfig.get().is_master)
        return businessRefused(
            tr("Проводить фискальные транзакции можно только на главном терминале"));
    const Shift general = m_env->generalShift.get();
    if (!general.isOpen())
        return businessRefused(tr("Общая смена еще не открыта"));
    if (processedAt < general.created_at)
        return businessRefused(tr("Нельзя провести транзакцию раньше открытия смены"));
    if (general.created_at + kBusinessShiftSeconds < processedAt)
        return businessRefused(tr("Смена превысила 24 часа. Транзакция невозможна."));
    return businessAllowed();
}

AccessResult BusinessAccessService::checkOpenPersonalShift() const
{
    if (!m_env->generalShift.get().isOpen())
        return businessRefused(tr("Общая смена еще не открыта"));
    if (m_env->personalShift.get().isOpen())
        return businessRefused(tr("Личная смена уже открыта"));
    return businessAllowed();
}

AccessResult BusinessAccessService::checkClosePersonalShift() const
{
    if (!m_env->personalShift.get().isOpen())
        return businessRefused(tr("Личная смена еще не открыта"));
    return businessAllowed();
}

AccessResult BusinessAccessService::checkRemoveOrder(const QString &orderUuid) const
{
    if (m_env->generalShift.get().closed_at != 0)
        return businessRefused(tr("Смена закрыта"));
    const OrderLogic logic = m_logic->order(orderUuid);
    const Order order = businessAwait(logic.order());
    if (order.uuid.isEmpty())
        return businessRefused(tr("Невалидный заказ"));
    if (order.is_paid)
        return businessRefused(tr("Заказ оплачен"));
    if (!businessAwait(logic.items(ReceiptType::FULL)).isEmpty())
        return businessRefused(tr("Сначала удалите позиции из заказа"));
    const QString state = businessReceiptState(businessAwait(logic.receipts(advanceReceiptTypes())));
    if (!state.isEmpty())
        return businessRefused(state);
    return businessAllowed();
}

AccessResult BusinessAccessService::checkEditOrder(const QString &orderUuid) const
{
    if (m_env->generalShift.get().closed_at != 0)
        return businessRefused(tr("Смена закрыта"));
    const Order order = businessOrderOf(m_env, m_logic, orderUuid);
    if (order.is_paid)
        return businessRefused(tr("Заказ оплачен"));
    const QString state = businessReceiptState(
        businessAwait(m_logic->order(order.uuid).receipts(advanceReceiptTypes())));
    if (!state.isEmpty())
        return businessRefused(state);
    return businessAllowed();
}

AccessResult BusinessAccessService::checkPrintedPredcheck(const QString &orderUuid) const
{
    if (businessOrderOf(m_env, m_logic, orderUuid).is_printed_predcheck)
        return businessRefused(tr("Предчек распечатан"));
    return businessAllowed();
}

AccessResult BusinessAccessService::checkEditAfterCorrection(const QString &orderUuid) const
{
    const Order order = businessOrderOf(m_env, m_logic, orderUuid);
    const QList<Receipt> receipts = businessAwait(m_logic->order(order.uuid).receipts(ReceiptType::FULL));
    for (const Receipt &receipt : receipts) {
        if (receipt.waiting_correction && !receipt.is_paid)
            return businessRefused(tr("В заказе чек ожидает коррекции"));
    }
    return businessAllowed();
}

AccessResult BusinessAccessService::checkCreateOrder() const
{
    const Shift general = m_env->generalShift.get();
    if (general.closed_at != 0)
        return businessRefused(tr("Смена закрыта"));
    if (!general.isOpen())
        return businessRefused(tr("Общая смена еще не открыта"));
    return businessAllowed();
}

AccessResult BusinessAccessService::checkClientUnique(const QJsonObject &client) const
{
    const auto text = [&client](const char *key) {
        return client.value(QLatin1String(key)).toString();
    };
    const QString firstName = text("firstName");
    const QString lastName = text("lastName");
    const QString phone = text("phone");
    const QString email = text("email");
    const QString cardNumber = text("cardNumber");
    const QString bornDate = text("bornDate");
    const QString uuid = text("uuid");
    // A client given without a phone, or without any name and birth date,
    // is not matched on them: empty fields are not a registration.
    const bool testName = !firstName.isEmpty() || !lastName.isEmpty() || !bornDate.isEmpty();
    const bool testPhone = !phone.isEmpty();
    const QString lowerEmail = email.toLower();

    const QList<Client> clients = businessAwait(m_logic->client(QString()).clients());
    for (const Client &stored : clients) {
        if (stored.uuid == uuid)
            continue; // the client being saved
        QString conflicts;
        if (testName && stored.firstname == firstName && stored.lastname == lastName
            && stored.date_birth == bornDate)
            conflicts += tr("Данный клиент зарегистрирован.") + QLatin1Char('\n');
        if (testPhone && stored.phone_number == phone)
            conflicts += tr("Данный номер телефона занят.") + QLatin1Char('\n');
        if (!email.isEmpty() && stored.email.toLower() == lowerEmail)
            conflicts += tr("Данный email занят.") + QLatin1Char('\n');
        if (!cardNumber.isEmpty() && stored.card_number == cardNumber)
            conflicts += tr("Данный номер карты занят.") + QLatin1Char('\n');
        if (!conflicts.isEmpty())
            return businessRefused(conflicts);
    }
    return businessAllowed();
}

AccessResult BusinessAccessService::checkUndoDiscountReceipt() const
{
    const QString orderUuid = m_env->selectedOrder.get().uuid;
    const QList<Receipt> receipts =
        businessAwait(m_logic->order(orderUuid).receipts(advanceReceiptTypes()));
    // A receipt discount is given while any open receipt names it: a sum
    // spread by value may leave a small receipt a share of 0, and one given
    // over items with nothing left to discount is recorded on one receipt
    // only. What the paid receipts keep is nothing to undo.
    for (const Receipt &receipt : receipts) {
        if (!receipt.is_paid && receipt.deleted_at == 0
            && (receipt.discount_id != 0 || receipt.discount_base_percent != 0
                || receipt.discount_base_sum != 0))
            return businessAllowed();
    }
    for (const Receipt &receipt : receipts) {
        if (receipt.type == ReceiptType::FULL && receipt.discount_base_percent == 0
            && receipt.discount_base_sum == 0 && receipt.deleted_at == 0)
            return businessRefused(tr("Скидка отсутствует"));
    }
    return businessAllowed();
}

AccessResult BusinessAccessService::checkUndoDiscountItem(const QString &itemUuid) const
{
    const ReceiptItem item = businessAwait(m_logic->receiptItem(itemUuid).item());
    if (item.uuid.isEmpty())
        return businessRefused(tr("Невалидная позиция"));
    // A discount recorded on the item is there to undo even when it gives
    // nothing at today's price: a later price would bring it back.
    if (item.discount_amount == 0 && item.discount_id == 0 && item.discount_base_percent == 0.0
        && item.discount_base_sum == 0)
        return businessRefused(tr("Скидка отсутствует"));
    return businessAllowed();
}

AccessResult BusinessAccessService::checkDeletedReason(const QJsonArray &itemUuids, int count) const
{
    QStringList uuids;
    for (const QJsonValue &uuid : itemUuids)
        uuids << uuid.toString();
    const QList<ReceiptItem> items =
        businessAwait(m_logic->receiptItem(QString()).listByUuids(uuids));
    // Units taken from items not yet in work need no reason; the count is
    // cut to whole units at every step.
    int remaining = count;
    for (const ReceiptItem &item : items) {
        if (!item.in_work)
            remaining = businessClampedInt(double(remaining) - item.quantity, remaining);
        if (remaining <= 0)
            return businessAllowed();
    }
    return businessRefused(tr("Позиция в работе, нужно указать причину"));
}

AccessResult BusinessAccessService::checkApplyReadyDiscount(const QJsonObject &schedule) const
{
    if (isScheduleActiveNow(weekdayNames(), schedule))
        return businessAllowed();
    return businessRefused(tr("Срок действия скидки истек"));
}

AccessResult BusinessAccessService::checkPayOrder() const
{
    const OrderLogic logic = m_logic->order(m_env->selectedOrder.get().uuid);
    const QList<Receipt> receipts = businessAwait(logic.receipts(advanceReceiptTypes()));
    const QList<ReceiptItem> items = businessAwait(logic.items(advanceReceiptTypes()));
    QString mode = m_env->pointConfig.get().check_markcode_mode;
    if (mode.isEmpty())
        mode = QStringLiteral("basic"); // the point's configuration not loaded yet

    QHash<QString, bool> paid;
    for (const Receipt &receipt : receipts)
        paid.insert(receipt.uuid, receipt.is_paid);

    QStringList reasons;
    bool markingFailed = false;
    for (const ReceiptItem &item : items) {
        const auto receipt = paid.constFind(item.receipt_uuid);
        if (receipt == paid.cend() || receipt.value())
            continue;
        const MarkingVerdict verdict = markingVerdict(item, mode);
        if (!verdict.allowed && !verdict.reason.isEmpty()) {
            if (!reasons.contains(verdict.reason))
                reasons << verdict.reason;
            markingFailed = true;
        }
    }

    for (const Receipt &receipt : receipts) {
        if (receipt.is_paid || receipt.deleted_at != 0)
            continue;
        if (!markingFailed)
            return businessAllowed();
        return businessRefused(tr("Маркировка не прошла проверку: ")
                               + reasons.join(QStringLiteral(", ")));
    }
    return businessRefused(tr("Заказ уже оплачен!"));
}

BusinessAccessService::MarkingVerdict BusinessAccessService::markingVerdict(const ReceiptItem &item,
                                                                            const QString &mode)
{
    const QString &rr = item.rr_status;
    const QString &lmchz = item.lmchz_status;
    const QString &oism = item.oism_status;
    const QString &tspiot = item.tspiot_status;
    const auto allowed = [] { return MarkingVerdict{true, QString()}; };
    const auto refused = [](const QString &reason) { return MarkingVerdict{false, reason}; };
    const auto is = [](const QString &status, const char *text) {
        return status == QLatin1String(text);
    };
    const auto triple = [&](const char *r, const char *l, const char *o) {
        return is(rr, r) && is(lmchz, l) && is(oism, o);
    };

    if (rr.isEmpty() && lmchz.isEmpty() && tspiot.isEmpty() && oism.isEmpty())
        return allowed();
    if (item.markcode.isEmpty())
        return allowed();
    if (mode == QLatin1String("none"))
        return allowed();
    if (is(rr, "blocked") || is(tspiot, "blocked"))
        return refused(tr("есть заблокированные товары"));
    if (is(rr, "pending") || is(lmchz, "pending") || is(oism, "pending"))
        return refused(tr("есть товары ожидающие проверку"));

    if (mode == QLatin1String("strict")) {
        if (is(rr, "cancel") && (is(lmchz, "blocked") || is(lmchz, "error") || is(lmchz, "cancel")))
            return refused(tr("есть товары не прошедшие проверку"));
        if (triple("error", "cancel", "success"))
            return refused(tr("есть товары не прошедшие проверку"));
        // Every check passed: the plainest case of all.
        if (triple("success", "success", "success"))
            return allowed();
        if (triple("error", "success", "success") || triple("success", "cancel", "success")
            || triple("cancel", "success", "success"))
            return allowed();
        if (triple("error", "success", "decision") || triple("success", "cancel", "decision")
            || triple("cancel", "success", "decision"))
            return refused(tr("есть заблокированные товары"));
        return refused(tr("неизвестный статус"));
    }
    if (mode == QLatin1String("basic")) {
        if (triple("error", "cancel", "success"))
            return refused(tr("есть товары не прошедшие проверку"));
        if (is(lmchz, "blocked") || is(lmchz, "error"))
            return refused(tr("есть товары не прошедшие проверку"));
        return allowed();
    }
    return refused(tr("неизвестный статус"));
}
