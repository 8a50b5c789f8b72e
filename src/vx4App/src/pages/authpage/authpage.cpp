#include "authpage.h"

#include "appcore/appenv.h"
#include "shared/imageurl.h"
#include "shared/network/networkinterfaces.h"

namespace {
const QString kStableChannel = QStringLiteral("stable");
const QString kSupportTerminalName = QStringLiteral("#support");
}

AuthPage::AuthPage(AppEnv *env, QObject *sync, QObject *parent)
    : IPage(env, parent),
      m_stepCaptions{{QStringLiteral("config"), tr("Обновление настроек")},
                     {QStringLiteral("user_general"), tr("Обновление пользователей")},
                     {QStringLiteral("shift"), tr("Обновление смен")},
                     {QStringLiteral("menu"), tr("Обновление меню")},
                     {QStringLiteral("department"), tr("Обновление цехов")},
                     {QStringLiteral("receipt"), tr("Обновление чеков")},
                     {QStringLiteral("receipt_item"), tr("Обновление позиций заказов")},
                     {QStringLiteral("hall"), tr("Обновление залов")},
                     {QStringLiteral("table"), tr("Обновление столов")},
                     {QStringLiteral("order"), tr("Обновление заказов")}}
{
    for (PrivateEnvVariable *variable : {static_cast<PrivateEnvVariable *>(&env->commonConfig),
                                         static_cast<PrivateEnvVariable *>(&env->terminalConfig),
                                         static_cast<PrivateEnvVariable *>(&env->logConfig),
                                         static_cast<PrivateEnvVariable *>(&env->pointConfig),
                                         static_cast<PrivateEnvVariable *>(&env->supportMode)})
        connect(variable, &PrivateEnvVariable::changed, this, &AuthPage::infoChanged);

    // The service applies tables on a worker thread; the page as receiver
    // brings each announcement to the GUI thread.
    if (sync)
        connect(sync, SIGNAL(tableSyncing(QString)), this, SLOT(onTableSyncing(QString)));

    const QJsonArray interfaces = localNetworkInterfaces();
    for (const QJsonValue &entry : interfaces)
        m_networkInfo.append(entry.toObject().toVariantMap());

    const QString version = env->appVersion.get();
    const QString channel = env->releaseChannel.get();
    m_longVersionString = QStringLiteral("%1-%2-%3").arg(version, env->versionCode.get(), channel);
    m_shortVersionString = channel == kStableChannel ? version : m_longVersionString;
}

void AuthPage::onTableSyncing(const QString &table)
{
    m_loadingStatus = m_stepCaptions.value(table);
    emit loadingStatusChanged();
}

QString AuthPage::pointName() const
{
    return env->pointConfig.get().name;
}

QString AuthPage::terminalName() const
{
    return env->supportMode.get() ? kSupportTerminalName : env->terminalConfig.get().name;
}

QString AuthPage::domain() const
{
    return env->pointDomain.get();
}

QString AuthPage::partner() const
{
    return env->commonConfig.get().partner_name;
}

QString AuthPage::email() const
{
    return env->commonConfig.get().partner_email;
}

QString AuthPage::supportPhone() const
{
    return env->commonConfig.get().support_phone;
}

int AuthPage::lvlPushLog() const
{
    return env->logConfig.get().push_lvl;
}

bool AuthPage::useHttps() const
{
    return env->useHttps.get();
}

bool AuthPage::ignoreSslErrors() const
{
    return env->ignoreSslError.get();
}

QString AuthPage::logo() const
{
    return safeImageUrl(env->commonConfig.get().logo);
}
