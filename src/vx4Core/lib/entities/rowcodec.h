#pragma once

#include "entities/entityengine.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

// Typed row codecs for code that moves many rows of one table at a time: a
// received JSON row into a record, a record into the values of an insert, a
// stored row into a record. A codec's columns come from the record's own
// VX_PROPERTY lines (the declaration the meta-object is made from as well),
// each with its type and a pointer to its field, and it gives exactly what
// the engine's property-driven fromJson(), sqlBindValues() and fromQuery()
// give, without a QVariant per value. A value of an unusual kind (a number for
// a text column, a text in a number column) still goes through QVariant's
// conversion, so the rules stay the property system's.
namespace vx {

template<typename T, int Line>
concept HasColumnAt = requires(const T *record) { T::vxColumn(ColumnLine<Line>{}, record); };

// How many lines after VX_GADGET_ENTITY the columns of a record may reach: a
// record with 64 properties (the most its change mask holds) and some
// comments. RowCodec checks the columns it found against the meta-object.
inline constexpr int ColumnLineWindow = 96;

template<typename T, int... I>
constexpr auto columnLinesOf(std::integer_sequence<int, I...>)
{
    constexpr int first = T::vxFirstColumnLine + 1;
    std::array<int, (std::size_t(0) + ... + std::size_t(HasColumnAt<T, first + I>))> lines{};
    std::size_t next = 0;
    ((HasColumnAt<T, first + I> ? void(lines[next++] = first + I) : void()), ...);
    return lines;
}

enum class FieldType { Text, Int, LongLong, Bool, Real };

// The property system's way: a value that converts is written, one that does
// not leaves the field as it is (rowcodec.cpp, one copy for every record).
void convertInto(QString &field, const QVariant &value);
void convertInto(int &field, const QVariant &value);
void convertInto(qlonglong &field, const QVariant &value);
void convertInto(bool &field, const QVariant &value);
void convertInto(double &field, const QVariant &value);

// What fromJson() makes of a JSON value for a field of that type; null
// leaves the field as it is.
void fieldFromJson(QString &field, const QJsonValue &value);
void fieldFromJson(int &field, const QJsonValue &value);
void fieldFromJson(qlonglong &field, const QJsonValue &value);
void fieldFromJson(bool &field, const QJsonValue &value);
void fieldFromJson(double &field, const QJsonValue &value);

// What fromQuery() makes of column i of the current row for a field of that
// type; NULL leaves the field as it is.
template<typename Source, typename Field>
void readField(Field &field, const Source &source, int i)
{
    const int type = source.type(i);
    if (type == Source::Null)
        return;
    if constexpr (std::is_same_v<Field, QString>) {
        if (type == Source::Text)
            return void(field = source.text(i));
    } else if constexpr (std::is_same_v<Field, double>) {
        if (type == Source::Real)
            return void(field = source.real(i));
        if (type == Source::Integer)
            return void(field = double(source.integer(i)));
    } else if constexpr (std::is_same_v<Field, bool>) {
        if (type == Source::Integer)
            return void(field = source.integer(i) != 0);
    } else if constexpr (std::is_same_v<Field, qlonglong>) {
        if (type == Source::Integer)
            return void(field = source.integer(i));
    } else {
        if (type == Source::Integer) {
            const qint64 number = source.integer(i);
            if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
                return void(field = int(number));
        }
    }
    convertInto(field, source.variant(i));
}

} // namespace vx

// The codec of record T (a VX_GADGET_ENTITY record). Its columns are the
// record's properties in declaration order, then uuid, created_at and
// updated_at unless the record declares them itself: the distinct names of
// T::columns(), in that order. The operations are templates on the statement
// they bind to or read from, which never appears here.
template<typename T>
class RowCodec
{
public:
    static constexpr auto lines =
        vx::columnLinesOf<T>(std::make_integer_sequence<int, vx::ColumnLineWindow>{});
    static constexpr int propertyCount = int(lines.size());

    // The distinct column names, as the statements list them.
    static QStringList columnNames() { return layout().names; }
    static int columnCount() { return int(layout().names.size()); }

    // What isValid() tells (a uuid, the record's own or the base one), without
    // the meta-object.
    static bool isValid(const T &row) { return !row.uuid.isEmpty(); }

