#pragma once

#include "entities/baseentity.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

// One row of an outgoing journal (`sync` or `http_sync`: the operation that
// writes it decides which). Travels by value between the journal model and
// the transports.
class Sync : public BaseEntity
{
public:
    static const QString TABLE_NAME;

    qint64 id = 0; // 0 until read back from a table
    QString uuid;  // the row's own key, by which it is marked delivered
    QString entity_uuid;
    QString name; // table of the changed entity, or the request kind
    QJsonObject body;
    bool is_sync = false;
    int updated_by = 0;
    qint64 updated_at = 0; // seconds since the epoch

    QString tableName() const override { return TABLE_NAME; }
    // NULL columns (rows carried over from the older layout) read as 0.
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};

Q_DECLARE_METATYPE(Sync)
