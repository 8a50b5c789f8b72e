#include "iflow.h"

#include "appcore/appenv.h"
#include "entities/order.h"

IFlow::IFlow(AppEnv *env, AppServices services, QJsonObject args, QString name)
    : m_env(env),
      m_args(std::move(args)),
      m_name(std::move(name)),
      m_userAccess(services.userAccessService),
      m_businessAccess(services.businessAccessService),
      m_kkt(services.kktService),
      m_print(services.printService),
      m_acquiring(services.acquiringService),
      m_scan(services.scanService),
      m_mathCore(services.mathCoreService),
      m_logic(services.logicService),
      m_docsInBoxEgais(services.docsInBoxEgaisService),
      m_docsInBoxMarking(services.docsInBoxMarkingService)
{
}

IFlow::~IFlow() = default;

QFuture<QList<QJSValue>> IFlow::runInFrame(FlowSite site, const char *tag, FlowFrame::Body body,
                                           FlowFrame::Lock lock) const
{
    return FlowFrame::run(m_env, std::move(site), tag, std::move(body), lock);
}

void IFlow::refreshSelectedOrder(FlowFrame &frame, const Order &order) const
{
    AppEnv *env = m_env;
    frame.afterCommit([env, order] {
        // Judged after the commit: the current order may have moved on
        // while the flow ran.
        if (env->selectedOrder.get().uuid == order.uuid)
            env->selectedOrder.set(order);
    });
}
