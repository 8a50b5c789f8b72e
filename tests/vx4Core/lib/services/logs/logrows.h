#pragma once

#include "shared/dbconnectionregistry.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// Direct access to logs.db for the log tests, through this thread's log
// connection (it follows the writer's database).
namespace logrows {
inline QSqlDatabase db()
{
    return DbConnectionRegistry::instance()->logDatabase();
}

inline int scalar(const QString &sql)
{
    QSqlQuery query(db());
    if (!query.exec(sql) || !query.next())
        return -1;
    return query.value(0).toInt();
}

inline int count(const QString &where = QStringLiteral("1"))
{
    return scalar(QStringLiteral("SELECT count(*) FROM logs WHERE ") + where);
}

// Rows as earlier runs left them, their messages made by `messageOf(i)`.
template<typename MessageOf>
inline void insertWith(int rows, int level, int isSync, MessageOf messageOf)
{
    QSqlDatabase logs = db();
    logs.transaction();
    QSqlQuery query(logs);
    query.prepare(QStringLiteral("INSERT INTO logs (timestamp, level, message, file, line, function, "
                                 "is_sync) VALUES (1, ?, ?, 'f.cpp', 1, 'F::g', ?)"));
    for (int i = 0; i < rows; ++i) {
        query.addBindValue(level);
        query.addBindValue(messageOf(i));
        query.addBindValue(isSync);
        query.exec();
    }
    logs.commit();
}

// Messages "row 0", "row 1", ...
inline void insert(int rows, int level, int isSync = 0, int firstNumber = 0)
{
    insertWith(rows, level, isSync, [firstNumber](int i) { return QStringLiteral("row %1").arg(firstNumber + i); });
}

// Unsent rows of `bytes` bytes each ("row 0 xxx..."), as stored before log
// lines had a length.
inline void insertHuge(int rows, int level, int bytes)
{
    insertWith(rows, level, 0, [bytes](int i) {
        QString message = QStringLiteral("row %1 ").arg(i);
        return message + QString(bytes - message.size(), u'x');
    });
}
}
