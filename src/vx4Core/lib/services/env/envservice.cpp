#include "envservice.h"

#include "appcore/appenv.h"
#include "appcore/configs/configjson.h"
#include "shared/asyncsqlquery.h"
#include "shared/logging.h"
#include "shared/contextcontinuation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QSqlQuery>
#include <QSysInfo>

namespace {
QJsonDocument parse(const QString &value)
{
    return QJsonDocument::fromJson(value.toUtf8());
}

// Reads one row into the variable on `context`'s thread. No row (no general
// shift yet, a selected order that is gone) keeps the value held.
template<typename T>
void readInto(QObject *context, const QString &sql, const SqlBinds &binds, EnvVariable<T> *variable)
{
    continueIn(
        context, AsyncSQLQuery::selectOne<T>(sql, binds),
        [variable](const T &row) {
            if (!row.uuid.isEmpty())
                variable->set(row);
        },
        [](const AppException &e) {
            VX_CRITICAL("[ENV] op=updateEnvEntities status=error msg=" << e.message()
                                                                       << " desc=" << e.description());
        });
}
}

ENVService::ENVService(AppEnv *env, QObject *parent) : IService(parent), m_env(env) {}

void ENVService::setArguments(const QStringList &arguments)
{
    m_arguments = arguments;
}

QStringList ENVService::arguments() const
{
    return m_arguments ? *m_arguments : QCoreApplication::arguments().mid(1);
}

void ENVService::run()
{
    // Recount the unsent journal rows; quitting asks for them.
    if (const EnvModelEntry *journal = m_env->models().find(QStringLiteral("syncModel"))) {
        if (journal->reload)
            journal->reload();
    }
    try {
        // The configuration must be in place before the next service starts,
        // so the table is read here, on this thread's own connection.
        QSqlQuery query = AsyncSQLQuery::runQuery(QStringLiteral("SELECT * FROM config"));
        while (AsyncSQLQuery::nextRow(query)) {
            applyRow(query.value(QStringLiteral("key")).toString(),
                     query.value(QStringLiteral("value")).toString());
        }
    } catch (const AppException &e) {
        VX_CRITICAL("[ENV] op=run status=error msg=" << e.message() << " desc=" << e.description());
        showDatabaseError();
        return;
    }
    if (!m_firstRun)
        return;
    applyCommandLine();
    if (m_env->deviceUuid.get().isEmpty())
        m_env->deviceUuid.set(QString::fromUtf8(QSysInfo::machineUniqueId()));
    m_firstRun = false;
}

void ENVService::stop() {}

void ENVService::applyRow(const QString &key, const QString &value)
{
    if (key == QLatin1String("domain")) {
        m_env->pointDomain.set(value);
    } else if (key == QLatin1String("waiter-config")) {
        m_env->waiterConfig.set(WaiterConfig(parse(value).object()));
    } else if (key == QLatin1String("currency")) {
        m_env->currencySign.set(value);
    } else if (key == QLatin1String("last_update")) {
        bool ok = false;
        const qlonglong seconds = value.toLongLong(&ok, 10);
        m_env->lastUpdate.set(ok ? seconds : 0);
    } else if (key == QLatin1String("markirovka-cdns")) {
        m_env->markirovkaCdns.set(value);
    } else if (key == QLatin1String("point")) {
        m_env->pointConfig.set(PointConfig(parse(value).object()));
    } else if (key == QLatin1String("terminal")) {
        m_env->terminalConfig.set(TermianlConfig(parse(value).object()));
    } else if (key == QLatin1String("common")) {
        m_env->commonConfig.set(CommonConfig(parse(value).object()));
    } else if (key == QLatin1String("log-config")) {
        m_env->logConfig.set(LogConfig(parse(value).object()));
    } else if (key == QLatin1String("sync-config")) {
        m_env->syncConfig.set(SyncConfig(parse(value).object()));
    } else if (key == QLatin1String("mqtt-config")) {
        m_env->mqttConfig.set(MqttConfig(parse(value).object()));
    } else if (key == QLatin1String("max-age-verification-config")) {
        m_env->maxConfig.set(MaxConfig(parse(value).object()));
    } else if (key == QLatin1String("remote-control-config")) {
        m_env->remoteControlConfig.set(RemoteControlConfig(parse(value).object()));
    } else if (key == QLatin1String("delivery-config")) {
        m_env->deliveryConfig.set(DeliveryConfig(parse(value).array()));
    } else if (key == QLatin1String("point-terminal-config")) {
        m_env->pointTerminalConfig.set(PointTerminalConfig(parse(value).array()));
    }
}

