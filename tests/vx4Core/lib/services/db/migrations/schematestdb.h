#pragma once

#include "services/db/migrations/imigration.h"

#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <vector>

// A scratch SQLite file on a connection of its own; gone with the object.
class ScratchDb
{
public:
    ScratchDb();
    ~ScratchDb();
    ScratchDb(const ScratchDb &) = delete;
    ScratchDb &operator=(const ScratchDb &) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(m_connection); }
    // Runs `sql`; a failure is printed with the driver's text.
    bool exec(const QString &sql) const;
    // The first value of the first row, or an invalid QVariant.
    QVariant value(const QString &sql) const;
    QList<QVariantList> rows(const QString &sql) const;
    // Each row as its cells joined by "|", NULL written as "NULL".
    QStringList texts(const QString &sql) const;
    QStringList tables() const; // user tables, sorted
    QStringList recordedNames() const;
    // Every schema object and every row, for "nothing changed" comparisons.
    QString dump() const;

private:
    QTemporaryDir m_dir;
    QString m_connection;
};

// How a start of the database ended: `failed` names the migration that failed.
struct MigrationRun {
    bool ok = true;
    QString failed;
};

// What the application does at start: a database that records no name gets
// the current schema in one step; any other gets each pending migration of
// the list, its up and the recording of its name in one transaction. A name
// recorded n times covers the first n entries that carry it.
MigrationRun startDatabase(QSqlDatabase db);
// The second path alone, over the first `count` entries of the list (all when -1).
MigrationRun runPending(QSqlDatabase db, int count = -1);

// One column as the engine reports it.
struct ColumnInfo {
    QString name;
    QString type;
    bool notNull = false;
    QString defaultValue; // as declared, empty for none
    bool primaryKey = false;
    bool operator==(const ColumnInfo &) const = default;
};
QList<ColumnInfo> columnsOf(const QSqlDatabase &db, const QString &table);
// The column sets of each unique index of `table`, sorted.
QStringList uniqueKeysOf(const QSqlDatabase &db, const QString &table);
// Every index created by a statement (not by a key) as "table name (columns)", sorted.
QStringList namedIndexesOf(const QSqlDatabase &db);

// The expected shape of a current table. `columns` lists "name TYPE [PK [AI]] [NN] [=default]"
// separated by "|"; the key is the column of its UNIQUE ... ON CONFLICT REPLACE clause.
enum class Key { Replace, Refuse, None };
struct TableShape {
    const char *name;
    const char *keyColumn;
    Key key;
    const char *columns;
};
const QList<TableShape> &currentShapes();

// Checks a table of `db` against its shape, by the engine's own report and by
// inserting rows (rolled back afterwards): its columns with type, NOT NULL,
// default and primary key (in order unless `migrated`, where added columns
// stand last and printer_task keeps the defaults its migration gave it);
// that each default reads back; that each NOT NULL column refuses NULL; and
// that a second row with a stored key replaces, is refused or stays beside it.
// Returns what differs, empty when nothing does.
QString checkTable(const QSqlDatabase &db, const TableShape &shape, bool migrated);
