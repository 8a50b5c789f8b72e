#pragma once

#include "entities/syncentity.h"

// One check of a product marking code. Its key is req_id; the inherited uuid
// is not used.
class ChzLog : public SyncEntity
{
public:
    static const QString TABLE_NAME;

    QString req_id;
    QString req_timestamp; // Unix seconds as decimal text
    QString code;          // kept trimmed
    QString inst;
    QString version;
    bool is_sync = false;

    ChzLog() = default;
    ChzLog(const QString &req_id, const QString &req_timestamp, const QString &code,
           const QString &inst, const QString &version);
    ChzLog(const QString &req_id, qint64 req_timestamp, const QString &code, const QString &inst,
           const QString &version);

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return !req_id.isEmpty(); }
    QStringList columns() const override;
    QString sqlValues() const override;
    QVariantList sqlBindValues() const override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json) override;
};
