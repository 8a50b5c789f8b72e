#include "removeorderflow.h"

#include "appcore/appenv.h"
#include "entities/order.h"
#include "entities/syncentityv3.h"
#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"
#include "flows/boundinsert.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "services/businessaccess/businessaccessservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>

VX_REGISTER_FLOW("remove_order", RemoveOrderFlow)

namespace {
constexpr int kRemoveOrderAction = 5;

QString removeOrderTr(const char *text)
{
    return QCoreApplication::translate("RemoveOrderFlow", text);
}
}

RemoveOrderFlow::RemoveOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("remove_order_flow"))
{
}

QFuture<QList<QJSValue>> RemoveOrderFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][REMOVEORDER]", [this](FlowFrame &frame) {
        const QString uuid = m_args.uuid(QStringLiteral("uuid"));
        const AccessResult access = m_businessAccess->check(kRemoveOrderAction, uuid);
        if (!access.allowed)
            throw TextException(removeOrderTr("Невозможно удалить заказ!"), access.message);

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        Order order = m_logic->order(uuid).order().result();
        if (order.uuid.isEmpty())
            throw TextException(removeOrderTr("Заказ не найден!"), QString());
        order.set_deleted_at(now);
        order.set_updated_at(now);
        BoundInsert::insert(frame, order);
        frame.journal(order);
        frame.changed(Order::TABLE_NAME);

        TableBooking booking = m_logic->order(order.uuid).tableBooking().result();
        if (!booking.uuid.isEmpty()) {
            // One time text for the booking and all its links.
            const QString stamp = SyncEntityV3::now();
            booking.set_updated_at(stamp);
            booking.set_deleted_at(stamp);
            BoundInsert::insert(frame, booking);
            frame.journal(booking);

            QList<TableBookingToTable> links =
                m_logic->tableBooking(booking.uuid).tableBookingsToTable().result();
            for (TableBookingToTable &link : links) {
                link.set_updated_at(stamp);
                link.set_deleted_at(stamp);
            }
            if (!links.isEmpty()) {
                BoundInsert::insert(frame, links);
                frame.journal(links);
            }
        }

        AppEnv *env = m_env;
        frame.afterCommit([env] { env->selectedOrder.set(Order()); });
        return QList<QJSValue>();
    });
}
