#include "promotionreplenishmentcommand.h"

#include "flows/flowargs.h"
#include "flows/flowcommandsfactory.h"
#include "flows/flowresult.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

#include <QObject>

VX_REGISTER_FLOW_COMMAND("PromotionReplenishmentCommand", PromotionReplenishmentCommand)

PromotionReplenishmentCommand::PromotionReplenishmentCommand(AppEnv *env, const AppServices &services,
                                                             const QJsonObject &args,
                                                             const QString &flowName,
                                                             const QString &entityUuid)
    : IFlowCommand(env, services, args, flowName, entityUuid)
{
    const FlowArgs read(args);
    m_receiptUuid = read.text(QStringLiteral("receiptUuid"));
    m_orderUuid = read.text(QStringLiteral("orderUuid"));
    m_clientUuid = read.text(QStringLiteral("clientUuid"));
}

QString PromotionReplenishmentCommand::name() const
{
    return QStringLiteral("PromotionReplenishmentCommand");
}

QFuture<QList<QJSValue>> PromotionReplenishmentCommand::templateRun()
{
    return QtFuture::makeReadyFuture().then(QtFuture::Launch::Sync, [this] {
        static const QByteArray function = logging::normaliseFunction(Q_FUNC_INFO);
        CallTracer trace(logging::baseName(__FILE__), function.constData(), __LINE__);
        return replenish(+1);
    });
}

QFuture<QList<QJSValue>> PromotionReplenishmentCommand::templateDown()
{
    return QtFuture::makeReadyFuture().then(QtFuture::Launch::Sync, [this] {
        static const QByteArray function = logging::normaliseFunction(Q_FUNC_INFO);
        CallTracer trace(logging::baseName(__FILE__), function.constData(), __LINE__);
        return replenish(-1);
    });
}

QList<QJSValue> PromotionReplenishmentCommand::replenish(int sign) const
{
    try {
        // The counters are computed by MathCoreService::updateNPlusOneToClient
        // over the receipt's items; until the business rules are part of the
        // core the command refuses instead of reporting progress it did not
        // store.
        Q_UNUSED(sign);
        throw TextException(QObject::tr("Накопление по акции недоступно"),
                            QStringLiteral("MathCoreService"));
    } catch (const AppException &e) {
        VX_WARNING("[FLOW_CMD][PROMOTIONREPLENISHMENT] status=error msg=" << e.message()
                   << " desc=" << e.description());
        return FlowResult::failure(e.message(), e.description()).values();
    }
}
