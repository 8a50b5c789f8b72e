#include "authqrflow.h"

#include "appcore/appenv.h"
#include "appcore/configs/waiterconfig.h"
#include "flows/flowfactory.h"
#include "flows/flowresult.h"
#include "repos/envrepo.h"
#include "services/vxapi/ipointservice.h"
#include "services/vxapi/vxapiservice.h"
#include "shared/asyncsqlquery.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

VX_REGISTER_FLOW("auth_qr", AuthQRFlow)

namespace {
const QString kDemoHost = QStringLiteral("demodata");
// The user of the demo data set and of the demo waiter configuration.
constexpr int kDemoUserId = 1;

QString authQrTr(const char *text)
{
    return QCoreApplication::translate("AuthQRFlow", text);
}

// Whether the point database holds data of a real point: a stored domain, or
// a user other than the demo set's own. The demo set must never replace it.
bool hasRealPointData()
{
    if (!ENVRepo::selectENV(QStringLiteral("domain")).isEmpty())
        return true;
    QSqlQuery users = AsyncSQLQuery::runQuery(
        QStringLiteral("SELECT COUNT(*) FROM user_general WHERE NOT (id = :id AND pin = :pin "
                       "AND firstname = :firstname AND lastname = :lastname)"),
        {{QStringLiteral(":id"), kDemoUserId},
         {QStringLiteral(":pin"), QStringLiteral("7391")},
         {QStringLiteral(":firstname"), QStringLiteral("Demo")},
         {QStringLiteral(":lastname"), QStringLiteral("User")}});
    return AsyncSQLQuery::nextRow(users) && users.value(0).toInt() > 0;
}
}

AuthQRFlow::AuthQRFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("auth_qr_flow")),
      m_api(services.apiService)
{
}

QFuture<QList<QJSValue>> AuthQRFlow::run()
{
    const FlowSite site = VX_FLOW_SITE(3);
    return QtConcurrent::run(QThreadPool::globalInstance(), [this, site] {
        bool answered = false;
        const QList<QJSValue> result =
            FlowFrame::execute(m_env, site, "[FLOW][AUTHQR]", [&](FlowFrame &frame) {
                if (m_args.text(QStringLiteral("host_ip")).trimmed() == kDemoHost)
                    return demo(frame);
                return bind(frame, site, answered);
            });
        if (answered || !FlowResult(result).isFailure())
            return result;
        // A failure reaches the waiter as "cannot connect" with its headline.
        return QList<QJSValue>{QJSValue(authQrTr("Не удалось подключиться к серверу.")),
                               result.value(0)};
    });
}

