#pragma once

#include "entities/syncentity.h"

// A dispensing tap of the point, maintained on the server and only read here.
// Its key is `id`; the inherited uuid stays empty.
class Tap : public SyncEntity
{
public:
    static const QString TABLE_NAME;

    QString id; // an integer column, kept as text; a keg's tap_id refers to it
    QString name;
    int created_by = 0;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    Tap() = default;
    // Reads the first row of `query`; without one the tap stays invalid.
    explicit Tap(QSqlQuery query);

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return !id.isEmpty(); }
    QStringList columns() const override;
    QString sqlValues() const override;
    QVariantList sqlBindValues() const override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json) override;
};
