#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

// A point.db of its own on the default connection, registered with the
// connection registry so pool threads open the same file, in WAL mode with
// a busy timeout: the migrated schema (or nothing) plus the tables given as
// CREATE statements.
class PointDbFixture
{
public:
    enum Schema { Migrated, Empty };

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

private:
    QTemporaryDir m_dir;
    bool m_ready = false;
};
