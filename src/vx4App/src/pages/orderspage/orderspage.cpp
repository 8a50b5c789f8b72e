#include "orderspage.h"

#include "appcore/appenv.h"
#include "shared/imageurl.h"

OrdersPage::OrdersPage(AppEnv *env, QObject *parent)
    : IPage(env, parent),
      m_ordersModel(env),
      m_preparingOrdersModel(&m_ordersModel),
      m_readyOrdersModel(&m_ordersModel)
{
    m_preparingOrdersModel.filterByPreparingOrders();
    m_readyOrdersModel.filterByReadyOrders();
    connect(&env->commonConfig, &PrivateEnvVariable::changed, this, &OrdersPage::infoChanged);
    // The query depends on the unpaid-orders switch; the model takes
    // requests only on its own thread, which this context guarantees.
    connect(&env->terminalConfig, &PrivateEnvVariable::changed, this, [this] {
        m_ordersModel.update();
        emit infoChanged();
    });
}

QString OrdersPage::logo() const
{
    return safeImageUrl(env->commonConfig.get().logo);
}

bool OrdersPage::isShowOrdersReadyProgress() const
{
    return env->terminalConfig.get().is_show_progress;
}

void OrdersPage::enabled()
{
    m_ordersModel.setActive(true);
    m_promoImagesModel.setActive(true);
}

void OrdersPage::disabled()
{
    m_ordersModel.setActive(false);
    m_promoImagesModel.setActive(false);
}