// Options take the arguments after them verbatim; an option short of its
// arguments is skipped like any unknown argument.
void ENVService::applyCommandLine()
{
    const QStringList args = arguments();
    const qsizetype count = args.size();
    qsizetype i = 0;
    while (i < count) {
        const QString &option = args.at(i);
        const qsizetype left = count - i - 1;
        if (option == QLatin1String("--use-http")) {
            m_env->useHttps.set(false);
            i += 1;
        } else if (option == QLatin1String("--ignore-ssl-error")) {
            m_env->ignoreSslError.set(true);
            i += 1;
        } else if ((option == QLatin1String("--host") || option == QLatin1String("-h")) && left >= 1) {
            m_env->serverHost.set(args.at(i + 1));
            i += 2;
        } else if (option == QLatin1String("--mqtt") && left >= 4) {
            MqttConfig mqtt = m_env->mqttConfig.get();
            mqtt.enabled = true;
            mqtt.host = args.at(i + 1);
            mqtt.port = args.at(i + 2).toInt();
            mqtt.login = args.at(i + 3);
            mqtt.password = args.at(i + 4);
            m_env->mqttConfig.set(mqtt);
            i += 5;
        } else if (option == QLatin1String("--uuid") && left >= 1) {
            m_env->deviceUuid.set(args.at(i + 1));
            i += 2;
        } else {
            i += 1;
        }
    }
}

void ENVService::updateEnvEntities(QString table)
{
    if (table == Shift::TABLE_NAME) {
        static const QString sql = QStringLiteral(
            "SELECT * FROM 'shift' WHERE type = :type ORDER BY created_at DESC LIMIT 1");
        readInto(this, sql, {{QStringLiteral(":type"), Shift::GENERAL}}, &m_env->generalShift);
    } else if (table == Order::TABLE_NAME) {
        const QString selected = m_env->selectedOrder.get().uuid;
        if (selected.isEmpty())
            return;
        static const QString sql = QStringLiteral("SELECT * FROM 'order' WHERE uuid = :uuid");
        readInto(this, sql, {{QStringLiteral(":uuid"), selected}}, &m_env->selectedOrder);
    }
}

void ENVService::applySecretMenuSettings(QJsonObject args)
{
    if (args.contains(QLatin1String("ignoreSslError")))
        m_env->ignoreSslError.set(args.value(QLatin1String("ignoreSslError")).toBool());
    if (args.contains(QLatin1String("useHttps")))
        m_env->useHttps.set(args.value(QLatin1String("useHttps")).toBool());
    if (args.contains(QLatin1String("lvlPushLog"))) {
        LogConfig config = m_env->logConfig.get();
        config.push_lvl = ConfigJson::readInt(args, QStringLiteral("lvlPushLog"), 0);
        m_env->logConfig.set(config);
    }
    if (args.contains(QLatin1String("useMockMode")))
        m_env->useMockMode.set(args.value(QLatin1String("useMockMode")).toBool());
}

void ENVService::resetLastUpdate()
{
    m_env->lastUpdate.set(0);
}

void ENVService::showDatabaseError()
{
    // A message box needs a widget application; without one the log line
    // above is all there is.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QMessageBox::critical(nullptr, tr("Ошибка"),
                          tr("Неудалось обратиться к базе данных. Возможно нужно запустить "
                             "программу от имени Администратора"),
                          QMessageBox::Ok);
}
