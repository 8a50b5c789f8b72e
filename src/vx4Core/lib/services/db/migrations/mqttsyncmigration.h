#pragma once

#include "services/db/migrations/imigration.h"

// Adds the MQTT journal of older builds (removed again by SchemaCleanupMigration).
class MqttSyncMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
