#pragma once

#include <QObject>
#include <QString>

// What the API service reads and writes of the application environment.
// The application core hands in an adapter over AppEnv (and its terminal
// configuration, sync journal and database tuning); tests hand in a fake.
// Every call and signal happens on the GUI thread.
class IApiServiceEnv : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QString versionName() const = 0;  // the application version
    virtual QString versionCode() const = 0;  // VERSION_CODE
    virtual QString shortAppName() const = 0; // SHORT_APP_NAME
    virtual QString longAppName() const = 0;  // LONG_APP_NAME

    // The point's domain as stored (it may hold the support form "domain/uuid").
    virtual QString domain() const = 0;
    virtual QString uuid() const = 0;
    // A locked uuid keeps its value.
    virtual void setUuid(const QString &uuid) = 0;
    virtual void setOnline(bool online) = 0;
    virtual void setSupportLogin(bool supportLogin) = 0;
    // From the terminal configuration, read afresh at each use.
    virtual int maxApiError() const = 0;
    virtual int checkOnlineTimeout() const = 0; // milliseconds
    // Stops journalling local changes, for the rest of the process.
    virtual void disableSyncJournal() = 0;
    // Checkpoints the point and the log databases (WAL into the main file)
    // on the calling thread's connections.
    virtual void checkpointDatabases() = 0;

Q_SIGNALS:
    // Changes of the operator's transport settings, forwarded to the client.
    void hostChanged(const QString &host);
    void useHttpsChanged(bool useHttps);
    void ignoreSslErrorChanged(bool ignoreSslError);
};
