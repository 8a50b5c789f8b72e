#pragma once

#include <QSqlDatabase>
#include <QString>

// A second connection to a database file, standing for another writer: while
// it holds its write transaction, every write of the test's own connection
// waits its busy timeout and fails.
class OtherWriter
{
public:
    explicit OtherWriter(const QString &path);
    ~OtherWriter();
    OtherWriter(const OtherWriter &) = delete;
    OtherWriter &operator=(const OtherWriter &) = delete;

    bool hold();    // BEGIN IMMEDIATE
    bool release(); // ROLLBACK

private:
    QString m_name;
};
