#include "hardremoveorderflow.h"

#include "appcore/appenv.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/receiptitemstatusat.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "repos/entityrepo.h"
#include "repos/syncrepo.h"
#include "services/businessaccess/businessaccessservice.h"
#include "shared/asyncsqlquery.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QStringList>

VX_REGISTER_FLOW("hard_remove_order", HardRemoveOrderFlow)

namespace {
constexpr int kHardRemoveOrderAction = 5;

QString hardRemoveOrderTr(const char *text)
{
    return QCoreApplication::translate("HardRemoveOrderFlow", text);
}

// What hangs on the order's items besides their own rows: the unsent journal
// rows of their keg draws and preparation times, and the preparation times
// themselves, which would otherwise name items no longer there.
void removeItemSideRows(const QString &orderUuid)
{
    static const QString itemsOfOrder = QStringLiteral(
        "SELECT ri.uuid FROM receipt_item ri JOIN receipt r ON ri.receipt_uuid = r.uuid "
        "WHERE r.order_uuid = :order");
    static const QStringList statements = {
        QStringLiteral("DELETE FROM sync WHERE is_sync = 0 AND name = 'keg_action' AND entity_uuid IN "
                       "(SELECT uuid FROM keg_action WHERE receipt_item_uuid IN (%1))")
            .arg(itemsOfOrder),
        QStringLiteral("DELETE FROM sync WHERE is_sync = 0 AND name = 'receipt_item_status_at' AND "
                       "entity_uuid IN (SELECT uuid FROM receipt_item_status_at "
                       "WHERE receipt_item_uuid IN (%1))")
            .arg(itemsOfOrder),
        QStringLiteral("DELETE FROM receipt_item_status_at WHERE receipt_item_uuid IN (%1)")
            .arg(itemsOfOrder),
    };
    for (const QString &sql : statements)
        AsyncSQLQuery::runQuery(sql, {{QStringLiteral(":order"), orderUuid}});
}
}

HardRemoveOrderFlow::HardRemoveOrderFlow(AppEnv *env, const AppServices &services,
                                         QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("hard_remove_order_flow"))
{
}

QFuture<QList<QJSValue>> HardRemoveOrderFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][HARDREMOVEORDER]", [this](FlowFrame &frame) {
        const QString uuid = m_args.uuid(QStringLiteral("order_uuid"));
        const AccessResult access = m_businessAccess->check(kHardRemoveOrderAction, uuid);
        if (!access.allowed)
            throw TextException(hardRemoveOrderTr("Невозможно удалить заказ!"), access.message);

        const Order order = m_logic->order(uuid).order().result();
        if (order.uuid.isEmpty())
            throw TextException(hardRemoveOrderTr("Заказ не найден!"), QString());

        // The purge finds the journal rows through the order's stored rows,
        // so it goes before them. Both run on this connection, inside the
        // flow's transaction: a failure anywhere puts every row back.
        SyncRepo::deleteOrderWithContentSyncs(order.uuid).waitForFinished();
        removeItemSideRows(order.uuid);
        EntityRepo::deleteOrderWithContent(order.uuid).waitForFinished();

        frame.changed({ReceiptItem::TABLE_NAME, Order::TABLE_NAME,
                       ReceiptItemRecipeChange::TABLE_NAME, Receipt::TABLE_NAME,
                       ReceiptItemStatusAt::TABLE_NAME});
        AppEnv *env = m_env;
        frame.afterCommit([env] { env->selectedOrder.set(Order()); });
        return QList<QJSValue>();
    });
}
