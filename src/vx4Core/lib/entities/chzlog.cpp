#include "entities/chzlog.h"

#include "entities/rowreader.h"

const QString ChzLog::TABLE_NAME = QStringLiteral("chz_logs");

ChzLog::ChzLog(const QString &req_id, const QString &req_timestamp, const QString &code,
               const QString &inst, const QString &version)
    : req_id(req_id), req_timestamp(req_timestamp), code(code.trimmed()), inst(inst),
      version(version)
{}

ChzLog::ChzLog(const QString &req_id, qint64 req_timestamp, const QString &code,
               const QString &inst, const QString &version)
    : ChzLog(req_id, QString::number(req_timestamp), code, inst, version)
{}

void ChzLog::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    req_id = row["req_id"].toString();
    req_timestamp = row["req_timestamp"].toString();
    code = row["code"].toString();
    inst = row["inst"].toString();
    version = row["version"].toString();
    is_sync = row["is_sync"].toBool();
}

QStringList ChzLog::columns() const
{
    return {QStringLiteral("req_id"), QStringLiteral("req_timestamp"), QStringLiteral("code"),
            QStringLiteral("inst"),   QStringLiteral("version"),       QStringLiteral("is_sync")};
}

QString ChzLog::sqlValues() const
{
    const QStringList values = {quoted(req_id),   quoted(req_timestamp),
                                quoted(code),     sqlValue(inst),
                                sqlValue(version), is_sync ? QStringLiteral("1") : QStringLiteral("0")};
    return QLatin1Char('(') + values.join(QLatin1String(", ")) + QLatin1Char(')');
}

QVariantList ChzLog::sqlBindValues() const
{
    return {bindText(req_id), bindText(req_timestamp), bindText(code),
            bindValue(inst),  bindValue(version),      is_sync ? 1 : 0};
}

QJsonObject ChzLog::toJson() const
{
    return {{QStringLiteral("req_id"), req_id},   {QStringLiteral("req_timestamp"), req_timestamp},
            {QStringLiteral("code"), code},       {QStringLiteral("inst"), inst},
            {QStringLiteral("version"), version}, {QStringLiteral("is_sync"), is_sync}};
}

void ChzLog::fromJson(const QJsonObject &json)
{
    req_id = json.value(QLatin1String("req_id")).toString();
    req_timestamp = json.value(QLatin1String("req_timestamp")).toString();
    code = json.value(QLatin1String("code")).toString();
    inst = json.value(QLatin1String("inst")).toString();
    version = json.value(QLatin1String("version")).toString();
    is_sync = json.value(QLatin1String("is_sync")).toBool();
}
