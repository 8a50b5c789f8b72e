#pragma once

#include <QAtomicInteger>
#include <QMutex>
#include <QSqlDatabase>
#include <QString>
#include <QThreadStorage>

class QNetworkAccessManager;

// Hands every thread its own connection to the point and the log database
// (Qt connections may only be used on the thread that opened them) and holds
// the network manager shared by the API client. The GUI thread uses the
// default connection of the point database; other threads get named clones.
class DbConnectionRegistry
{
public:
    // How a database was opened; only host, name and options are applied.
    struct Params {
        QString hostName;
        int port = -1;
        QString databaseName;
        QString userName;
        QString password;
        QString connectOptions;
    };

    static DbConnectionRegistry *instance();

    void setMainParams(const QSqlDatabase &db);
    void setLogParams(const QSqlDatabase &db);
    Params mainParams() const;
    Params logParams() const;

    QSqlDatabase database();
    QSqlDatabase logDatabase();
    // Another file now lies under the point database's name (a damaged one
    // was moved aside): every thread's clone opens it again at its next use.
    void mainFileReplaced();
    QNetworkAccessManager *networkAccessManager();

    // "%1" and "log-%1" of the calling thread's QThread address.
    static QString mainConnectionName();
    static QString logConnectionName();

private:
    DbConnectionRegistry() = default;
    static QSqlDatabase connectionFor(QThreadStorage<QSqlDatabase *> &slot, const QString &name,
                                      const Params &params);

    mutable QMutex m_paramsMutex; // params are set on the GUI thread, read on workers
    Params m_main;
    Params m_log;
    QThreadStorage<QSqlDatabase *> m_mainSlot;
    QThreadStorage<quint64> m_mainFileSeen; // the m_mainFile a thread's clone opened
    QAtomicInteger<quint64> m_mainFile{0};
    QThreadStorage<QSqlDatabase *> m_logSlot;
};
