#include "selectorderflow.h"

#include "appcore/appenv.h"
#include "entities/order.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

#include <QCoreApplication>

VX_REGISTER_FLOW("select_order", SelectOrderFlow)

namespace {
QString selectOrderTr(const char *text)
{
    return QCoreApplication::translate("SelectOrderFlow", text);
}

QList<QJSValue> selectOrderFailure(const AppException &e, const FlowSite &site)
{
    logging::LineBuilder line;
    line << "[FLOW][SELECTORDER] status=error msg=" << e.message() << " desc=" << e.description();
    logMessage(line.text(), site.file, site.function.constData(), site.line, site.level);
    return {QJSValue(e.message()), QJSValue(e.description())};
}
}

SelectOrderFlow::SelectOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("select_order_flow"))
{
}

QFuture<QList<QJSValue>> SelectOrderFlow::run()
{
    const FlowSite site = VX_FLOW_SITE(3, 2);
    QString uuid;
    try {
        uuid = m_args.uuid(QStringLiteral("uuid"));
    } catch (const AppException &e) {
        return QtFuture::makeReadyFuture(selectOrderFailure(e, site));
    }
    if (uuid.isEmpty())
        return QtFuture::makeReadyFuture(QList<QJSValue>{QJSValue(selectOrderTr("Заказ не найден"))});

    AppEnv *env = m_env;
    // The continuation runs on the GUI thread, which owns the variable.
    return m_logic->order(uuid)
        .order()
        .then(QCoreApplication::instance(),
              [env](const Order &order) {
                  if (order.uuid.isEmpty())
                      return QList<QJSValue>{QJSValue(selectOrderTr("Заказ не найден"))};
                  env->selectedOrder.set(order);
                  return QList<QJSValue>();
              })
        .onFailed(QCoreApplication::instance(),
                  [site](const AppException &e) { return selectOrderFailure(e, site); });
}
