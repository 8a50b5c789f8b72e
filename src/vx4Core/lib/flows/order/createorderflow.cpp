#include "createorderflow.h"

#include "appcore/appenv.h"
#include "constants/orderconstants.h"
#include "entities/order.h"
#include "flows/boundinsert.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "services/businessaccess/businessaccessservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>

VX_REGISTER_FLOW("create_order", CreateOrderFlow)

namespace {
constexpr int kCreateOrderAction = 9;

QString createOrderTr(const char *text)
{
    return QCoreApplication::translate("CreateOrderFlow", text);
}
}

CreateOrderFlow::CreateOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IChangeOrder(env, services, std::move(args), QStringLiteral("create_order_flow")),
      m_sourceType(m_args.text(QStringLiteral("source_type"), OrderDefault::SELF)),
      m_source(m_args.text(QStringLiteral("source"), OrderDefault::LOCAL))
{
}

QFuture<QList<QJSValue>> CreateOrderFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][CREATEORDER]", [this](FlowFrame &frame) {
        const AccessResult access = m_businessAccess->check(kCreateOrderAction, QVariant());
        if (!access.allowed)
            throw TextException(createOrderTr("Невозможно создать!"), access.message);

        // Taken inside the transaction, which holds the write lock: two
        // terminals' flows on this database cannot draw the same number.
        const QString number = nextOrderNumber();
        const QString shiftUuid = m_env->generalShift.get().uuid;
        const QString status = m_logic->orderStatus(QString()).firstActive().result();
        const QString tableUuid = m_args.uuid(QStringLiteral("tableUuid"));
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const qint64 now = QDateTime::currentSecsSinceEpoch();

        Order order;
        order.set_uuid(uuid);
        order.set_number(number);
        order.set_shift_uuid(shiftUuid);
        order.set_status(status);
        order.set_table_uuid(tableUuid);
        order.set_number_guests(1);
        order.set_source(m_source);
        order.set_source_type(m_sourceType);
        order.set_created_at(now);
        order.set_updated_at(now);
        order.set_created_by(m_env->currentUser.get().id);

        BoundInsert::insert(frame, order);
        frame.journal(order);
        frame.changed(Order::TABLE_NAME);
        AppEnv *env = m_env;
        frame.afterCommit([env, order] { env->selectedOrder.set(order); });
        return QList<QJSValue>();
    });
}
