#pragma once

#include "entities/baseentity.h"
#include "entities/entityengine.h"

#include <QJsonObject>
#include <QStringList>

// Base of the gadget records whose times are text ("yyyy-MM-ddThh:mm:ss.zzz+00:00"
// where the core writes them). Otherwise as SyncEntityV2.
class SyncEntityV3 : public BaseEntity
{
    Q_GADGET
public:
    qint64 changed_mask = 0;
    QString uuid;
    QString created_at;
    QString updated_at;

    virtual QStringList columns() const = 0;
    virtual QString sqlValues() const = 0;
    virtual QVariantList sqlBindValues() const = 0;
    virtual QJsonObject toJson() const = 0;
    virtual void fromJson(const QJsonObject &json) = 0;
    virtual QJsonObject toChangedJson() const = 0;

    void set_uuid(const QString &value) { uuid = value; }
    void set_created_at(const QString &value) { created_at = value; }
    void set_updated_at(const QString &value) { updated_at = value; }

    // The current UTC time in the family's text form.
    static QString now();

protected:
    SyncEntityV3() = default;
    SyncEntityV3(const SyncEntityV3 &) = default;
    SyncEntityV3 &operator=(const SyncEntityV3 &) = default;
};
