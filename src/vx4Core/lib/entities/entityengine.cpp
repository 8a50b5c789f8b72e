#include "entities/entityengine.h"

#include "entities/syncentity.h"
#include "entities/syncentityv2.h"
#include "entities/syncentityv3.h"

#include <QJsonValue>
#include <QMetaProperty>
#include <QSqlRecord>
#include <QVariant>
#include <cmath>

namespace {

const char *const UUID = "uuid";
const char *const CREATED_AT = "created_at";
const char *const UPDATED_AT = "updated_at";
const char *const TAIL[] = {UUID, CREATED_AT, UPDATED_AT};

const QString NULL_SQL = QStringLiteral("NULL");

// How a family keeps the two base times.
template<typename Family>
struct TimeRules;

template<>
struct TimeRules<SyncEntityV2>
{
    static QVariant fromSql(const QVariant &value) { return QVariant(value.toLongLong()); }
    // Only an integral number is a time; text or a fraction reads as 0.
    static QVariant fromJson(const QJsonValue &value) { return QVariant(value.toInteger(0)); }
    static QString sql(const QVariant &value) { return QString::number(value.toLongLong()); }
    static QVariant bind(const QVariant &value) { return QVariant(value.toLongLong()); }
    static QJsonValue json(const QVariant &value) { return QJsonValue(value.toLongLong()); }
    static QVariant field(const SyncEntityV2 &base, const char *name)
    {
        return QVariant(qstrcmp(name, CREATED_AT) == 0 ? base.created_at : base.updated_at);
    }
    static void setField(SyncEntityV2 &base, const char *name, const QVariant &value)
    {
        (qstrcmp(name, CREATED_AT) == 0 ? base.created_at : base.updated_at) = value.toLongLong();
    }
};

template<>
struct TimeRules<SyncEntityV3>
{
    static QVariant fromSql(const QVariant &value) { return QVariant(value.toString()); }
    static QVariant fromJson(const QJsonValue &value) { return QVariant(value.toString()); }
    static QString sql(const QVariant &value) { return SyncEntity::quoted(value.toString()); }
    static QVariant bind(const QVariant &value) { return QVariant(value.toString()); }
    static QJsonValue json(const QVariant &value) { return QJsonValue(value.toString()); }
    static QVariant field(const SyncEntityV3 &base, const char *name)
    {
        return QVariant(qstrcmp(name, CREATED_AT) == 0 ? base.created_at : base.updated_at);
    }
    static void setField(SyncEntityV3 &base, const char *name, const QVariant &value)
    {
        (qstrcmp(name, CREATED_AT) == 0 ? base.created_at : base.updated_at) = value.toString();
    }
};

bool isZero(const QMetaProperty &property, const QVariant &value)
{
    // STORED false marks an integer whose 0 is a real value.
    return property.isStored() && value.toLongLong() == 0;
}

// The value a column receives: a null QVariant where the column gets NULL.
// Both the literal row of sqlValues() and the bound row of sqlBindValues()
// follow it, so a bound insert stores exactly what a literal insert would.
QVariant sqlVariant(const QMetaProperty &property, const QVariant &value)
{
    switch (property.metaType().id()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
        return isZero(property, value) ? QVariant() : QVariant(value.toLongLong());
    case QMetaType::Bool:
        return QVariant(value.toBool() ? 1 : 0);
    case QMetaType::Double:
        // A NaN or infinity has no SQL literal; one bad value must not fail a
        // whole list insert.
        return std::isfinite(value.toDouble()) ? QVariant(value.toDouble()) : QVariant();
    default:
        Q_ASSERT_X(false, "sqlVariant", property.name());
        return QVariant();
    }
}

QString renderSql(const QMetaProperty &property, const QVariant &value)
{
    const QVariant sql = sqlVariant(property, value);
    if (sql.isNull())
        return NULL_SQL;
    switch (property.metaType().id()) {
    case QMetaType::QString:
        return SyncEntity::quoted(sql.toString());
    case QMetaType::Double:
        return value.toString();
    default:
        return sql.toString();
    }
}

QJsonValue renderJson(const QMetaProperty &property, const QVariant &value)
{
    switch (property.metaType().id()) {
    case QMetaType::QString:
        return SyncEntity::jsonValue(value.toString());
    case QMetaType::Int:
    case QMetaType::LongLong:
        return isZero(property, value) ? QJsonValue(QJsonValue::Null)
                                       : QJsonValue(value.toLongLong());
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    case QMetaType::Double: {
        const double number = value.toDouble();
        return std::isfinite(number) ? QJsonValue(number) : QJsonValue(QJsonValue::Null);
    }
    default:
        Q_ASSERT_X(false, "renderJson", property.name());
        return QJsonValue(QJsonValue::Null);
    }
}

// A NULL column or JSON null is "no value": the property keeps what it has
// (its default in a fresh record). A value that does not convert is refused
// by the property system and leaves the property unchanged as well.
void writeProperty(const QMetaProperty &property, void *gadget, const QVariant &value)
{
    if (!value.isNull())
        property.writeOnGadget(gadget, value);
}

// The record's own property of a base name, or an invalid property.
QMetaProperty ownProperty(const QMetaObject &meta, const char *name)
{
    const int index = meta.indexOfProperty(name);
    return index >= 0 ? meta.property(index) : QMetaProperty();
}

template<typename Family>
QVariant tailValue(const Family &base, const QMetaObject &meta, const void *gadget,
                   const char *name)
{
    const QMetaProperty own = ownProperty(meta, name);
    if (own.isValid())
        return own.readOnGadget(gadget);
    if (qstrcmp(name, UUID) == 0)
        return QVariant(base.uuid);
    return TimeRules<Family>::field(base, name);
}

template<typename Family>
void setTailValue(Family &base, const QMetaObject &meta, void *gadget, const char *name,
                  const QVariant &value)
{
    const QMetaProperty own = ownProperty(meta, name);
    if (own.isValid())
        own.writeOnGadget(gadget, value);
    else if (qstrcmp(name, UUID) == 0)
        base.uuid = value.toString();
    else
        TimeRules<Family>::setField(base, name, value);
}

template<typename Family>
QJsonObject renderJsonObject(const Family &base, const QMetaObject &meta, const void *gadget,
                             bool changedOnly)
{
    QJsonObject json;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const int bit = i - meta.propertyOffset();
        if (changedOnly && !(quint64(base.changed_mask) & (quint64(1) << bit)))
            continue;
        const QMetaProperty property = meta.property(i);
        json.insert(QLatin1String(property.name()),
                    renderJson(property, property.readOnGadget(gadget)));
    }
    // The base names are in every body and replace a property of that name.
    json.insert(QLatin1String(UUID), tailValue(base, meta, gadget, UUID).toString());
    for (const char *name : {CREATED_AT, UPDATED_AT})
        json.insert(QLatin1String(name),
                    TimeRules<Family>::json(tailValue(base, meta, gadget, name)));
    return json;
}

