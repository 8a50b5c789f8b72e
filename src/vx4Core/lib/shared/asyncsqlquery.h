#pragma once

#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QFuture>
#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QString>
#include <QThread>
#include <QVariant>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>

// Values bound to a statement: named (":uuid") or, with an empty name,
// positional in order. Every value that comes from outside goes here, never
// into the SQL text.
using SqlBinds = QList<QPair<QString, QVariant>>;

// Runs SQL off the GUI thread. Called on the GUI thread, the statement runs on
// the global pool on that pool thread's connection and the future is returned
// unfinished; called on any other thread it runs at once on that thread's own
// connection and the future is finished. Failures log one "[SQL]" line and
// arrive in the future as DBException.
//
// A QSqlQuery belongs to the thread that ran it: GUI-thread callers use
// select()/read(), which map rows on the executing thread and hand back values.
class AsyncSQLQuery
{
public:
    static QFuture<QSqlQuery> exec(const QString &sql);
    static QFuture<QSqlQuery> exec(const QString &sql, const SqlBinds &binds);
    static QFuture<QSqlQuery> logExec(const QString &sql);
    static QFuture<QSqlQuery> logExec(const QString &sql, const SqlBinds &binds);

    // Every row mapped with T::fromQuery on the executing thread.
    template<typename T>
    static QFuture<QList<T>> select(const QString &sql, const SqlBinds &binds = {})
    {
        return read<QList<T>>(sql, binds, [](QSqlQuery &query) {
            QList<T> rows;
            while (nextRow(query)) {
                T row;
                row.fromQuery(query);
                rows.append(row);
            }
            return rows;
        });
    }

    // The first row, or a default-constructed T (invalid) when there is none.
    template<typename T>
    static QFuture<T> selectOne(const QString &sql, const SqlBinds &binds = {})
    {
        return read<T>(sql, binds, [](QSqlQuery &query) {
            T row;
            if (nextRow(query))
                row.fromQuery(query);
            return row;
        });
    }

    // Runs the statement and `reader` on the executing thread; the reader's
    // value is the result.
    template<typename R>
    static QFuture<R> read(const QString &sql, const SqlBinds &binds,
                           std::function<R(QSqlQuery &)> reader, bool isLog = false)
    {
        auto task = [sql, binds, reader = std::move(reader), isLog]() -> R {
            QSqlQuery query = runQuery(sql, binds, isLog);
            return reader(query);
        };
        if (isGuiThread())
            return QtConcurrent::run(QThreadPool::globalInstance(), std::move(task));
        try {
            return QtFuture::makeReadyFuture<R>(task());
        } catch (const DBException &e) {
            return failedFuture<R>(e);
        }
    }

    // Runs one statement on the calling thread's connection; throws
    // DBException after logging the failure line.
    static QSqlQuery runQuery(const QString &sql, const SqlBinds &binds = {}, bool isLog = false);

    // Steps `query` to its next row: true on a row, false at the end. A step
    // that stops on an error (a damaged page, an I/O error) is a failed read,
    // not a shorter answer: it is logged like a failed statement, a damaged
    // point database is marked, and DBException is thrown. Every read loop
    // steps with this instead of QSqlQuery::next().
    static bool nextRow(QSqlQuery &query, bool isLog = false);

    // True on the application's thread. With no application object there is
    // no GUI thread, so every caller counts as a worker.
    static bool isGuiThread();

    // Masks quoted literals so a logged statement carries no phone numbers,
    // cards or PINs: 'abc' -> '?'.
    static QString maskLiterals(const QString &sql);
};
