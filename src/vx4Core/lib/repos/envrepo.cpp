#include "envrepo.h"

#include "shared/asyncsqlquery.h"
#include "shared/dbconnectionregistry.h"
#include "shared/dbdamagemark.h"
#include "shared/exceptions.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

namespace {
const QString insertSql =
    QStringLiteral("INSERT INTO config (key, value, updated_at) VALUES (:key, :value, :updated_at)");
const QString selectSql = QStringLiteral("SELECT value FROM config WHERE key = :key ");

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

QString storedText(const QVariant &value)
{
    QString text;
    if (value.metaType().id() == QMetaType::QJsonObject)
        text = QString::fromUtf8(QJsonDocument(value.toJsonObject()).toJson(QJsonDocument::Compact));
    else if (value.metaType().id() == QMetaType::QVariantMap)
        text = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(value.toMap()))
                                     .toJson(QJsonDocument::Compact));
    else
        text = value.toString();
    // A null text would bind as NULL; the stored form of "nothing" is empty text.
    return text.isNull() ? QStringLiteral("") : text;
}
}

ENVRepo::ENVRepo(QObject *parent) : QObject(parent) {}

void ENVRepo::insertENV(QString name, QVariant value)
{
    QSqlQuery query(DbConnectionRegistry::instance()->database());
    query.prepare(insertSql);
    query.bindValue(QStringLiteral(":key"), name);
    query.bindValue(QStringLiteral(":value"), value);
    query.bindValue(QStringLiteral(":updated_at"), now());
    if (!query.exec()) {
        DbDamageMark::note(query.lastError());
        throw DBException(query.lastError());
    }
}

QString ENVRepo::selectENV(QString name)
{
    QSqlQuery query(DbConnectionRegistry::instance()->database());
    query.prepare(selectSql);
    query.bindValue(QStringLiteral(":key"), name);
    if (!query.exec()) {
        DbDamageMark::note(query.lastError());
        throw DBException(query.lastError());
    }
    return AsyncSQLQuery::nextRow(query) ? query.value(0).toString() : QString();
}

QFuture<void> ENVRepo::asyncInsertENV(QString name, QVariant value)
{
    const SqlBinds binds = {
        {QStringLiteral(":key"), name},
        {QStringLiteral(":value"), storedText(value)},
        {QStringLiteral(":updated_at"), now()},
    };
    return AsyncSQLQuery::read<bool>(insertSql, binds, [](QSqlQuery &) { return true; })
        .then([](bool) {});
}

QFuture<QVariant> ENVRepo::asyncSelectENV(QString name)
{
    return AsyncSQLQuery::read<QVariant>(
        selectSql, {{QStringLiteral(":key"), name}},
        [](QSqlQuery &query) { return AsyncSQLQuery::nextRow(query) ? query.value(0) : QVariant(); });
}
