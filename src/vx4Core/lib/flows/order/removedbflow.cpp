#include "removedbflow.h"

#include "appcore/appenv.h"
#include "flows/flowfactory.h"
#include "services/businessaccess/businessaccessservice.h"
#include "services/db/dbservice.h"
#include "services/env/envservice.h"
#include "services/logs/logservice.h"
#include "services/useraccess/useraccessservice.h"
#include "services/vxapi/vxapiservice.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

#include <QCoreApplication>

VX_REGISTER_FLOW("remove_db", RemoveDbFlow)

namespace {
QString removeDbTr(const char *text)
{
    return QCoreApplication::translate("RemoveDbFlow", text);
}

QString serviceName(const IService *service)
{
    return QString::fromLatin1(service->metaObject()->className());
}

// The reason of a failed step: the exception's description, or its message
// when it has none.
QString reasonOf(const AppException &e)
{
    return e.description().isEmpty() ? e.message() : e.description();
}
}

RemoveDbFlow::RemoveDbFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("remove_db_flow")),
      m_services(services)
{
}

QList<IService *> RemoveDbFlow::servicesToRestart() const
{
    QList<IService *> services;
    if (m_services.logService)
        services << m_services.logService;
    if (m_services.dbService)
        services << m_services.dbService;
    if (m_services.envService)
        services << m_services.envService;
    if (m_services.userAccessService)
        services << m_services.userAccessService;
    if (m_services.businessAccessService)
        services << m_services.businessAccessService;
    return services;
}

void RemoveDbFlow::fail(const char *op, const IService *service, const QString &message,
                        const QString &description)
{
    VX_WARNING("[FLOW][REMOVEDB] op=" << op << " service=" << serviceName(service)
                                      << " status=error msg=" << message
                                      << " desc=" << description);
    if (!m_failure)
        m_failure = Failure{message, description};
}

QFuture<QList<QJSValue>> RemoveDbFlow::run()
{
    m_failure.reset();

    const QList<IService *> running = m_services.toList();
    for (IService *service : running) {
        try {
            service->stop();
        } catch (const AppException &e) {
            fail("stop", service, removeDbTr("Не удалось остановить службы"), reasonOf(e));
        }
    }

    m_env->reset();

    // Stopped services no longer write, so the tables can go, and the log
    // with them: its unsent lines belong to this point and must never be
    // pushed after a sign-in to another one. Both or neither: the log is
    // emptied first and committed only once the tables are dropped, and the
    // drop is all or nothing. When either fails, the point's data and its
    // log are all still there, so the removal is refused whole and the
    // server is not told to stop synchronising a terminal that keeps its
    // data.
    bool dropAttempted = false;
    bool dropped = false;
    const auto drop = [&] {
        dropAttempted = true;
        dropped = !m_services.dbService || m_services.dbService->dropSchema();
        return dropped;
    };
    const bool cleared = m_services.logService ? m_services.logService->clearLogs(drop) : drop();
    if (dropAttempted && !dropped) {
        fail("drop", m_services.dbService, removeDbTr("Не удалось удалить данные"),
             removeDbTr("Таблицы базы данных не удалены"));
    } else if (!cleared) {
        fail("clear", m_services.logService, removeDbTr("Не удалось удалить данные"),
             removeDbTr("Журнал программы не очищен"));
    }
    // Nobody waits for the answer: offline the server learns it never,
    // and the local wipe does not depend on it.
    if (dropped && m_services.apiService)
        m_services.apiService->requestSyncOff();

    const QList<IService *> restart = servicesToRestart();
    for (IService *service : restart) {
        try {
            service->run();
        } catch (const AppException &e) {
            const bool database = service == m_services.dbService;
            fail("run", service,
                 database ? removeDbTr("Не удалось создать базу данных заново")
                          : removeDbTr("Не удалось запустить службы"),
                 reasonOf(e));
        }
    }

    if (m_failure)
        return QtFuture::makeReadyFuture(
            QList<QJSValue>{QJSValue(m_failure->message), QJSValue(m_failure->description)});
    return QtFuture::makeReadyFuture(QList<QJSValue>{QJSValue(false)});
}
