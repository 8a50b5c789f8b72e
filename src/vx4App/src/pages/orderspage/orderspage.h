#pragma once

#include "pages/ipage.h"
#include "pages/orderspage/models/filterordermodel.h"
#include "pages/orderspage/models/promoimagesmodel.h"
#include "pages/orderspage/models/sqlordersviewmodels.h"

// The controller of the order queue page: the current shift's orders split
// into "in preparation" and "ready", the promo pictures, the point's logo.
// Its models refresh at once only while the page is shown.
class OrdersPage : public IPage
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(FilterOrderModel *preparingOrdersModel READ preparingOrdersModel CONSTANT)
    Q_PROPERTY(FilterOrderModel *readyOrdersModel READ readyOrdersModel CONSTANT)
    Q_PROPERTY(PromoImagesModel *promoImagesModel READ promoImagesModel CONSTANT)
    Q_PROPERTY(QString logo READ logo NOTIFY infoChanged)
    Q_PROPERTY(bool isShowOrdersReadyProgress READ isShowOrdersReadyProgress NOTIFY infoChanged)
public:
    explicit OrdersPage(AppEnv *env, QObject *parent = nullptr);

    FilterOrderModel *preparingOrdersModel() { return &m_preparingOrdersModel; }
    FilterOrderModel *readyOrdersModel() { return &m_readyOrdersModel; }
    PromoImagesModel *promoImagesModel() { return &m_promoImagesModel; }
    SqlOrdersViewModels *ordersModel() { return &m_ordersModel; }
    QString logo() const;
    bool isShowOrdersReadyProgress() const;

public Q_SLOTS:
    void enabled() override;
    void disabled() override;

Q_SIGNALS:
    void infoChanged();

private:
    SqlOrdersViewModels m_ordersModel;
    FilterOrderModel m_preparingOrdersModel;
    FilterOrderModel m_readyOrdersModel;
    PromoImagesModel m_promoImagesModel;
};
