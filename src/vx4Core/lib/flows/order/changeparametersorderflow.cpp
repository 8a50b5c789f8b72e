#include "changeparametersorderflow.h"

#include "appcore/appenv.h"
#include "constants/goodsconstants.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "flows/boundinsert.h"
#include "flows/flowfactory.h"
#include "flows/receiptitem/ichangereceiptitem.h"
#include "logic/logicservice.h"
#include "services/mathcore/mathcoreservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>

VX_REGISTER_FLOW("change_parameters_order_flow", ChangeParametersOrderFlow)

namespace {
QString changeParametersTr(const char *text)
{
    return QCoreApplication::translate("ChangeParametersOrderFlow", text);
}
}

ChangeParametersOrderFlow::ChangeParametersOrderFlow(AppEnv *env, const AppServices &services,
                                                     QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("order_table_flow")),
      m_orderStatus(m_args.text(QStringLiteral("order_status"))),
      m_comment(m_args.text(QStringLiteral("comment"))),
      m_userId(m_args.integer(QStringLiteral("user_id"))),
      m_unpinClient(m_args.boolean(QStringLiteral("un_pin_client"))),
      m_clearComment(m_args.boolean(QStringLiteral("clear_comment")))
{
}

QFuture<QList<QJSValue>> ChangeParametersOrderFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][CHANGEPARAMETERSORDER]", [this](FlowFrame &frame) {
        QString orderUuid = m_args.uuid(QStringLiteral("order_uuid"));
        const QString clientUuid = m_args.uuid(QStringLiteral("client_uuid"));
        const QString tableUuid = m_args.uuid(QStringLiteral("table_uuid"));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        if (orderUuid.isEmpty())
            orderUuid = m_env->selectedOrder.get().uuid;

        Order order = m_logic->order(orderUuid).order().result();
        // A row without identity must never be written.
        if (order.uuid.isEmpty())
            throw TextException(changeParametersTr("Заказ не найден!"), QString());

        order.set_updated_at(now);
        if (!m_orderStatus.isEmpty())
            order.set_status(m_orderStatus);
        if (!tableUuid.isEmpty())
            order.set_table_uuid(tableUuid);
        if (m_userId != 0)
            order.set_created_by(m_userId);
        if (!m_comment.isEmpty() || m_clearComment)
            order.set_comment(m_comment);
        if (!clientUuid.isEmpty()) {
            order.set_client_uuid(clientUuid);
            if (const std::optional<int> percent = clientPercent(clientUuid))
                applyClientDiscount(frame, *percent, order);
        }
        // The discount already spread over the receipts stays.
        if (m_unpinClient)
            order.set_client_uuid(QStringLiteral(""));

        BoundInsert::insert(frame, order);
        frame.journal(order);
        frame.changed(Order::TABLE_NAME);
        AppEnv *env = m_env;
        frame.afterCommit([env, order] { env->selectedOrder.set(order); });
        return QList<QJSValue>();
    });
}

std::optional<int> ChangeParametersOrderFlow::clientPercent(const QString &clientUuid) const
{
    const Client client = m_logic->client(clientUuid).client().result();
    if (client.uuid.isEmpty())
        return std::nullopt;
    const Discount discount = m_logic->discount(client.discount_id).discount().result();
    if (!discount.isValid() || discount.type != DiscountType::CLIENT_SIMPLE)
        return std::nullopt;
    int percent = discount.percent;
    if (discount.is_steps) {
        const DiscountStep step = m_logic->discountStep(discount.id)
                                      .discountStepByAmount(discount.id, client.total_spent)
                                      .result();
        if (step.isValid())
            percent = step.percent;
    }
    // 0 % included: the receipts cannot tell a percent the cashier gave
    // from a previous client's, and the client's own 0 % must end that one.
    return percent;
}

void ChangeParametersOrderFlow::applyClientDiscount(FlowFrame &frame, int percent,
                                                    Order &order) const
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // What was paid keeps its price: only the unpaid receipts and their
    // content take the client's discount.
    const OrderSnapshot content = IChangeReceiptItem::unpaidContent(m_logic, order);
    // The client's percent is now the order's receipt discount: a discount
    // row or sum given before goes, or the next flow would bring it back.
    OrderSnapshot given = content;
    for (Receipt &receipt : given.receipts) {
        receipt.set_discount_id(0);
        receipt.set_discount_base_sum(0);
        receipt.set_discount_base_percent(percent);
        receipt.set_updated_at(now);
    }
    given.order.set_discount_id(0);
    DiscountInfo info;
    info.calcType = DiscountCalcType::PERCENT;
    info.percent = percent;
    info.level = 1;
    const OrderSnapshot calculated =
        IChangeReceiptItem::recalcOpenDiscounts(*m_mathCore, &m_env->discountModel, given, &info);

    // Only rows that differ are written: the same client again writes none.
    const QList<ReceiptItem> items =
        IChangeReceiptItem::mergeChangedReceiptItems(calculated.items, content.items);
    if (!items.isEmpty()) {
        BoundInsert::insert(frame, items);
        frame.journal(items);
    }
    const QList<ReceiptItemRecipeChange> changes =
        IChangeReceiptItem::mergeChangedRecipeChanges(calculated.recipeChanges,
                                                      content.recipeChanges);
    if (!changes.isEmpty()) {
        BoundInsert::insert(frame, changes);
        frame.journal(changes);
    }
    const QList<Receipt> receipts =
        IChangeReceiptItem::mergeChangedReceipts(calculated.receipts, content.receipts);
    if (!receipts.isEmpty()) {
        BoundInsert::insert(frame, receipts);
        frame.journal(receipts);
    }
    order = calculated.order;
    frame.changed({Receipt::TABLE_NAME, ReceiptItem::TABLE_NAME,
                   ReceiptItemRecipeChange::TABLE_NAME});
}