// A record that declares a base column itself (its own created_at, say) has
// it in the row once, at its own place and in its own rendering, as the
// stored rows always had it: with a name listed twice SQLite takes the first.
bool declaresBaseColumn(const QMetaObject &meta, const char *name)
{
    return meta.indexOfProperty(name) >= meta.propertyOffset();
}

} // namespace

template<typename Family>
void GadgetEngine<Family>::fromQuery(Family &base, const QMetaObject &meta, void *gadget,
                                     const QSqlQuery &query)
{
    if (!query.isValid())
        return;
    const QSqlRecord record = query.record();
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        const int column = record.indexOf(QLatin1String(property.name()));
        if (column >= 0)
            writeProperty(property, gadget, query.value(column));
    }
    const int uuidColumn = record.indexOf(QLatin1String(UUID));
    if (uuidColumn >= 0)
        setTailValue(base, meta, gadget, UUID, QVariant(query.value(uuidColumn).toString()));
    for (const char *name : {CREATED_AT, UPDATED_AT}) {
        const int column = record.indexOf(QLatin1String(name));
        if (column >= 0)
            setTailValue(base, meta, gadget, name, TimeRules<Family>::fromSql(query.value(column)));
    }
}

template<typename Family>
void GadgetEngine<Family>::fromJson(Family &base, const QMetaObject &meta, void *gadget,
                                    const QJsonObject &json)
{
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        const auto it = json.constFind(QLatin1String(property.name()));
        if (it != json.constEnd())
            writeProperty(property, gadget, it->toVariant());
    }
    if (json.contains(QLatin1String(UUID)))
        setTailValue(base, meta, gadget, UUID, QVariant(json.value(QLatin1String(UUID)).toString()));
    for (const char *name : {CREATED_AT, UPDATED_AT}) {
        if (json.contains(QLatin1String(name)))
            setTailValue(base, meta, gadget, name,
                         TimeRules<Family>::fromJson(json.value(QLatin1String(name))));
    }
}

