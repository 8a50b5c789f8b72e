#pragma once

#include <QJsonObject>
#include <QMetaObject>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

class SyncEntityV2;
class SyncEntityV3;

// The generated members of the gadget families. Every operation walks the
// member's meta-object, so a column is one property line in its record.
// `gadget` is the record itself (the most derived object); `base` is the same
// record seen as its family base, which holds the mask and the base fields.
template<typename Family>
class GadgetEngine
{
public:
    static void fromQuery(Family &base, const QMetaObject &meta, void *gadget,
                          const QSqlQuery &query);
    static void fromJson(Family &base, const QMetaObject &meta, void *gadget,
                         const QJsonObject &json);
    static bool isValid(const Family &base, const QMetaObject &meta, const void *gadget);
    static QStringList columns(const QMetaObject &meta);
    static QString sqlValues(const Family &base, const QMetaObject &meta, const void *gadget);
    // The row of sqlValues() as values to bind, in columns() order; a null
    // QVariant stands for NULL.
    static QVariantList sqlBindValues(const Family &base, const QMetaObject &meta,
                                      const void *gadget);
    static QJsonObject toJson(const Family &base, const QMetaObject &meta, const void *gadget);
    static QJsonObject toChangedJson(const Family &base, const QMetaObject &meta,
                                     const void *gadget);
    // The mask bit of the record's own property `name`; 0 when it has none.
    static qint64 bit(const QMetaObject &meta, const char *name);
};

extern template class GadgetEngine<SyncEntityV2>;
extern template class GadgetEngine<SyncEntityV3>;

namespace vx {
// The typed side of a record's columns, for code that moves many rows
// (entities/rowcodec.h): each VX_PROPERTY also declares a static
// vxColumn(ColumnLine<its line>, record) that names the column and points at
// its field. Lines are the same in every file that includes the record,
// unlike a counter.
template<int Line>
struct ColumnLine
{
};

template<typename Record, typename Field>
struct GadgetColumn
{
    const char *name;
    bool zeroIsNull; // false for VX_PROPERTY_ZERO
    Field Record::*member;
};
} // namespace vx

#define VX_COLUMN_ACCESS(Type, Name, ZeroIsNull)                                                    \
    template<typename Record>                                                                      \
    static constexpr vx::GadgetColumn<Record, Type> vxColumn(vx::ColumnLine<__LINE__>,              \
                                                             const Record *)                       \
    {                                                                                              \
        return {#Name, ZeroIsNull, &Record::Name};                                                 \
    }

// One column of a gadget record: the property, its field and a setter that
// marks it changed. A 0 in it is "not set" and renders as NULL / null.
#define VX_PROPERTY(Type, Name)                                                                    \
    Q_PROPERTY(Type Name MEMBER Name FINAL)                                                        \
public:                                                                                            \
    Type Name{};                                                                                   \
    void set_##Name(const Type &value)                                                             \
    {                                                                                              \
        Name = value;                                                                              \
        markChanged(#Name);                                                                        \
    }                                                                                              \
    VX_COLUMN_ACCESS(Type, Name, true)

// A column whose 0 is a real value (an amount, a count): written as 0.
#define VX_PROPERTY_ZERO(Type, Name)                                                               \
    Q_PROPERTY(Type Name MEMBER Name STORED false FINAL)                                           \
public:                                                                                            \
    Type Name{};                                                                                   \
    void set_##Name(const Type &value)                                                             \
    {                                                                                              \
        Name = value;                                                                              \
        markChanged(#Name);                                                                        \
    }                                                                                              \
    VX_COLUMN_ACCESS(Type, Name, false)

// The generated members of a record of `Family` (SyncEntityV2 or
// SyncEntityV3); goes right after Q_GADGET.
#define VX_GADGET_ENTITY(Family)                                                                   \
public:                                                                                            \
    /* The record's columns are declared on the lines after this one. */                          \
    static constexpr int vxFirstColumnLine = __LINE__;                                             \
    void fromQuery(const QSqlQuery &query) override                                                \
    {                                                                                              \
        GadgetEngine<Family>::fromQuery(*this, staticMetaObject, this, query);                     \
    }                                                                                              \
    bool isValid() const override                                                                  \
    {                                                                                              \
        return GadgetEngine<Family>::isValid(*this, staticMetaObject, this);                       \
    }                                                                                              \
    QStringList columns() const override                                                           \
    {                                                                                              \
        return GadgetEngine<Family>::columns(staticMetaObject);                                    \
    }                                                                                              \
    QString sqlValues() const override                                                             \
    {                                                                                              \
        return GadgetEngine<Family>::sqlValues(*this, staticMetaObject, this);                     \
    }                                                                                              \
    QVariantList sqlBindValues() const override                                                    \
    {                                                                                              \
        return GadgetEngine<Family>::sqlBindValues(*this, staticMetaObject, this);                 \
    }                                                                                              \
    QJsonObject toJson() const override                                                            \
    {                                                                                              \
        return GadgetEngine<Family>::toJson(*this, staticMetaObject, this);                        \
    }                                                                                              \
    void fromJson(const QJsonObject &json) override                                                \
    {                                                                                              \
        GadgetEngine<Family>::fromJson(*this, staticMetaObject, this, json);                       \
    }                                                                                              \
    QJsonObject toChangedJson() const override                                                     \
    {                                                                                              \
        return GadgetEngine<Family>::toChangedJson(*this, staticMetaObject, this);                 \
    }                                                                                              \
    /* Marks the record's own property `name` changed. */                                         \
    void markChanged(const char *name)                                                             \
    {                                                                                              \
        changed_mask |= GadgetEngine<Family>::bit(staticMetaObject, name);                         \
    }                                                                                              \
                                                                                                   \
private:
