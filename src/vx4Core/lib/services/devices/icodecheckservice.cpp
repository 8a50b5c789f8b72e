#include "icodecheckservice.h"

#include "appcore/appenv.h"
#include "entities/menu.h"
#include "logic/menulogic.h"
#include "shared/markcode/markcodeparts.h"

bool ICodeCheckService::isMarkedPaymentObject(int paymentObjectId) const
{
    if (!env)
        return false;
    if (env->pointConfig.get().is_horeca)
        return false;
    const KktPaymentObject paymentObject = env->kktPaymentObjectModel.getById(paymentObjectId);
    return paymentObject.isValid() && isMarkedSystemCode(paymentObject);
}

bool ICodeCheckService::requiresMarkCode(const Menu &menu, const MarkCodeParts &parts) const
{
    return !parts.hasSerial() && isMarkedPaymentObject(menu.kkt_payment_object_id);
}

QFuture<TruesignGtin> ICodeCheckService::truesignGtin(const Menu &menu) const
{
    if (!env || !env->pointConfig.get().is_horeca)
        return QtFuture::makeReadyFuture(TruesignGtin());
    const KktPaymentObject paymentObject =
        env->kktPaymentObjectModel.getById(menu.kkt_payment_object_id);
    if (paymentObject.isValid() && isMarkedSystemCode(paymentObject))
        return MenuLogic(menu.id).truesignGtin();
    return QtFuture::makeReadyFuture(TruesignGtin());
}
