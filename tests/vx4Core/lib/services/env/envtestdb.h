#pragma once

#include "services/db/dbservice.h"
#include "tempdatadir.h"

#include <memory>

// A private point.db with the whole current schema on the default connection.
class EnvTestDb
{
public:
    EnvTestDb();
    ~EnvTestDb();

    bool exec(const QString &sql, const QVariantList &binds = {});
    bool setConfig(const QString &key, const QString &value);

private:
    TempDataDir m_data;
    std::unique_ptr<DBService> m_db;
};