    // Lays the members of a received row over `row`: a member that names a
    // column sets it as fromJson() would on a fresh record (null or a value
    // that does not convert: the default), the others stay. On a fresh record
    // this is fromJson(); on a stored one, the merge of a received row.
    static void applyJson(T &row, const QJsonObject &json)
    {
        const Layout &l = layout();
        for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
            const int which = l.jsonTargets.value(it.key(), NoTarget);
            if (which >= 0) {
                const Column &column = l.columns[which];
                switch (column.type) {
                case vx::FieldType::Text:
                    setFromJson(row.*column.text, l.fresh.*column.text, it.value());
                    break;
                case vx::FieldType::Int:
                    setFromJson(row.*column.integer, l.fresh.*column.integer, it.value());
                    break;
                case vx::FieldType::LongLong:
                    setFromJson(row.*column.longInteger, l.fresh.*column.longInteger, it.value());
                    break;
                case vx::FieldType::Bool:
                    setFromJson(row.*column.boolean, l.fresh.*column.boolean, it.value());
                    break;
                case vx::FieldType::Real:
                    setFromJson(row.*column.real, l.fresh.*column.real, it.value());
                    break;
                }
            } else if (which == UuidTarget) {
                // The base names follow their own rule, whoever holds them.
                row.uuid = it.value().toString();
            } else if (which == CreatedAtTarget) {
                timeFromJson(row.created_at, it.value());
            } else if (which == UpdatedAtTarget) {
                timeFromJson(row.updated_at, it.value());
            }
        }
    }

    // The values of the record's insert, in columnNames() order, as
    // sqlBindValues() has them: sink.bindNull(i), bindInteger(i, qint64),
    // bindReal(i, double) or bindText(i, const QString &); a text is bound by
    // reference and must live until the statement ran.
    template<typename Sink>
    static void write(const T &row, Sink &sink)
    {
        const Layout &l = layout();
        for (int i = 0; i < propertyCount; ++i) {
            const Column &column = l.columns[i];
            switch (column.type) {
            case vx::FieldType::Text: {
                const QString &text = row.*column.text;
                if (text.isEmpty())
                    sink.bindNull(i);
                else
                    sink.bindText(i, text);
                break;
            }
            case vx::FieldType::Int:
                bindNumber(sink, i, qint64(row.*column.integer), column.zeroIsNull);
                break;
            case vx::FieldType::LongLong:
                bindNumber(sink, i, row.*column.longInteger, column.zeroIsNull);
                break;
            case vx::FieldType::Bool:
                sink.bindInteger(i, row.*column.boolean ? 1 : 0);
                break;
            case vx::FieldType::Real: {
                const double number = row.*column.real;
                if (std::isfinite(number))
                    sink.bindReal(i, number);
                else
                    sink.bindNull(i);
                break;
            }
            }
        }
        // The tail is never NULL but for a null text, as QSqlQuery binds it.
        if (!l.ownUuid)
            bindTail(sink, l.uuidColumn, row.uuid);
        if (!l.ownCreatedAt)
            bindTail(sink, l.createdAtColumn, row.created_at);
        if (!l.ownUpdatedAt)
            bindTail(sink, l.updatedAtColumn, row.updated_at);
    }

    // Fills `row` (a fresh record) from the current row of `source`, whose
    // columns are columnNames(), as fromQuery() does: a NULL leaves the
    // default. `source` tells the stored type of column i with type(i) (its
    // constants Integer, Real, Text, Null) and gives integer(i), real(i),
    // text(i) and variant(i) (the value as QSqlQuery would have it).
    template<typename Source>
    static void read(T &row, const Source &source)
    {
        const Layout &l = layout();
        for (int i = 0; i < propertyCount; ++i) {
            const Column &column = l.columns[i];
            if (column.isTail)
                continue; // read by the tail's rule below
            switch (column.type) {
            case vx::FieldType::Text:
                vx::readField(row.*column.text, source, i);
                break;
            case vx::FieldType::Int:
                vx::readField(row.*column.integer, source, i);
                break;
            case vx::FieldType::LongLong:
                vx::readField(row.*column.longInteger, source, i);
                break;
            case vx::FieldType::Bool:
                vx::readField(row.*column.boolean, source, i);
                break;
            case vx::FieldType::Real:
                vx::readField(row.*column.real, source, i);
                break;
            }
        }
        readTail(source, l.uuidColumn, row.uuid);
        readTail(source, l.createdAtColumn, row.created_at);
        readTail(source, l.updatedAtColumn, row.updated_at);
    }

