#include "dbconnectionregistry.h"

#include "shared/asyncsqlquery.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QThread>

namespace {
DbConnectionRegistry::Params paramsOf(const QSqlDatabase &db)
{
    return {db.hostName(), db.port(), db.databaseName(), db.userName(), db.password(),
            db.connectOptions()};
}

void applyParams(QSqlDatabase &db, const DbConnectionRegistry::Params &params)
{
    db.setHostName(params.hostName);
    db.setDatabaseName(params.databaseName);
    db.setConnectOptions(params.connectOptions);
}

QString threadNumber()
{
    return QStringLiteral("%1").arg(reinterpret_cast<quintptr>(QThread::currentThread()));
}
}

DbConnectionRegistry *DbConnectionRegistry::instance()
{
    static DbConnectionRegistry registry;
    return &registry;
}

void DbConnectionRegistry::setMainParams(const QSqlDatabase &db)
{
    QMutexLocker lock(&m_paramsMutex);
    m_main = paramsOf(db);
}

void DbConnectionRegistry::setLogParams(const QSqlDatabase &db)
{
    QMutexLocker lock(&m_paramsMutex);
    m_log = paramsOf(db);
}

DbConnectionRegistry::Params DbConnectionRegistry::mainParams() const
{
    QMutexLocker lock(&m_paramsMutex);
    return m_main;
}

DbConnectionRegistry::Params DbConnectionRegistry::logParams() const
{
    QMutexLocker lock(&m_paramsMutex);
    return m_log;
}

QString DbConnectionRegistry::mainConnectionName()
{
    return threadNumber();
}

QString DbConnectionRegistry::logConnectionName()
{
    return QStringLiteral("log-") + threadNumber();
}

QSqlDatabase DbConnectionRegistry::database()
{
    if (AsyncSQLQuery::isGuiThread())
        return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), true);
    // Checked on every statement: a load and a lookup, no allocation.
    const quint64 file = m_mainFile.loadAcquire();
    if (!m_mainFileSeen.hasLocalData() || m_mainFileSeen.localData() != file) {
        if (m_mainSlot.hasLocalData()) {
            // The clone still reads the file that was moved away under it.
            QSqlDatabase *stored = m_mainSlot.localData();
            stored->close();
            stored->open();
        }
        m_mainFileSeen.setLocalData(file);
    }
    return connectionFor(m_mainSlot, mainConnectionName(), mainParams());
}

void DbConnectionRegistry::mainFileReplaced()
{
    m_mainFile.fetchAndAddRelease(1);
}

// Unlike the point database, a thread's log connection is also reopened when
// the log parameters change, so a line logged before the writer started never
// ends up in a stale (or temporary) database.
QSqlDatabase DbConnectionRegistry::logDatabase()
{
    return connectionFor(m_logSlot, logConnectionName(), logParams());
}

QSqlDatabase DbConnectionRegistry::connectionFor(QThreadStorage<QSqlDatabase *> &slot,
                                                 const QString &name, const Params &params)
{
    if (slot.hasLocalData()) {
        QSqlDatabase *stored = slot.localData();
        if (stored->databaseName() == params.databaseName && stored->hostName() == params.hostName)
            return *stored;
        QSqlDatabase reopened = *stored;
        reopened.close();
        applyParams(reopened, params);
        reopened.open();
        slot.setLocalData(new QSqlDatabase(reopened)); // deletes the previous handle
        return reopened;
    }
    QSqlDatabase::removeDatabase(name); // an ended thread may have left this name behind
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    applyParams(db, params);
    db.open(); // a failed open surfaces when the first statement fails
    slot.setLocalData(new QSqlDatabase(db));
    return db;
}

QNetworkAccessManager *DbConnectionRegistry::networkAccessManager()
{
    static QNetworkAccessManager *manager = new QNetworkAccessManager;
    return manager;
}
