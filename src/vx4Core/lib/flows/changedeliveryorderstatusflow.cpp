#include "changedeliveryorderstatusflow.h"

#include "appcore/appenv.h"
#include "entities/order.h"
#include "flows/boundinsert.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPair>

VX_REGISTER_FLOW("change_delivery_order_status_flow", ChangeDeliveryOrderStatusFlow)

namespace {
QString deliveryStatusTr(const char *text)
{
    return QCoreApplication::translate("ChangeDeliveryOrderStatusFlow", text);
}

// Each status and the one after it; the delivery service and the other
// terminals store the same texts.
const QList<QPair<QString, QString>> &deliveryStatusChain()
{
    static const QList<QPair<QString, QString>> chain = {
        {QStringLiteral("created"), QStringLiteral("production")},
        {QStringLiteral("production"), QStringLiteral("preparation")},
        {QStringLiteral("preparation"), QStringLiteral("produced")},
        {QStringLiteral("produced"), QStringLiteral("to_client")},
        {QStringLiteral("to_client"), QStringLiteral("given")},
    };
    return chain;
}
}

ChangeDeliveryOrderStatusFlow::ChangeDeliveryOrderStatusFlow(AppEnv *env,
                                                             const AppServices &services,
                                                             QJsonObject args)
    : IFlow(env, services, std::move(args), QString()),
      m_cancelOrder(m_args.boolean(QStringLiteral("cancel_order")))
{
}

QString ChangeDeliveryOrderStatusFlow::nextStatus(const QString &status, bool cancel)
{
    if (cancel)
        return QStringLiteral("closed");
    for (const auto &[from, to] : deliveryStatusChain()) {
        if (status == from)
            return to;
    }
    return status;
}

QFuture<QList<QJSValue>> ChangeDeliveryOrderStatusFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][CHANGEDELIVERYORDERSTATUS]", [this](FlowFrame &frame) {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QString uuid = m_args.uuid(QStringLiteral("order_uuid"));
        if (uuid.isEmpty())
            uuid = m_env->selectedOrder.get().uuid;
        Order order = m_logic->order(uuid).order().result();
        if (order.uuid.isEmpty())
            throw TextException(deliveryStatusTr("Заказ не найден!"), QString());

        order.set_updated_at(now);
        const QString next = nextStatus(order.status, m_cancelOrder);
        if (next != order.status || m_cancelOrder)
            order.set_status(next);
        BoundInsert::insert(frame, order);
        frame.journal(order);
        frame.changed(Order::TABLE_NAME);
        refreshSelectedOrder(frame, order);
        return QList<QJSValue>();
    });
}