template<typename Family>
bool GadgetEngine<Family>::isValid(const Family &base, const QMetaObject &meta,
                                   const void *gadget)
{
    return !tailValue(base, meta, gadget, UUID).toString().isEmpty();
}

template<typename Family>
QStringList GadgetEngine<Family>::columns(const QMetaObject &meta)
{
    QStringList names;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        names.append(QLatin1String(meta.property(i).name()));
    for (const char *name : TAIL) {
        if (!declaresBaseColumn(meta, name))
            names.append(QLatin1String(name));
    }
    return names;
}

template<typename Family>
QString GadgetEngine<Family>::sqlValues(const Family &base, const QMetaObject &meta,
                                        const void *gadget)
{
    QStringList values;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        values.append(renderSql(property, property.readOnGadget(gadget)));
    }
    // The tail is never NULL: an empty uuid is '' and a time 0 is 0. Its texts
    // are escaped like every other text, since received rows reach an insert.
    if (!declaresBaseColumn(meta, UUID))
        values.append(SyncEntity::quoted(tailValue(base, meta, gadget, UUID).toString()));
    for (const char *name : {CREATED_AT, UPDATED_AT}) {
        if (!declaresBaseColumn(meta, name))
            values.append(TimeRules<Family>::sql(tailValue(base, meta, gadget, name)));
    }
    return QLatin1Char('(') + values.join(QLatin1Char(',')) + QLatin1Char(')');
}

template<typename Family>
QVariantList GadgetEngine<Family>::sqlBindValues(const Family &base, const QMetaObject &meta,
                                                 const void *gadget)
{
    QVariantList values;
    values.reserve(meta.propertyCount() - meta.propertyOffset() + 3);
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        values.append(sqlVariant(property, property.readOnGadget(gadget)));
    }
    // Like sqlValues(): the tail is never NULL.
    if (!declaresBaseColumn(meta, UUID))
        values.append(QVariant(tailValue(base, meta, gadget, UUID).toString()));
    for (const char *name : {CREATED_AT, UPDATED_AT}) {
        if (!declaresBaseColumn(meta, name))
            values.append(TimeRules<Family>::bind(tailValue(base, meta, gadget, name)));
    }
    return values;
}

template<typename Family>
QJsonObject GadgetEngine<Family>::toJson(const Family &base, const QMetaObject &meta,
                                         const void *gadget)
{
    return renderJsonObject(base, meta, gadget, false);
}

template<typename Family>
QJsonObject GadgetEngine<Family>::toChangedJson(const Family &base, const QMetaObject &meta,
                                                const void *gadget)
{
    return renderJsonObject(base, meta, gadget, true);
}

template<typename Family>
qint64 GadgetEngine<Family>::bit(const QMetaObject &meta, const char *name)
{
    const int index = meta.indexOfProperty(name);
    if (index < meta.propertyOffset())
        return 0;
    const int position = index - meta.propertyOffset();
    Q_ASSERT_X(position < 64, "GadgetEngine::bit", "a record has at most 64 properties");
    return qint64(quint64(1) << position);
}

template class GadgetEngine<SyncEntityV2>;
template class GadgetEngine<SyncEntityV3>;
