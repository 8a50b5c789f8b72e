#pragma once

#include "appcore/appenv.h"
#include "logic/logicservice.h"
#include "pointdbfixture.h"
#include "services/syncdb/shared/entitiesupdater.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QVariantMap>
#include <memory>

// A migrated point database, an environment and an updater over them.
struct UpdaterFixture
{
    UpdaterFixture();

    // Starts the batch and waits (spinning the event loop, so nothing runs on
    // this thread but the posted notices) until it has been applied.
    bool apply(const QJsonObject &batch);
    // The named columns of the stored row with that uuid; empty when none.
    QVariantMap row(const QString &table, const QString &uuid, const QStringList &columns) const;
    int count(const QString &table) const;
    // The first column of every row the query returns.
    QSet<QString> uuids(const QString &sql) const;

    PointDbFixture db{PointDbFixture::Migrated};
    AppEnv env;
    LogicService logic{&env};
    std::unique_ptr<EntitiesUpdater> updater = std::make_unique<EntitiesUpdater>(&env, &logic);
};

QJsonObject batchOf(const QString &table, const QJsonArray &rows);
