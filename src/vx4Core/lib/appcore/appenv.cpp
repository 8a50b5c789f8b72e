#include "appenv.h"

#include <QCoreApplication>
#include <QSslSocket>

namespace {
QString appProperty(const char *name)
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app ? app->property(name).toString() : QString();
}

QString sslVersionText()
{
    return QSslSocket::supportsSsl() ? QSslSocket::sslLibraryVersionString()
                                     : QStringLiteral("ssl not supported");
}

const int tableSetTypeId = qRegisterMetaType<TableSet>("TableSet");
}

AppEnv::AppEnv(QObject *parent)
    : QObject(parent),
      appVersion(QCoreApplication::applicationVersion()),
      releaseChannel(QStringLiteral("stable")),
      versionCode(appProperty("VERSION_CODE")),
      shortAppName(appProperty("SHORT_APP_NAME")),
      longAppName(appProperty("LONG_APP_NAME")),
      sslVersion(sslVersionText()),
      currencySign(QStringLiteral("\u0420")),
      lastUpdate(0),
      isOnline(true),
      useHttps(true),
      ignoreSslError(false),
      supportMode(false),
      useMockMode(false),
      newItemFlag(false)
{
    Q_UNUSED(tableSetTypeId);
}

AppEnv::~AppEnv() = default;

void AppEnv::reset()
{
    lastUpdate.set(0);
    pointDomain.set(QString());
    isOnline.set(true);
    emit logOut();
}

void AppEnv::updateModel(QString table)
{
    Q_UNUSED(table);
}

void AppEnv::updateAllModels() {}
