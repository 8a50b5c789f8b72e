#pragma once

#include "entities/baseentity.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

// A synchronised record with hand-written rendering around a text key.
class SyncEntity : public BaseEntity
{
    Q_GADGET
public:
    QString uuid;

    virtual QStringList columns() const = 0;
    virtual QString sqlValues() const = 0;
    // The row of sqlValues() as values to bind, in columns() order; a null
    // QVariant stands for NULL.
    virtual QVariantList sqlBindValues() const = 0;
    virtual QJsonObject toJson() const = 0;
    virtual void fromJson(const QJsonObject &json) = 0;

    // Every single quote doubled: the only escape an SQLite text literal has.
    static QString escape(const QString &text);
    // The text quoted and escaped; two quotes for an empty text.
    static QString quoted(const QString &text);
    // "NULL" for an empty text, otherwise the quoted text.
    static QString sqlValue(const QString &text);
    // "NULL" for 0, otherwise the decimal digits.
    static QString sqlValue(qint64 value);
    // The bound forms of quoted() and sqlValue(): a text that is never NULL,
    // and NULL for an empty text or for 0.
    static QVariant bindText(const QString &text);
    static QVariant bindValue(const QString &text);
    static QVariant bindValue(qint64 value);
    static QJsonValue jsonValue(const QString &text);
    static QJsonValue jsonValue(qint64 value);

protected:
    SyncEntity() = default;
    SyncEntity(const SyncEntity &) = default;
    SyncEntity &operator=(const SyncEntity &) = default;
};
