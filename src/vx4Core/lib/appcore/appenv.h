#pragma once

#include "appcore/envvariable.h"
#include "appcore/tableset.h"

#include <QObject>
#include <QString>

// The environment of the running terminal: build facts, the terminal's state,
// the configuration records and the entity list models. Lives on the GUI
// thread; a pointer to it is handed to every service, flow and page.
class AppEnv : public QObject
{
    Q_OBJECT
public:
    explicit AppEnv(QObject *parent = nullptr);
    ~AppEnv() override;

    // Build and platform facts.
    ConstEnvVariable<QString> appVersion;
    ConstEnvVariable<QString> releaseChannel;
    ConstEnvVariable<QString> versionCode;
    ConstEnvVariable<QString> shortAppName;
    ConstEnvVariable<QString> longAppName;
    ConstEnvVariable<QString> sslVersion;

    // State of the terminal.
    EnvVariable<QString> currencySign;
    EnvVariable<qlonglong> lastUpdate;
    EnvVariable<bool> isOnline;
    LockEnvVariable<QString> pointDomain;
    EnvVariable<bool> useHttps;
    EnvVariable<bool> ignoreSslError;
    LockEnvVariable<QString> serverHost;
    LockEnvVariable<QString> deviceUuid;
    EnvVariable<bool> supportMode;
    EnvVariable<bool> useMockMode;

    EnvVariable<QString> markirovkaCdns;
    EnvVariable<bool> newItemFlag;

Q_SIGNALS:
    // The rows of these tables changed; views showing them re-read.
    void tablesChanged(TableSet tables);
    // The config table changed; the configuration is loaded again.
    void updateEnv();
    // The current shift or order must be re-read from the database.
    void updateEnvEntity(QString table);
    // The terminal's state was reset.
    void logOut();

public Q_SLOTS:
    void reset();
    void updateModel(QString table);
    void updateAllModels();
};
