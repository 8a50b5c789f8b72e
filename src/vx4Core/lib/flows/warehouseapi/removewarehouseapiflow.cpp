#include "removewarehouseapiflow.h"

#include "appcore/appenv.h"
#include "entities/sync.h"
#include "flows/flowfactory.h"
#include "models/syncmodel.h"
#include "shared/asyncsqlquery.h"

#include <QDateTime>
#include <QUuid>

VX_REGISTER_FLOW("remove_warehouse_api_flow", RemoveWarehouseApiFlow)

RemoveWarehouseApiFlow::RemoveWarehouseApiFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IFlow(env, std::move(services), std::move(args), QStringLiteral("remove_warehouse_api_flow")),
      m_id(m_args.integer64(QStringLiteral("id"))),
      m_uuid(m_args.text(QStringLiteral("uuid"))),
      m_tableName(m_args.text(QStringLiteral("tableName")))
{
}

QFuture<QList<QJSValue>> RemoveWarehouseApiFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][REMOVEWAREHOUSEAPI]", [this](FlowFrame &frame) {
        if (m_id == 0 && !m_uuid.isEmpty()) {
            // On the flow's own connection and transaction: a job of the
            // journal model's own would wait for this transaction's lock.
            if (!m_env->syncModel->isDisabled())
                AsyncSQLQuery::runQuery(
                    QStringLiteral("DELETE FROM http_sync WHERE entity_uuid = ?"),
                    {{QString(), m_uuid}});
            return QList<QJSValue>();
        }

        Sync row;
        row.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        row.entity_uuid = m_uuid;
        row.name = m_tableName;
        row.body = QJsonObject{
            {QStringLiteral("type_operation"), QStringLiteral("delete")},
            {QStringLiteral("id"), m_id},
            {QStringLiteral("deleted_at"),
             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        };
        row.is_sync = false;
        row.updated_by = m_env->currentUser.get().id;
        row.updated_at = QDateTime::currentSecsSinceEpoch();
        frame.journalHttp({row});
        return QList<QJSValue>();
    });
}
