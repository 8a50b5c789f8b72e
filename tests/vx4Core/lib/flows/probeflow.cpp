#include "probeflow.h"

#include "flows/flowfactory.h"
#include "shared/asyncsqlquery.h"
#include "shared/dbconnectionregistry.h"

#include <stdexcept>

VX_REGISTER_FLOW("probe_flow", ProbeFlow)

ProbeFlow::ProbeFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IFlow(env, std::move(services), std::move(args), QStringLiteral("probe_flow"))
{
}

QFuture<QList<QJSValue>> ProbeFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][PROBE]", [this](FlowFrame &frame) {
        const QString uuid = m_args.uuid(QStringLiteral("uuid"));
        AsyncSQLQuery::runQuery(
            QStringLiteral("INSERT INTO item (uuid, name, on_gui, conn) VALUES (:u, :n, :g, :c)"),
            {{QStringLiteral(":u"), uuid},
             {QStringLiteral(":n"), m_args.text(QStringLiteral("name"))},
             {QStringLiteral(":g"), AsyncSQLQuery::isGuiThread()},
             {QStringLiteral(":c"), DbConnectionRegistry::instance()->database().connectionName()}});
        frame.changed(QStringLiteral("item"));
        if (m_args.boolean(QStringLiteral("crash")))
            throw std::runtime_error("not an AppException");
        if (m_args.boolean(QStringLiteral("fail")))
            throw TextException(m_args.text(QStringLiteral("message")),
                                m_args.text(QStringLiteral("description")));
        return QList<QJSValue>{QJSValue(false)};
    });
}

QString ProbeFlow::itemTable()
{
    return QStringLiteral("CREATE TABLE item (uuid TEXT, name TEXT, on_gui BOOLEAN, conn TEXT)");
}
