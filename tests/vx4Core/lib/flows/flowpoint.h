#pragma once

#include "appcore/appenv.h"
#include "appcore/appservices.h"
#include "entities/user.h"
#include "flows/flowfactory.h"
#include "flows/iflow.h"
#include "flowvalues.h"
#include "logic/logicservice.h"
#include "pointdbfixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantMap>
#include <memory>

// A migrated point.db with the environment, the query service and a signed-in
// user (id 7), on which flows are created by key and run to their result.
struct FlowPoint
{
    explicit FlowPoint(int busyTimeoutMs = 5000) : db(PointDbFixture::Migrated, {}, busyTimeoutMs)
    {
        services.logicService = &logic;
        User user;
        user.id = 7;
        user.updated_at = 1;
        env.currentUser.set(user);
    }

    // Creates the flow of `key`, runs it and waits for its result (the GUI
    // thread's events keep flowing); the values as texts.
    QStringList run(const QString &key, const QJsonObject &args = {})
    {
        std::unique_ptr<IFlow> flow(FlowFactory::create(key, &env, services, args));
        QFuture<QList<QJSValue>> result = flow->run();
        QDeadlineTimer deadline(10000);
        while (!result.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!result.isFinished())
            return {QStringLiteral("<no result>")};
        // Let the queued announcements of the flow arrive.
        QCoreApplication::processEvents();
        return flowValueTexts(result.result());
    }

    // "name entity_uuid" of every row of the change journal, in written order.
    QStringList journal() const { return db.journal(); }

    // The journal body of the last row of `name`.
    QJsonObject lastBody(const QString &name) const
    {
        QSqlQuery query(db.db());
        query.prepare(QStringLiteral("SELECT body FROM sync WHERE name = ? ORDER BY id DESC LIMIT 1"));
        query.addBindValue(name);
        if (!query.exec() || !query.next())
            return {};
        return QJsonDocument::fromJson(query.value(0).toString().toUtf8()).object();
    }

    // Every column of the rows of `sql`, by column name.
    QList<QVariantMap> rows(const QString &sql) const
    {
        QList<QVariantMap> result;
        QSqlQuery query(db.db());
        query.exec(sql);
        while (query.next()) {
            QVariantMap row;
            const QSqlRecord record = query.record();
            for (int i = 0; i < record.count(); ++i)
                row.insert(record.fieldName(i), query.value(i));
            result << row;
        }
        return result;
    }
    QVariantMap row(const QString &sql) const
    {
        const QList<QVariantMap> all = rows(sql);
        return all.isEmpty() ? QVariantMap() : all.first();
    }
    int count(const QString &table) const
    {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }

    // Makes the next write of the change journal fail.
    void breakJournal(const QString &journalTable = QStringLiteral("sync")) const
    {
        db.exec(QStringLiteral("CREATE TRIGGER fail_journal BEFORE INSERT ON %1 "
                               "BEGIN SELECT RAISE(ABORT, 'journal is full'); END")
                    .arg(journalTable));
    }

    PointDbFixture db;
    AppEnv env;
    LogicService logic{&env};
    AppServices services;
};
