#pragma once

#include "shared/dbconnectionregistry.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

// One SQLite point database for this test program: the GUI thread's default
// connection, cloned by the registry for the pool threads that run the SQL.
inline QSqlDatabase entityTestDatabase()
{
    static QTemporaryDir dir;
    if (!QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection))) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(dir.filePath(QStringLiteral("point.db")));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        DbConnectionRegistry::instance()->setMainParams(db);
        db.open();
    }
    return QSqlDatabase::database();
}

// Runs a statement on the GUI thread's connection; an error is a test failure.
inline QSqlQuery sqlOnGui(const QString &sql)
{
    QSqlQuery query(entityTestDatabase());
    if (!query.exec(sql))
        qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    return query;
}

// A check run as one row of a data-driven test.
using Check = std::function<void()>;
Q_DECLARE_METATYPE(Check)
