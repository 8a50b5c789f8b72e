#include "clearorderflow.h"

#include "constants/receiptconstants.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "flows/boundinsert.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "services/businessaccess/businessaccessservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>

VX_REGISTER_FLOW("clear_order", ClearOrderFlow)

namespace {
constexpr int kClearOrderEditAction = 6;

QString clearOrderTr(const char *text)
{
    return QCoreApplication::translate("ClearOrderFlow", text);
}

// The receipt types whose content an order clearing takes away.
QList<QString> clearOrderReceiptTypes()
{
    return {ReceiptType::FULL, ReceiptType::ADVANCE, ReceiptType::PRE_PAYMENT};
}
}

ClearOrderFlow::ClearOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("clear_order_flow"))
{
}

QFuture<QList<QJSValue>> ClearOrderFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][CLEARORDER]", [this](FlowFrame &frame) {
        const QString uuid = m_args.uuid(QStringLiteral("uuid"));
        const QString reasonUuid = m_args.uuid(QStringLiteral("reason_uuid"));
        // The order being cleared is judged, not whichever order is current.
        // An empty uuid names no order: the rule then judges the current one,
        // and the loaders below find nothing to clear.
        const QString refused = clearOrderTr("Невозможно очистить заказ");
        frame.refuseAs(refused);
        const AccessResult access = m_businessAccess->check(kClearOrderEditAction, uuid);
        if (!access.allowed)
            throw TextException(refused, access.message);

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QList<QString> types = clearOrderReceiptTypes();
        const QList<Receipt> receipts = m_logic->order(uuid).receipts(types).result();
        const QList<ReceiptItem> items = m_logic->order(uuid).items(types).result();
        const QList<Keg> kegRows = m_logic->order(uuid).kegs().result();
        QList<KegAction> actions = m_logic->order(uuid).kegActions().result();

        QList<Receipt> receiptsToSave;
        for (Receipt receipt : receipts) {
            receipt.set_discount_amount(0);
            receipt.set_updated_at(now);
            receipt.set_deleted_at(now);
            receiptsToSave.append(receipt);
        }

        QList<ReceiptItem> itemsToSave;
        for (ReceiptItem item : items) {
            item.set_deleted_at(now);
            item.set_warehouse_writeoff_reason_uuid(reasonUuid);
            if (item.in_work)
                item.set_in_work(false);
            if (!item.discount_parent_receipt_item_uuid.isEmpty())
                item.set_discount_parent_receipt_item_uuid(QString());
            itemsToSave.append(item);
        }

        // The loader lists a keg once per action: keep one copy of each, so
        // a keg poured twice gets both volumes back and is written once.
        QList<Keg> kegs;
        QHash<QString, qsizetype> kegIndex;
        for (const Keg &keg : kegRows) {
            if (!kegIndex.contains(keg.uuid)) {
                kegIndex.insert(keg.uuid, kegs.size());
                kegs.append(keg);
            }
        }
        for (KegAction &action : actions) {
            const auto found = kegIndex.constFind(action.keg_uuid);
            if (found != kegIndex.cend()) {
                Keg &keg = kegs[*found];
                keg.set_used_quantity(keg.used_quantity - action.quantity);
                keg.set_updated_at(now);
            }
            action.set_updated_at(now);
            action.set_deleted_at(now);
        }

        if (!actions.isEmpty()) {
            if (!kegs.isEmpty()) {
                BoundInsert::insert(frame, kegs);
                frame.journal(kegs);
            }
            BoundInsert::insert(frame, actions);
            frame.journal(actions);
        }
        if (!itemsToSave.isEmpty()) {
            BoundInsert::insert(frame, itemsToSave);
            frame.journal(itemsToSave);
        }
        if (!receiptsToSave.isEmpty()) {
            BoundInsert::insert(frame, receiptsToSave);
            frame.journal(receiptsToSave);
        }
        frame.changed({Keg::TABLE_NAME, KegAction::TABLE_NAME, ReceiptItem::TABLE_NAME,
                       Receipt::TABLE_NAME});
        return QList<QJSValue>();
    });
}
