#pragma once

#include "entities/baseentity.h"
#include "entities/entityengine.h"

#include <QJsonObject>
#include <QStringList>

// Base of the gadget records whose times are seconds since the epoch. The
// record's properties are its columns; every operation but tableName() is
// generated (VX_GADGET_ENTITY).
class SyncEntityV2 : public BaseEntity
{
    Q_GADGET
public:
    // Bit i stands for the record's property i; only setters add bits.
    qint64 changed_mask = 0;
    QString uuid;
    qint64 created_at = 0;
    qint64 updated_at = 0;

    virtual QStringList columns() const = 0;
    virtual QString sqlValues() const = 0;
    virtual QVariantList sqlBindValues() const = 0;
    virtual QJsonObject toJson() const = 0;
    virtual void fromJson(const QJsonObject &json) = 0;
    virtual QJsonObject toChangedJson() const = 0;

    // The base fields travel in every change body, so they mark nothing. A
    // record that declares its own property of the name hides these.
    void set_uuid(const QString &value) { uuid = value; }
    void set_created_at(qint64 value) { created_at = value; }
    void set_updated_at(qint64 value) { updated_at = value; }

protected:
    SyncEntityV2() = default;
    SyncEntityV2(const SyncEntityV2 &) = default;
    SyncEntityV2 &operator=(const SyncEntityV2 &) = default;
};
