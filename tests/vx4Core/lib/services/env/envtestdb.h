#pragma once

#include "services/db/dbservice.h"
#include "tempdatadir.h"

#include <memory>

// A private point.db on the default connection holding only what the
// environment reads: the config table and the shift and order tables.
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
