#include "asyncsqlquery.h"

#include "shared/dbconnectionregistry.h"
#include "shared/dbdamagemark.h"
#include "shared/logging.h"

#include <QRegularExpression>
#include <QSqlError>

namespace {
QString connectionState(const QSqlDatabase &db)
{
    return QStringLiteral("conn=%1 valid=%2 open=%3 driverOpen=%4 lastErr=\"%5\"")
        .arg(db.connectionName())
        .arg(int(db.isValid()))
        .arg(int(db.isOpen()))
        .arg(int(db.isOpenError()))
        .arg(db.lastError().text().trimmed());
}

void logSqlFailure(const char *stage, bool isLog, QSqlDatabase &db, QSqlQuery &query, bool prepared,
                   const QString &sql)
{
    const QSqlError error = query.lastError();
    // Once the file is marked, every read of the damaged pages fails the same
    // way; the mark's own line has said so.
    if (!isLog && !DbDamageMark::shouldLogRepeatedFailure(error))
        return;
    const QString thread =
        QString::number(reinterpret_cast<quintptr>(QThread::currentThread()), 16);
    VX_WARNING("[SQL] stage=" << stage << " isLog=" << isLog << " thread=" << thread
               << " isMain=" << AsyncSQLQuery::isGuiThread() << " prepared=" << prepared
               << " errType=" << int(error.type()) << " native=" << error.nativeErrorCode()
               << " dbText=\"" << error.databaseText().trimmed() << "\" drvText=\""
               << error.driverText().trimmed() << "\" " << connectionState(db) << " sql=\""
               << AsyncSQLQuery::maskLiterals(sql).left(120) << "\"");
}

QFuture<QSqlQuery> start(const QString &sql, const SqlBinds &binds, bool isLog)
{
    if (AsyncSQLQuery::isGuiThread()) {
        return QtConcurrent::run(QThreadPool::globalInstance(), [sql, binds, isLog] {
            return AsyncSQLQuery::runQuery(sql, binds, isLog);
        });
    }
    try {
        return QtFuture::makeReadyFuture(AsyncSQLQuery::runQuery(sql, binds, isLog));
    } catch (const DBException &e) {
        return failedFuture<QSqlQuery>(e);
    }
}
}

bool AsyncSQLQuery::isGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

QString AsyncSQLQuery::maskLiterals(const QString &sql)
{
    static const QRegularExpression literal(QStringLiteral("'(?:[^']|'')*'?"));
    QString masked = sql;
    masked.replace(literal, QStringLiteral("'?'"));
    return masked;
}

QSqlQuery AsyncSQLQuery::runQuery(const QString &sql, const SqlBinds &binds, bool isLog)
{
    DbConnectionRegistry *registry = DbConnectionRegistry::instance();
    QSqlDatabase db = isLog ? registry->logDatabase() : registry->database();
    QSqlQuery query(db);
    const bool prepared = query.prepare(sql);
    if (prepared) {
        for (const auto &[name, value] : binds) {
            if (name.isEmpty())
                query.addBindValue(value);
            else
                query.bindValue(name, value);
        }
    }
    if (prepared && query.exec())
        return query;
    logSqlFailure("exec", isLog, db, query, prepared, sql);
    if (!isLog)
        DbDamageMark::note(query.lastError());
    throw DBException(query.lastError());
}

bool AsyncSQLQuery::nextRow(QSqlQuery &query, bool isLog)
{
    if (query.next())
        return true;
    // The end of the rows leaves no error; a step that failed does.
    if (!query.lastError().isValid())
        return false;
    DbConnectionRegistry *registry = DbConnectionRegistry::instance();
    QSqlDatabase db = isLog ? registry->logDatabase() : registry->database();
    logSqlFailure("next", isLog, db, query, true, query.lastQuery());
    if (!isLog)
        DbDamageMark::note(query.lastError());
    throw DBException(query.lastError());
}

QFuture<QSqlQuery> AsyncSQLQuery::exec(const QString &sql)
{
    return start(sql, {}, false);
}

QFuture<QSqlQuery> AsyncSQLQuery::exec(const QString &sql, const SqlBinds &binds)
{
    return start(sql, binds, false);
}

QFuture<QSqlQuery> AsyncSQLQuery::logExec(const QString &sql)
{
    return start(sql, {}, true);
}

QFuture<QSqlQuery> AsyncSQLQuery::logExec(const QString &sql, const SqlBinds &binds)
{
    return start(sql, binds, true);
}
