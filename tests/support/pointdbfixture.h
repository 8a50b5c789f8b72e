#pragma once

#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

class DBService;
class TempDataDir;

// A point.db of its own on the default connection, registered with the
// connection registry so pool threads open the same file, in WAL mode with
// a busy timeout: the migrated schema (or nothing) plus the tables given as
// CREATE statements.
// Started: as the application starts it instead, a private application data
// folder (see TempDataDir) with point.db opened and migrated there by
// DBService; the busy timeout is DBService's own.
class PointDbFixture
{
public:
    enum Schema { Migrated, Empty, Started };

    explicit PointDbFixture(Schema schema, const QStringList &extraTables = {},
                            int busyTimeoutMs = 5000);
    ~PointDbFixture();

    bool isReady() const { return m_ready; }
    QSqlDatabase db() const;
    // Runs one statement on the default connection; false (with a warning)
    // when it failed.
    bool exec(const QString &sql) const;
    // The first column of the first row, or an invalid value.
    QVariant scalar(const QString &sql) const;

    // The change journal (`sync`) as the flows left it: "name entity_uuid"
    // of every row in written order, and the body of an entity's newest row
    // (empty when it has none).
    QStringList journal() const;
    QJsonObject journalBody(const QString &entityUuid) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TempDataDir> m_data; // Started only
    std::unique_ptr<DBService> m_service; // Started only
    bool m_ready = false;
};
