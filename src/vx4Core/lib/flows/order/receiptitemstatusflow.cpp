#include "receiptitemstatusflow.h"

#include "appcore/appenv.h"
#include "constants/receiptitemconstants.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemstatusat.h"
#include "flows/boundinsert.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>

VX_REGISTER_FLOW("receipt_item_status", ReceiptItemStatusFlow)

namespace {
QString receiptItemStatusTr(const char *text)
{
    return QCoreApplication::translate("ReceiptItemStatusFlow", text);
}
}

ReceiptItemStatusFlow::ReceiptItemStatusFlow(AppEnv *env, const AppServices &services,
                                             QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("receipt_item_status_flow"))
{
}

QFuture<QList<QJSValue>> ReceiptItemStatusFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][RECEIPTITEMSTATUS]", [this](FlowFrame &frame) {
        const QString uuid = m_args.uuid(QStringLiteral("uuid"));
        ReceiptItem item = m_logic->receiptItem(uuid).item().result();
        if (item.uuid.isEmpty() || item.deleted_at != 0)
            throw TextException(receiptItemStatusTr("Невозможно изменить заказ"),
                                receiptItemStatusTr("Позиция не найдена"));

        const bool toPreparing = item.status == ReceiptItemStatus::PENDING;
        const bool toReady = item.status == ReceiptItemStatus::PREPARING;
        if (!toPreparing && !toReady)
            return QList<QJSValue>(); // ready already, or a state of another program

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The time row shares the item's uuid.
        ReceiptItemStatusAt times = m_logic->receiptItemStatusAt(item.uuid).itemStatusAt().result();
        if (times.uuid.isEmpty()) {
            times = ReceiptItemStatusAt();
            times.set_uuid(item.uuid);
            times.set_receipt_item_uuid(item.uuid);
            times.set_created_at(now);
            times.set_created_by(m_env->currentUser.get().id);
        }
        if (toPreparing) {
            item.set_status(ReceiptItemStatus::PREPARING);
            times.set_preparing_at(now);
        } else {
            item.set_status(ReceiptItemStatus::READY);
            times.set_ready_at(now);
        }
        item.set_updated_at(now);
        times.set_updated_at(now);

        BoundInsert::insert(frame, item);
        frame.journal(item);
        BoundInsert::insert(frame, times);
        frame.journal(times);
        frame.changed({ReceiptItem::TABLE_NAME, ReceiptItemStatusAt::TABLE_NAME});
        return QList<QJSValue>();
    });
}
