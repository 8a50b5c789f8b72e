#pragma once

#include <QSqlDatabase>
#include <QString>

// One schema step. up() runs its statements in order on the given connection
// and returns false at the first that fails; down() undoes what up() adds and
// is safe after a failed or partial up(). The runner wraps each call in a
// transaction, so a migration never opens one itself.
class IMigration
{
public:
    virtual ~IMigration() = default;
    virtual QString name() const = 0;
    virtual bool up(const QSqlDatabase &db) = 0;
    virtual bool down(const QSqlDatabase &db) = 0;
};
