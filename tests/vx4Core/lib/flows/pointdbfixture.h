#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A point.db of its own on the default connection, registered with the
// connection registry so pool threads open the same file, in WAL mode with
// a busy timeout, holding the tables given as CREATE statements.
class PointDbFixture
{
public:
    explicit PointDbFixture(const QStringList &createStatements, int busyTimeoutMs = 5000);
    ~PointDbFixture();

    QSqlDatabase db() const;
    QString path() const;
    // Runs one statement on the default connection; fails the test's QVERIFY
    // through the returned flag.
    bool exec(const QString &sql) const;
    // The first column of the first row, or an invalid value.
    QVariant scalar(const QString &sql) const;

    // The journal of flow commands as the schema declares it.
    static QString flowCommandsHashTable();
    // A table holding every column of the record T, one row per uuid.
    template<typename T>
    static QString entityTable()
    {
        const T record;
        QStringList columns = record.columns(); // a record may name a base column again
        columns.removeDuplicates();
        return QStringLiteral("CREATE TABLE `%1` (%2, UNIQUE (uuid) ON CONFLICT REPLACE)")
            .arg(record.tableName(), columns.join(QStringLiteral(", ")));
    }

private:
    QTemporaryDir m_dir;
};
