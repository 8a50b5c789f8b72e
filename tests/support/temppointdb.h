#pragma once

#include "services/db/dbservice.h"
#include "tempdatadir.h"

#include <QString>
#include <QVariant>

// A private application data folder with point.db opened and migrated by
// DBService, as the application starts it: the default connection and the
// connection registry point at it while this lives.
class TempPointDb
{
public:
    TempPointDb();

    // Runs one statement on the GUI thread's connection.
    bool exec(const QString &sql) const;
    // The first column of the first row, or an invalid value.
    QVariant scalar(const QString &sql) const;

private:
    TempDataDir m_data;
    DBService m_db;
};
