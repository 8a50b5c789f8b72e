#include "savewarehouseapiflow.h"

#include "appcore/appenv.h"
#include "entities/sync.h"
#include "flows/flowfactory.h"
#include "shared/exceptions.h"

#include <QDateTime>
#include <QObject>
#include <QUuid>

VX_REGISTER_FLOW("save_warehouse_api_flow", SaveWarehouseApiFlow)

namespace {
const QString kWarehouseInvoice = QStringLiteral("warehouse_invoice");

// With a closing date set, a date before it, or no readable date at all, is
// refused: a document without a date could be posted into a closed period.
void checkWarehouseDate(qint64 closing, const QJsonValue &text, const char *refusal)
{
    if (closing == 0)
        return;
    const std::optional<qint64> moment = SaveWarehouseApiFlow::localMoment(text);
    if (!moment || *moment < closing)
        throw TextException(QObject::tr(refusal), QString());
}
}

SaveWarehouseApiFlow::SaveWarehouseApiFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IFlow(env, std::move(services), std::move(args), QStringLiteral("save_warehouse_api_flow")),
      m_document(m_args.object(QStringLiteral("args"))),
      m_tableName(m_args.text(QStringLiteral("tableName")))
{
}

std::optional<qint64> SaveWarehouseApiFlow::localMoment(const QJsonValue &text)
{
    const QDateTime moment =
        QDateTime::fromString(text.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!moment.isValid())
        return std::nullopt;
    return moment.toSecsSinceEpoch();
}

QFuture<QList<QJSValue>> SaveWarehouseApiFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][SAVEWAREHOUSEAPI]", [this](FlowFrame &frame) {
        const qint64 closing = m_env->commonConfig.get().date_closing_financial_transactions;
        checkWarehouseDate(closing, m_document.value(QStringLiteral("processed_at")),
                           "Дата проведения не может быть раньше разрешенной");
        if (m_tableName == kWarehouseInvoice)
            checkWarehouseDate(closing, m_document.value(QStringLiteral("doc_date")),
                               "Входящая дата не может быть раньше разрешенной");

        QJsonObject body = m_document;
        const qint64 id = body.value(QStringLiteral("id")).toInteger(0);
        body.insert(QStringLiteral("type_operation"),
                    id != 0 ? QStringLiteral("patch") : QStringLiteral("post"));
        body.insert(QStringLiteral("id"), id != 0 ? QJsonValue(id) : QJsonValue(QJsonValue::Null));

        Sync row;
        row.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        row.entity_uuid = m_document.value(QStringLiteral("uuid")).toString();
        if (row.entity_uuid.isEmpty())
            row.entity_uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        row.name = m_tableName;
        row.body = body;
        row.is_sync = false;
        row.updated_by = m_env->currentUser.get().id;
        row.updated_at = QDateTime::currentSecsSinceEpoch();
        frame.journalHttp({row});
        return QList<QJSValue>();
    });
}
