#include "otherwriter.h"

#include <QAtomicInt>
#include <QSqlQuery>

OtherWriter::OtherWriter(const QString &path)
{
    static QAtomicInt counter;
    m_name = QStringLiteral("other-writer-%1").arg(counter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(path);
    db.open();
}

OtherWriter::~OtherWriter()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen()) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_name);
}

bool OtherWriter::hold()
{
    return QSqlQuery(QSqlDatabase::database(m_name, false)).exec(QStringLiteral("BEGIN IMMEDIATE"));
}

bool OtherWriter::release()
{
    return QSqlQuery(QSqlDatabase::database(m_name, false)).exec(QStringLiteral("ROLLBACK"));
}
