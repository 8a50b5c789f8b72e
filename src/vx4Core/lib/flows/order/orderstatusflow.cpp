#include "orderstatusflow.h"

#include "appcore/appenv.h"
#include "entities/order.h"
#include "flows/boundinsert.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>

VX_REGISTER_FLOW("order_status", OrderStatusFlow)

namespace {
QString orderStatusTr(const char *text)
{
    return QCoreApplication::translate("OrderStatusFlow", text);
}
}

OrderStatusFlow::OrderStatusFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("order_status_flow")),
      m_status(m_args.text(QStringLiteral("status")))
{
}

QFuture<QList<QJSValue>> OrderStatusFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][ORDERSTATUS]", [this](FlowFrame &frame) {
        if (m_status.isEmpty())
            throw TextException(orderStatusTr("Невозможно изменить заказ"),
                                orderStatusTr("Статус не указан"));
        QString uuid = m_args.uuid(QStringLiteral("order_uuid"));
        if (uuid.isEmpty())
            uuid = m_env->selectedOrder.get().uuid;
        Order order = m_logic->order(uuid).order().result();
        if (order.uuid.isEmpty())
            throw TextException(orderStatusTr("Заказ не найден!"), QString());

        order.set_status(m_status);
        order.set_updated_at(QDateTime::currentSecsSinceEpoch());
        BoundInsert::insert(frame, order);
        frame.journal(order);
        frame.changed(Order::TABLE_NAME);

        refreshSelectedOrder(frame, order);
        return QList<QJSValue>();
    });
}