void AuthQRFlow::seedDemoData()
{
    static const QStringList statements = {
        QStringLiteral("INSERT OR REPLACE INTO user_general (id, firstname, lastname, pin, "
                       "role_description, is_active, created_at, updated_at) VALUES (1, 'Demo', "
                       "'User', '7391', 'Официант', 1, 0, 0)"),
        QStringLiteral("INSERT OR REPLACE INTO hall (id, uuid, name, created_at, updated_at) "
                       "VALUES (1, 'demo-hall-uuid-1', 'Основной зал', 0, 0)"),
        QStringLiteral("INSERT OR REPLACE INTO `table` (id, uuid, hall_uuid, name, x, y, width, "
                       "height, shape, max_guests, created_at, updated_at) VALUES (1, "
                       "'demo-table-uuid-1', 'demo-hall-uuid-1', 'Стол 1', 10, 10, 120, 80, "
                       "'rect', 4, 0, 0)"),
        QStringLiteral("INSERT OR REPLACE INTO `table` (id, uuid, hall_uuid, name, x, y, width, "
                       "height, shape, max_guests, created_at, updated_at) VALUES (2, "
                       "'demo-table-uuid-2', 'demo-hall-uuid-1', 'Стол 2', 150, 10, 120, 80, "
                       "'rect', 4, 0, 0)"),
        QStringLiteral("INSERT OR REPLACE INTO menu_category (id, uuid, name, sort_position, "
                       "created_at, updated_at) VALUES (1, 'demo-cat-uuid-1', 'Основное меню', "
                       "'1', 0, 0)"),
        QStringLiteral("INSERT OR REPLACE INTO menu (id, uuid, category_id, name, price, "
                       "is_bulk, is_active, is_free_price, sort_position, created_at, "
                       "updated_at) VALUES (1, 'demo-menu-uuid-1', 1, 'Бургер', 35000, 0, 1, 0, "
                       "1, 0, 0)"),
        QStringLiteral("INSERT OR REPLACE INTO menu (id, uuid, category_id, name, price, "
                       "is_bulk, is_active, is_free_price, sort_position, created_at, "
                       "updated_at) VALUES (2, 'demo-menu-uuid-2', 1, 'Пицца', 45000, 0, 1, 0, "
                       "2, 0, 0)"),
        QStringLiteral("INSERT OR REPLACE INTO menu (id, uuid, category_id, name, price, "
                       "is_bulk, is_active, is_free_price, sort_position, created_at, "
                       "updated_at) VALUES (3, 'demo-menu-uuid-3', 1, 'Кола 0.5л', 15000, 0, 1, "
                       "0, 3, 0, 0)"),
        QStringLiteral("INSERT OR REPLACE INTO payment_type (id, type, name, is_fiscal, "
                       "is_active, icon, created_at, updated_at) VALUES (1, 'cash', "
                       "'Наличные', 1, 1, 'cash', 0, 0)"),
        QStringLiteral("INSERT OR REPLACE INTO payment_type (id, type, name, is_fiscal, "
                       "is_active, icon, created_at, updated_at) VALUES (2, 'cashless', "
                       "'Карта', 1, 1, 'card', 0, 0)"),
        QStringLiteral("INSERT OR REPLACE INTO shift (id, uuid, type, number, user_id, "
                       "is_fiscal, created_by, created_at, updated_at) VALUES (1, "
                       "'demo-shift-uuid-1', 'general', 1, 1, 0, 1, 1, 1)"),
    };
    for (const QString &statement : statements)
        AsyncSQLQuery::runQuery(statement);
}

QList<QJSValue> AuthQRFlow::demo(FlowFrame &frame) const
{
    if (hasRealPointData())
        throw TextException(authQrTr("Демо-режим недоступен"), QString());
    seedDemoData();
    frame.changed({QStringLiteral("shift"), QStringLiteral("order"), QStringLiteral("hall"),
                   QStringLiteral("table")});

    WaiterConfig config;
    config.host_ip = kDemoHost;
    config.user_id = kDemoUserId;
    signIn(frame, config);
    return {QJSValue(false)};
}

QList<QJSValue> AuthQRFlow::bind(FlowFrame &frame, const FlowSite &site, bool &answered) const
{
    // Keeps only a master address in one of this machine's subnets (or a
    // loopback name).
    const WaiterConfig config(m_args.json());
    if (config.host_ip.isEmpty()) {
        logMessage(QStringLiteral("[FLOW][AUTHQR] status=error reason=no-available-servers"),
                   site.file, site.function.constData(), site.line, 3);
        answered = true;
        return {QJSValue(authQrTr("Не удалось подключиться к серверу.")),
                QJSValue(authQrTr("Проверте настройки сети!"))};
    }
    // A terminal that has a user keeps its stored binding.
    if (m_env->waiterConfig.get().user_id < 1) {
        QJsonObject stored{{QStringLiteral("host_ip"), config.host_ip},
                           {QStringLiteral("port"), config.port}};
        if (config.user_id > 0)
            stored.insert(QStringLiteral("user_id"), config.user_id);
        ENVRepo::insertENV(config.key(),
                           QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    }
    signIn(frame, config);
    return {QJSValue(false)};
}

void AuthQRFlow::signIn(FlowFrame &frame, const WaiterConfig &config) const
{
    AppEnv *env = m_env;
    frame.afterCommit([env, config] {
        env->deviceUuid.locked = true;
        env->waiterConfig.set(config);
    });
    if (IPointService *api = m_api)
        frame.afterCommitOn(api, [api] { emit api->logged(); });
}