private:
    enum { NoTarget = -1, UuidTarget = -2, CreatedAtTarget = -3, UpdatedAtTarget = -4 };

    struct Column
    {
        vx::FieldType type = vx::FieldType::Text;
        bool zeroIsNull = true;
        bool isTail = false; // the record's own uuid, created_at or updated_at
        QString T::*text = nullptr;
        int T::*integer = nullptr;
        qlonglong T::*longInteger = nullptr;
        bool T::*boolean = nullptr;
        double T::*real = nullptr;
    };

    struct Layout
    {
        std::array<Column, lines.size()> columns; // the properties
        QStringList names;
        QHash<QString, int> jsonTargets;
        T fresh;
        bool ownUuid = false;
        bool ownCreatedAt = false;
        bool ownUpdatedAt = false;
        int uuidColumn = 0;
        int createdAtColumn = 0;
        int updatedAtColumn = 0;
    };

    template<typename Field>
    static Column makeColumn(const vx::GadgetColumn<T, Field> &declared)
    {
        Column column;
        column.zeroIsNull = declared.zeroIsNull;
        if constexpr (std::is_same_v<Field, QString>) {
            column.type = vx::FieldType::Text;
            column.text = declared.member;
        } else if constexpr (std::is_same_v<Field, int>) {
            column.type = vx::FieldType::Int;
            column.integer = declared.member;
        } else if constexpr (std::is_same_v<Field, qlonglong>) {
            column.type = vx::FieldType::LongLong;
            column.longInteger = declared.member;
        } else if constexpr (std::is_same_v<Field, bool>) {
            column.type = vx::FieldType::Bool;
            column.boolean = declared.member;
        } else {
            static_assert(std::is_same_v<Field, double>, "a column type the codec does not know");
            column.type = vx::FieldType::Real;
            column.real = declared.member;
        }
        return column;
    }

    static Layout makeLayout()
    {
        Layout l;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            const T *record = nullptr;
            ((l.columns[I] = makeColumn(T::vxColumn(vx::ColumnLine<lines[I]>{}, record)),
              l.names.append(QLatin1String(T::vxColumn(vx::ColumnLine<lines[I]>{}, record).name))),
             ...);
        }(std::make_index_sequence<lines.size()>{});
        for (int i = 0; i < l.names.size(); ++i)
            l.jsonTargets.insert(l.names.at(i), i);
        const auto tail = [&](const char *name, bool &own, int &column, int target) {
            column = int(l.names.indexOf(QLatin1String(name)));
            own = column >= 0;
            if (own) {
                l.columns[column].isTail = true;
            } else {
                column = int(l.names.size());
                l.names.append(QLatin1String(name));
            }
            l.jsonTargets.insert(QLatin1String(name), target);
        };
        tail("uuid", l.ownUuid, l.uuidColumn, UuidTarget);
        tail("created_at", l.ownCreatedAt, l.createdAtColumn, CreatedAtTarget);
        tail("updated_at", l.ownUpdatedAt, l.updatedAtColumn, UpdatedAtTarget);
        // A column outside the searched lines would be lost without a word.
        const QMetaObject &meta = T::staticMetaObject;
        Q_ASSERT_X(propertyCount == meta.propertyCount() - meta.propertyOffset(),
                   "RowCodec", "a record's columns reach past vx::ColumnLineWindow");
        return l;
    }

    static const Layout &layout()
    {
        static const Layout made = makeLayout();
        return made;
    }

    // A member that names a column starts from the fresh record's value (its
    // constructor may set one), as filling a fresh record would.
    template<typename Field>
    static void setFromJson(Field &field, const Field &fresh, const QJsonValue &value)
    {
        field = fresh;
        vx::fieldFromJson(field, value);
    }

    static void timeFromJson(QString &time, const QJsonValue &value) { time = value.toString(); }
    static void timeFromJson(qint64 &time, const QJsonValue &value)
    {
        time = value.toInteger(0); // only an integral number is a time
    }

    template<typename Sink>
    static void bindNumber(Sink &sink, int i, qint64 number, bool zeroIsNull)
    {
        if (zeroIsNull && number == 0)
            sink.bindNull(i);
        else
            sink.bindInteger(i, number);
    }
    template<typename Sink>
    static void bindTail(Sink &sink, int i, const QString &text)
    {
        if (text.isNull())
            sink.bindNull(i);
        else
            sink.bindText(i, text);
    }
    template<typename Sink>
    static void bindTail(Sink &sink, int i, qint64 time)
    {
        sink.bindInteger(i, time);
    }

    template<typename Source>
    static void readTail(const Source &source, int i, QString &text)
    {
        const int type = source.type(i);
        if (type == Source::Text)
            text = source.text(i);
        else if (type == Source::Null)
            text = QString();
        else
            text = source.variant(i).toString();
    }
    template<typename Source>
    static void readTail(const Source &source, int i, qint64 &time)
    {
        const int type = source.type(i);
        if (type == Source::Integer)
            time = source.integer(i);
        else if (type == Source::Null)
            time = 0;
        else
            time = source.variant(i).template value<qint64>();
    }
};
