#include "promotionreplenishmentcommand.h"

#include "appcore/appenv.h"
#include "constants/receiptconstants.h"
#include "entities/nplusonetoclient.h"
#include "entities/receiptitem.h"
#include "flows/flowargs.h"
#include "flows/flowcommandsfactory.h"
#include "flows/flowresult.h"
#include "logic/logicservice.h"
#include "models/syncmodel.h"
#include "repos/entityrepo.h"
#include "repos/syncrepo.h"
#include "services/mathcore/mathcoreservice.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

#include <QObject>

namespace {
// On this worker the journal rows join the calling flow's transaction, so a
// rollback takes them back with the counters. SyncModel::insert only logs a
// failed write; written here the failure fails the command, which must not
// report counters that no other terminal will ever learn of.
void journalCounters(AppEnv *env, const QList<NPlusOneToClient> &rows)
{
    SyncModel *journal = env ? env->syncModel.get() : nullptr;
    if (!journal || journal->isDisabled())
        return;
    QList<Sync> entries;
    entries.reserve(rows.size());
    for (const NPlusOneToClient &row : rows)
        entries.append(journal->journalRow(row.uuid, row.tableName(), row.toChangedJson()));
    SyncRepo::insert(entries).waitForFinished();
    journal->committed(entries, true);
}
}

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
        MathCoreService *math = m_services.mathCoreService;
        LogicService *logic = m_services.logicService;
        if (!math || !logic)
            throw TextException(QObject::tr("Накопление по акции недоступно"),
                                QStringLiteral("MathCoreService"));

        // Only this receipt's paid items: the order's other paid receipts
        // were counted when they were paid.
        QList<ReceiptItem> items;
        const QList<ReceiptItem> paid =
            logic->order(m_orderUuid).items(ReceiptType::FULL, true).result();
        for (const ReceiptItem &item : paid) {
            if (item.receipt_uuid == m_receiptUuid)
                items.append(item);
        }

        const QList<NPlusOneToClient> rows = math->updateNPlusOneToClient(m_clientUuid, items, sign);
        if (!rows.isEmpty()) {
            // Bound: the client uuid comes from the command's arguments. On
            // this worker the statement runs at once and a failure throws.
            EntityRepo::insert(rows).waitForFinished();
            journalCounters(m_env, rows);
        }
        return {};
    } catch (const AppException &e) {
        VX_WARNING("[FLOW_CMD][PROMOTIONREPLENISHMENT] status=error msg=" << e.message()
                   << " desc=" << e.description());
        return FlowResult::failure(e.message(), e.description()).values();
    }
}
