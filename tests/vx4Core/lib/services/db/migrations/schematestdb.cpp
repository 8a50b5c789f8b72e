#include "schematestdb.h"

#include "services/db/migrations/migrationcatalogue.h"

#include <QAtomicInt>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtDebug>

ScratchDb::ScratchDb()
{
    static QAtomicInt counter;
    m_connection = QStringLiteral("scratch-%1").arg(counter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_dir.filePath(QStringLiteral("point.db")));
    if (!db.open())
        qWarning() << "ScratchDb: cannot open" << db.lastError().text();
}

ScratchDb::~ScratchDb()
{
    db().close();
    QSqlDatabase::removeDatabase(m_connection);
}

bool ScratchDb::exec(const QString &sql) const
{
    QSqlQuery query(db());
    if (query.exec(sql))
        return true;
    qWarning() << "ScratchDb:" << sql << query.lastError().text();
    return false;
}

QVariant ScratchDb::value(const QString &sql) const
{
    QSqlQuery query(db());
    if (query.exec(sql) && query.next())
        return query.value(0);
    return {};
}

QList<QVariantList> ScratchDb::rows(const QString &sql) const
{
    QList<QVariantList> result;
    QSqlQuery query(db());
    if (!query.exec(sql)) {
        qWarning() << "ScratchDb:" << sql << query.lastError().text();
        return result;
    }
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i);
        result << row;
    }
    return result;
}

QStringList ScratchDb::texts(const QString &sql) const
{
    QStringList out;
    for (const QVariantList &row : rows(sql)) {
        QStringList cells;
        for (const QVariant &cell : row)
            cells << (cell.isNull() ? QStringLiteral("NULL") : cell.toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QStringList ScratchDb::tables() const
{
    QStringList names;
    for (const QVariantList &row :
         rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                             "AND name NOT LIKE 'sqlite_%' ORDER BY name")))
        names << row.value(0).toString();
    return names;
}

QStringList ScratchDb::recordedNames() const
{
    QStringList names;
    for (const QVariantList &row : rows(QStringLiteral("SELECT name FROM migrations ORDER BY id")))
        names << row.value(0).toString();
    return names;
}

QString ScratchDb::dump() const
{
    QStringList out;
    const auto objects = rows(QStringLiteral(
        "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"));
    for (const QVariantList &object : objects) {
        out << object.value(0).toString() + QLatin1Char(' ') + object.value(1).toString() + QLatin1Char(':')
                   + object.value(3).toString();
        if (object.value(0).toString() != QLatin1String("table"))
            continue;
        const QString table = object.value(1).toString();
        for (const QString &row : texts(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table)))
            out << QStringLiteral("  ") + row;
    }
    return out.join(QLatin1Char('\n'));
}

namespace {
bool record(QSqlQuery &query, const QString &name)
{
    query.prepare(QStringLiteral("INSERT INTO migrations (name) VALUES (?)"));
    query.addBindValue(name);
    return query.exec();
}
}

MigrationRun runPending(QSqlDatabase db, int count)
{
    QStringList recorded;
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT name FROM migrations"))) {
        while (query.next())
            recorded << query.value(0).toString();
    }
    const auto migrations = pointMigrations();
    const int end = count < 0 ? int(migrations.size()) : count;
    QHash<QString, int> earlierWithName;
    for (int i = 0; i < end; ++i) {
        IMigration &migration = *migrations[i];
        const QString name = migration.name();
        if (recorded.count(name) > earlierWithName[name]++)
            continue;
        db.transaction();
        if (migration.up(db) && record(query, name) && db.commit())
            continue;
        db.rollback();
        return {false, name};
    }
    return {};
}

MigrationRun startDatabase(QSqlDatabase db)
{
    QSqlQuery query(db);
    const bool recorded = query.exec(QStringLiteral("SELECT name FROM migrations")) && query.next();
    query.finish(); // an open read makes the engine refuse DROP TABLE
    if (recorded)
        return runPending(db);
    db.transaction();
    const auto cumulative = cumulativeMigration();
    bool ok = cumulative->up(db);
    for (const auto &migration : pointMigrations())
        ok = ok && record(query, migration->name());
    if (ok && db.commit())
        return {};
    db.rollback();
    return {false, cumulative->name()};
}

QList<ColumnInfo> columnsOf(const QSqlDatabase &db, const QString &table)
{
    QList<ColumnInfo> columns;
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid"));
    query.addBindValue(table);
    query.exec();
    while (query.next()) {
        columns << ColumnInfo{query.value(0).toString(), query.value(1).toString(),
                              query.value(2).toInt() != 0, query.value(3).toString(),
                              query.value(4).toInt() != 0};
    }
    return columns;
}

QStringList namedIndexesOf(const QSqlDatabase &db)
{
    QStringList indexes;
    QSqlQuery query(db);
    query.exec(QStringLiteral(
        "SELECT m.tbl_name, m.name, (SELECT group_concat(ii.name, ', ') FROM"
        " (SELECT name FROM pragma_index_info(m.name) ORDER BY seqno) AS ii)"
        " FROM sqlite_master m WHERE m.type = 'index' AND m.sql IS NOT NULL"));
    while (query.next()) {
        indexes << QStringLiteral("%1 %2 (%3)").arg(query.value(0).toString(),
                                                     query.value(1).toString(),
                                                     query.value(2).toString());
    }
    indexes.sort();
    return indexes;
}

QStringList uniqueKeysOf(const QSqlDatabase &db, const QString &table)
{
    QStringList keys;
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "SELECT il.name, group_concat(ii.name) FROM pragma_index_list(?) AS il, "
        "pragma_index_info(il.name) AS ii WHERE il.\"unique\" = 1 GROUP BY il.name"));
    query.addBindValue(table);
    query.exec();
    while (query.next())
        keys << query.value(1).toString();
    keys.sort();
    return keys;
}

namespace {
struct ColumnSpec {
    ColumnInfo info;
    bool autoIncrement = false;
};

QList<ColumnSpec> parseColumns(const char *text)
{
    QList<ColumnSpec> specs;
    for (const QString &entry : QString::fromUtf8(text).split(QLatin1Char('|'))) {
        const QStringList words = entry.simplified().split(QLatin1Char(' '));
        ColumnSpec spec;
        spec.info.name = words.value(0);
        spec.info.type = words.value(1);
        for (const QString &word : words.mid(2)) {
            if (word == QLatin1String("PK"))
                spec.info.primaryKey = true;
            else if (word == QLatin1String("AI"))
                spec.autoIncrement = true;
            else if (word == QLatin1String("NN"))
                spec.info.notNull = true;
            else if (word.startsWith(QLatin1Char('=')))
                spec.info.defaultValue = word.mid(1);
        }
        specs << spec;
    }
    return specs;
}

QString describe(const QList<ColumnInfo> &columns)
{
    QStringList out;
    for (const ColumnInfo &c : columns) {
        out << QStringLiteral("%1 %2%3%4%5").arg(c.name, c.type,
                                                  c.primaryKey ? QStringLiteral(" PK") : QString(),
                                                  c.notNull ? QStringLiteral(" NN") : QString(),
                                                  c.defaultValue.isEmpty() ? QString()
                                                                           : QStringLiteral(" =") + c.defaultValue);
    }
    return out.join(QStringLiteral(" | "));
}

QString quotedTable(const char *name)
{
    return QStringLiteral("\"%1\"").arg(QLatin1String(name));
}

// Inserts one row naming `values`; true when the engine took it.
bool insertRow(const QSqlDatabase &db, const char *table, const QVariantMap &values)
{
    QStringList names;
    QStringList marks;
    for (auto it = values.begin(); it != values.end(); ++it) {
        names << QStringLiteral("\"%1\"").arg(it.key());
        marks << QStringLiteral("?");
    }
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quotedTable(table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

QVariant keyValue(const ColumnSpec &column, int n)
{
    return column.info.type == QLatin1String("INTEGER") ? QVariant(7 + n)
                                                         : QVariant(QStringLiteral("key-%1").arg(n));
}
}

QString checkTable(const QSqlDatabase &db, const TableShape &shape, bool migrated)
{
    const QList<ColumnSpec> specs = parseColumns(shape.columns);
    QList<ColumnInfo> expected;
    for (const ColumnSpec &spec : specs)
        expected << spec.info;
    QList<ColumnInfo> actual = columnsOf(db, QLatin1String(shape.name));
    if (migrated) {
        // Migrations append what they add, and gave the printer task's status
        // and attempts the defaults that older rows needed.
        const auto byName = [](const ColumnInfo &a, const ColumnInfo &b) { return a.name < b.name; };
        std::sort(expected.begin(), expected.end(), byName);
        std::sort(actual.begin(), actual.end(), byName);
        if (QLatin1String(shape.name) == QLatin1String("printer_task")) {
            for (ColumnInfo &column : expected) {
                if (column.name == QLatin1String("status"))
                    column.defaultValue = QStringLiteral("'done'");
                else if (column.name == QLatin1String("attempts"))
                    column.defaultValue = QStringLiteral("1");
            }
        }
    }
    if (actual != expected)
        return QStringLiteral("columns\n  actual:   %1\n  expected: %2").arg(describe(actual), describe(expected));

    // A row naming only the key and what NOT NULL demands.
    const ColumnSpec *key = nullptr;
    QVariantMap required;
    for (const ColumnSpec &spec : specs) {
        if (shape.keyColumn && spec.info.name == QLatin1String(shape.keyColumn))
            key = &spec;
        else if (spec.info.notNull && !spec.autoIncrement && spec.info.defaultValue.isEmpty())
            required.insert(spec.info.name, spec.info.type == QLatin1String("TEXT") ? QVariant(QStringLiteral("v"))
                                                                                   : QVariant(1));
    }
    const auto withKey = [&](int n) {
        QVariantMap row = required;
        if (key)
            row.insert(key->info.name, keyValue(*key, n));
        return row;
    };

    QSqlDatabase conn = db;
    conn.transaction();
    const auto fail = [&](const QString &what) {
        conn.rollback();
        return what;
    };
    QSqlQuery query(db);
    const auto rowCount = [&] {
        query.exec(QStringLiteral("SELECT count(*) FROM %1").arg(quotedTable(shape.name)));
        const int count = query.next() ? query.value(0).toInt() : -1;
        query.finish();
        return count;
    };
    const int before = rowCount();

    if (!insertRow(db, shape.name, withKey(0)))
        return fail(QStringLiteral("a row with only its required columns was refused"));
    for (const ColumnSpec &spec : specs) {
        if (spec.info.defaultValue.isEmpty())
            continue;
        const QString sql = QStringLiteral("SELECT \"%1\" IS (%2) FROM %3 WHERE rowid = last_insert_rowid()")
                                .arg(spec.info.name, spec.info.defaultValue, quotedTable(shape.name));
        if (!query.exec(sql) || !query.next() || query.value(0).toInt() != 1)
            return fail(QStringLiteral("%1 does not read back %2").arg(spec.info.name, spec.info.defaultValue));
    }
    if (specs.first().autoIncrement) {
        if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_sequence WHERE name = '%1'")
                            .arg(QLatin1String(shape.name)))
            || !query.next() || query.value(0).toInt() != 1)
            return fail(QStringLiteral("ids are not allocated by AUTOINCREMENT"));
    }
    query.finish();

    for (const ColumnSpec &spec : specs) {
        if (!spec.info.notNull || spec.autoIncrement)
            continue;
        QVariantMap row = withKey(1);
        row.insert(spec.info.name, QVariant());
        if (insertRow(db, shape.name, row))
            return fail(QStringLiteral("%1 accepted NULL").arg(spec.info.name));
    }

    const bool second = insertRow(db, shape.name, withKey(0));
    const int added = rowCount() - before;
    switch (shape.key) {
    case Key::Replace:
        if (!second || added != 1)
            return fail(QStringLiteral("a second row with the same key did not replace the first"));
        break;
    case Key::Refuse:
        if (second)
            return fail(QStringLiteral("a second row with the same key was accepted"));
        break;
    case Key::None:
        if (!second || added != 2)
            return fail(QStringLiteral("a second row did not stay beside the first"));
        break;
    }
    conn.rollback();
    return {};
}

const QList<TableShape> &currentShapes()
{
    static const QList<TableShape> shapes = {
        {"config", "key", Key::Replace,
          "key TEXT PK | value TEXT NN | updated_at INTEGER"},
        {"sync", nullptr, Key::None,
          "id INTEGER PK AI | uuid TEXT NN | entity_uuid TEXT NN | name TEXT NN | "
          "body TEXT NN | is_sync NUMERIC NN | updated_by INTEGER | updated_at INTEGER"},
        {"migrations", nullptr, Key::None,
          "id INTEGER PK AI | name TEXT NN"},
        {"chz_logs", "req_id", Key::Refuse,
          "req_id TEXT PK | req_timestamp TEXT NN | code TEXT NN | inst TEXT | version TEXT | "
          "is_sync INTEGER NN"},
        {"user_general", "id", Key::Replace,
          "id INTEGER | firstname TEXT | lastname TEXT | patronymic TEXT | pin TEXT | "
          "role_description TEXT | access TEXT | email TEXT | phone_number TEXT | "
          "created_at INTEGER | updated_at INTEGER | deleted_at INTEGER | is_active BOOLEAN | "
          "inn TEXT | tip_code TEXT"},
        {"client", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT NN | is_active INTEGER NN | firstname TEXT | lastname TEXT | "
          "patronymic TEXT | phone_number TEXT | is_male INTEGER NN | comment TEXT | "
          "bonus_balance INTEGER | total_spent INTEGER | date_birth TEXT | email TEXT | "
          "card_number TEXT | discount_id INTEGER | created_at INTEGER | updated_at INTEGER | "
          "deleted_at INTEGER"},
        {"menu_category", "id", Key::Replace,
          "id INTEGER | uuid TEXT NN | parent_id TEXT | name TEXT NN | image TEXT | "
          "icon TEXT | icon_color TEXT | background_color TEXT | sort_position INTEGER | "
          "created_at INTEGER | updated_at INTEGER | deleted_at INTEGER"},
        {"menu", "id", Key::Replace,
          "id INTEGER | uuid TEXT NN | category_id INTEGER | department_id INTEGER | "
          "name TEXT NN | vat TEXT | taxation TEXT | price NUMERIC NN | is_bulk BOOLEAN NN | "
          "is_active BOOLEAN NN | is_free_price BOOLEAN NN | is_favorite BOOLEAN | "
          "is_stopped BOOLEAN | stopped_comment BOOLEAN | sort_position INTEGER NN | "
          "image TEXT | icon TEXT | icon_color TEXT | background_color TEXT | "
          "protein NUMERIC | fat NUMERIC | carbohydrate NUMERIC | kilocalories NUMERIC | "
          "description TEXT | compound TEXT | allergens TEXT | nomenclature_id INTEGER | "
          "favorite_by INTEGER | favorite_at INTEGER | stopped_by INTEGER | "
          "stopped_at INTEGER | max_discount_percent REAL | max_expense_bonus_percent REAL | "
          "max_replenishment_bonus_percent REAL | created_at INTEGER NN | "
          "updated_at INTEGER NN | deleted_at INTEGER | measurement TEXT | "
          "measurement_code TEXT | legal_entity_uuid TEXT | kkt_payment_object_id INTEGER | "
          "is_age_restricted BOOLEAN =0"},
        {"recipe_change", "id", Key::Replace,
          "id INTEGER | uuid TEXT | recipe_change_group_id INTEGER | nomenclature_id INTEGER | "
          "nomenclature_recipe_id INTEGER | is_active BOOLEAN | is_required BOOLEAN | "
          "is_multiple BOOLEAN | max_steps INTEGER | name TEXT | type TEXT | "
          "sort_position INTEGER =0 | created_at INTEGER | updated_at INTEGER | "
          "deleted_at INTEGER"},
        {"receipt_item_recipe_change", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT | receipt_item_uuid TEXT | removed_nomenclature_uuid TEXT | "
          "removed_nomenclature_recipe_uuid TEXT | is_removed BOOLEAN =0 | "
          "step_quantity NUMERIC | recipe_change_to_id INTEGER | price INTEGER | "
          "base_price INTEGER | discount_amount INTEGER | discount_receipt_amount INTEGER | "
          "quantity NUMERIC | total INTEGER | created_at INTEGER | updated_at INTEGER | "
          "deleted_at INTEGER"},
        {"recipe_change_to", "id", Key::Replace,
          "id INTEGER | recipe_change_id INTEGER | nomenclature_id INTEGER | "
          "nomenclature_recipe_id INTEGER | price INTEGER | step_quantity NUMERIC | "
          "step_max INTEGER | step_min INTEGER | is_sub_free BOOLEAN | is_active BOOLEAN | "
          "by_writeoff BOOLEAN | sort_position INTEGER =0 | created_at INTEGER | "
          "updated_at INTEGER | deleted_at INTEGER"},
        {"recipe_change_to_size", "id", Key::Replace,
          "id INTEGER | recipe_change_to_id INTEGER | recipe_size_id INTEGER | price INTEGER | "
          "step_quantity NUMERIC | created_by INTEGER | created_at INTEGER | "
          "updated_at INTEGER | deleted_at INTEGER"},
        {"recipe_size", "id", Key::Replace,
          "id INTEGER | name TEXT | created_by INTEGER | created_at INTEGER | "
          "updated_at INTEGER | deleted_at INTEGER"},
        {"nomenclature", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT | category_id INTEGER | type TEXT | name TEXT | "
          "default_quantity_gross INTEGER | default_quantity_net INTEGER | "
          "default_quantity INTEGER | default_quantity_writeoff INTEGER | "
          "default_cold_percent INTEGER | default_hot_percent INTEGER | protein NUMERIC | "
          "fat NUMERIC | carbohydrate NUMERIC | kilocalories NUMERIC | description TEXT | "
          "compound TEXT | allergens TEXT | created_at INTEGER NN | updated_at INTEGER NN | "
          "deleted_at INTEGER | base_price INTEGER | measurement TEXT | "
          "measurement_code TEXT | image TEXT | sale_specification TEXT | scale_name TEXT | "
          "scale_value INTEGER"},
        {"recipe", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT | nomenclature_id INTEGER | is_default BOOL | name TEXT | "
          "recipe_size_id INTEGER | price INTEGER | quantity NUMERIC | is_active BOOL | "
          "active_from NUMERIC | active_to NUMERIC | created_at INTEGER NN | "
          "updated_at INTEGER NN | deleted_at INTEGER | min_quantity_in NUMERIC | "
          "quantity_in NUMERIC | step_quantity_in NUMERIC | process_description TEXT"},
        {"recipe_item", "id", Key::Replace,
          "id INTEGER | recipe_id INTEGER | nomenclature_id INTEGER | "
          "nomenclature_recipe_id INTEGER | quantity_writeoff NUMERIC | "
          "quantity_gross NUMERIC | quantity_net NUMERIC | cold_percent NUMERIC | "
          "hot_percent NUMERIC | quantity NUMERIC | can_remove BOOLEAN =0 | "
          "can_modified BOOL | min_quantity NUMERIC | max_quantity NUMERIC | "
          "prepare_description TEXT | created_at INTEGER NN | updated_at INTEGER NN | "
          "deleted_at INTEGER"},
        {"recipe_change_group", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT | name TEXT | created_at INTEGER NN | "
          "updated_at INTEGER NN | deleted_at INTEGER"},
        {"recipe_change_group_rule", "id", Key::Replace,
          "id INTEGER | recipe_change_group_id INTEGER | include_menu_category_id INTEGER | "
          "include_menu_id INTEGER | exclude_menu_id INTEGER | created_at INTEGER NN | "
          "updated_at INTEGER NN | deleted_at INTEGER"},
        {"department", "id", Key::Replace,
          "id INTEGER | name TEXT NN | color TEXT | created_at INTEGER | updated_at INTEGER | "
          "deleted_at INTEGER"},
        {"shift", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT PK | parent_uuid INTEGER | type TEXT NN | "
          "number INTEGER NN | user_id INTEGER | is_fiscal INTEGER | closed_comment TEXT | "
          "closed_amount INTEGER | created_by INTEGER | created_at INTEGER NN | "
          "created_comment TEXT | created_amount INTEGER | updated_at INTEGER | "
          "closed_at INTEGER"},
        {"shift_amount", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT PK | shift_uuid TEXT | legal_entity_id INTEGER | "
          "type TEXT NN | amount INTEGER NN | created_at INTEGER NN | updated_at INTEGER | "
          "deleted_at INTEGER"},
        {"shift_transaction", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT PK | shift_uuid TEXT NN | type TEXT NN | "
          "finance_category_id INTEGER | is_fiscal INTEGER | legal_entity_id INTEGER | "
          "payment_type_id INTEGER | amount INTEGER NN | comment TEXT | created_by INTEGER | "
          "created_at INTEGER NN | updated_at INTEGER | deleted_at INTEGER | "
          "processed_at INTEGER"},
        {"finance_category", "id", Key::Replace,
          "id INTEGER | parent_id INTEGER | name TEXT NN | is_active BOOLEAN | "
          "allow_replenishment BOOLEAN | allow_expense BOOLEAN | allow_transfer BOOLEAN | "
          "allow_in_terminal BOOLEAN | created_at INTEGER NN | updated_at INTEGER | "
          "deleted_at INTEGER"},
        {"receipt_fiscal", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT | receipt_uuid TEXT | receipt_manual_uuid TEXT | type TEXT | "
          "kkt_doc_number INTEGER | kkt_doc_sign TEXT | kkt_receipt_number INTEGER | "
          "kkt_total INTEGER | kkt_shift_number INTEGER | created_at INTEGER | "
          "updated_at INTEGER"},
        {"receipt", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT NN | shift_uuid TEXT | order_uuid TEXT NN | "
          "return_uuid TEXT | legal_entity_uuid TEXT | taxation TEXT | type TEXT | "
          "is_fiscal INTEGER =0 | is_printed INTEGER =0 | is_paid INTEGER =0 | "
          "waiting_correction INTEGER =0 | total_amount INTEGER =0 | reset_amount INTEGER =0 | "
          "discount_id INTEGER | discount_amount INTEGER | discount_base_percent INTEGER | "
          "discount_base_sum INTEGER | created_by INTEGER | created_at INTEGER | "
          "closed_at INTEGER | updated_at INTEGER | deleted_at INTEGER"},
        {"order", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT NN | shift_uuid TEXT | table_uuid TEXT | number TEXT | "
          "status TEXT ='created' | source TEXT ='local' | source_type TEXT ='self' | "
          "is_closed INTEGER =0 | is_shipped INTEGER =0 | is_printed_predcheck INTEGER =0 | "
          "is_delivery INTEGER =0 | is_paid INTEGER =0 | comment TEXT | client_uuid TEXT | "
          "number_guests INTEGER | discount_id INTEGER | discount_base_percent INTEGER | "
          "discount_base_sum INTEGER | created_by INTEGER | created_at INTEGER | "
          "closed_at INTEGER | updated_at INTEGER | deleted_at INTEGER"},
        {"order_status", "id", Key::Replace,
          "id INTEGER | name TEXT | title TEXT | color TEXT | is_active INTEGER =1 | "
          "created_at INTEGER | updated_at INTEGER"},
        {"receipt_item", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT NN | receipt_uuid TEXT NN | return_uuid TEXT | "
          "nomenclature_uuid TEXT | menu_id INTEGER | recipe_id INTEGER | "
          "menu_price INTEGER =0 | price INTEGER =0 | min_price INTEGER =0 | "
          "recipe_price INTEGER =0 | discount_id INTEGER | discount_uuid TEXT | "
          "discount_amount INTEGER | discount_receipt INTEGER | "
          "discount_parent_receipt_item_uuid TEXT | quantity NUMERIC =1 | "
          "expense_bonus INTEGER | total INTEGER =0 | is_recipe_change BOOLEAN | "
          "is_writeoff BOOLEAN =0 | comment TEXT | replenishment_bonus INTEGER | "
          "warehouse_writeoff_reason_uuid TEXT =NULL | in_work BOOLEAN =0 | status TEXT | "
          "markcode TEXT | rr_status TEXT | rr_description TEXT | lmchz_status TEXT | "
          "lmchz_description TEXT | oism_status TEXT | oism_description TEXT | "
          "egais_status TEXT | egais_description TEXT | tspiot_status TEXT | "
          "tspiot_description TEXT | discount_base_percent INTEGER | "
          "discount_base_sum INTEGER | created_at INTEGER | created_by INTEGER | "
          "updated_at INTEGER | deleted_at INTEGER"},
        {"hall", "id", Key::Replace,
          "id INTEGER | uuid TEXT | name TEXT NN | created_at INTEGER | updated_at INTEGER | "
          "deleted_at INTEGER"},
        {"table", "id", Key::Replace,
          "id INTEGER | uuid TEXT | hall_uuid TEXT | name TEXT NN | x NUMERIC NN | "
          "y NUMERIC NN | width NUMERIC NN | height NUMERIC NN | shape TEXT NN | "
          "max_guests INTEGER NN | created_at INTEGER | updated_at INTEGER | deleted_at INTEGER"},
        {"payment_type", "id", Key::Replace,
          "id INTEGER | type TEXT NN | name TEXT NN | is_fiscal INTEGER | is_active INTEGER | "
          "icon TEXT NN | image TEXT | created_at INTEGER | updated_at INTEGER | "
          "deleted_at INTEGER"},
        {"receipt_payment", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT NN | payment_type_id INTEGER NN | receipt_uuid TEXT NN | "
          "amount INTEGER | system_uuid TEXT | slip_text TEXT | created_by INTEGER | "
          "created_at INTEGER | updated_at INTEGER | deleted_at INTEGER"},
        {"kkt_task", "uuid", Key::Replace,
          "uuid TEXT PK | type TEXT NN | name TEXT NN | body TEXT NN | "
          "legal_entity_uuid TEXT | kkt_uuid TEXT | kkt_name TEXT | terminal_user_id INTEGER | "
          "created_terminal_user_id INTEGER | receipt_uuid TEXT | status TEXT NN | "
          "attempts INTEGER NN | answer TEXT | result TEXT | error_code INTEGER | "
          "error_message TEXT | is_completed NUMERIC NN | completed_at INTEGER | "
          "created_by INTEGER | created_at INTEGER NN | updated_at INTEGER"},
        {"kkt_task_raw", "uuid", Key::Replace,
          "uuid TEXT PK | kkt_task_uuid TEXT | kkt_uuid TEXT NN | kkt_name TEXT NN | "
          "name TEXT NN | body TEXT NN | answer TEXT ='{}' | error_code INTEGER | "
          "error_message TEXT | is_completed NUMERIC NN | completed_at INTEGER | "
          "created_by INTEGER | created_at INTEGER NN | updated_at INTEGER"},
        {"barcode", "id", Key::Replace,
          "id INTEGER | menu_id INTEGER | menu_uuid TEXT | nomenclature_id INTEGER | "
          "nomenclature_uuid TEXT | barcode TEXT NN | comment TEXT | is_main BOOLEAN | "
          "from_truesign BOOLEAN | recipe_uuid TEXT | created_by INTEGER | "
          "created_at INTEGER | updated_at INTEGER | deleted_at INTEGER"},
        {"kkt", "uuid", Key::Replace,
          "uuid TEXT PK | terminal_user_id INTEGER | type TEXT | name TEXT | data TEXT | "
          "configuration_version TEXT | serial_number TEXT | model_name TEXT | "
          "ffd_version TEXT | fn_version TEXT | fn_number TEXT | fn_validity_date TEXT | "
          "organization_name TEXT | organization_inn TEXT | organization_address TEXT | "
          "registration_number TEXT | ofd_name TEXT | taxation_types TEXT | "
          "last_success_connection_at INTEGER | not_sent_first_doc_number INTEGER | "
          "not_sent_count INTEGER | network_error TEXT | ofd_error TEXT | fn_error TEXT | "
          "created_at INTEGER | updated_at INTEGER | deleted_at INTEGER | "
          "legal_entity_id INTEGER | fiscal_user_id INTEGER | shift_state TEXT"},
        {"printer", "uuid", Key::Replace,
          "uuid TEXT PK | terminal_user_id INTEGER | type TEXT | name TEXT | data TEXT | "
          "created_at INTEGER | updated_at INTEGER | deleted_at INTEGER"},
        {"acquiring", "uuid", Key::Replace,
          "uuid TEXT PK | terminal_user_id INTEGER | name TEXT | type TEXT | data TEXT | "
          "payment_type_id INTEGER | legal_entity_id INTEGER | created_at INTEGER | "
          "updated_at INTEGER | deleted_at INTEGER"},
        {"scanner", "uuid", Key::Replace,
          "uuid TEXT PK | terminal_user_id INTEGER | type TEXT | name TEXT | data TEXT | "
          "created_at INTEGER | updated_at INTEGER | deleted_at INTEGER"},
        {"scale", "uuid", Key::Replace,
          "uuid TEXT PK | terminal_user_id INTEGER | protocol TEXT | is_active INTEGER | "
          "is_auto_weight INTEGER | name TEXT | data TEXT | created_at INTEGER | "
          "updated_at INTEGER | deleted_at INTEGER"},
        {"legal_entity", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT PK | parent_id INTEGER | type TEXT | taxation TEXT | "
          "name TEXT | reverse_name TEXT | inn TEXT | kpp TEXT | legal_address TEXT | "
          "post_address TEXT | created_at INTEGER | updated_at INTEGER | deleted_at INTEGER"},
        {"discount", "id", Key::Replace,
          "id INTEGER | uuid TEXT | type TEXT NN | name TEXT NN | percent INTEGER NN | "
          "sum INTEGER NN | description TEXT | entity TEXT NN | entity_io_type TEXT NN | "
          "calc_type TEXT NN | for TEXT | is_active BOOLEAN =FALSE | "
          "is_default BOOLEAN =FALSE | is_steps BOOLEAN =FALSE | birthday_bonus INTEGER | "
          "birthday_before_days INTEGER | birthday_after_days INTEGER | "
          "welcome_bonus INTEGER | bonus_expired_days INTEGER | schedule TEXT | "
          "menu_group_uuid TEXT | n_plus_one_quantity NUMERIC | is_to_all BOOLEAN | "
          "reward_is_to_all BOOLEAN | reward_menu_group_uuid TEXT | "
          "maximum_payment_with_bonus INTEGER | "
          "is_replenishment_with_expense_bonus BOOLEAN =TRUE | created_at INTEGER | "
          "updated_at INTEGER | deleted_at INTEGER"},
        {"discount_step", "id", Key::Replace,
          "id INTEGER | discount_id INTEGER NN | step INTEGER | percent INTEGER | "
          "up_amount INTEGER | created_at INTEGER | updated_at INTEGER | deleted_at INTEGER"},
        {"kkt_payment_object", "id", Key::Replace,
          "id INTEGER | system_code TEXT NN | system_name TEXT NN | name TEXT | "
          "created_at INTEGER | updated_at INTEGER"},
        {"tap", "id", Key::Replace,
          "id INTEGER | name TEXT NN | created_by INTEGER | created_at TEXT | "
          "updated_at INTEGER | deleted_at INTEGER"},
        {"keg", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT NN | menu_id INTEGER | nomenclature_id INTEGER | "
          "quantity INTEGER | used_quantity INTEGER | tap_id INTEGER | markcode TEXT | "
          "rr_status TEXT | rr_description TEXT | produced_at INTEGER | opened_at INTEGER | "
          "expired_at INTEGER | rotted_at INTEGER | created_by INTEGER | created_at INTEGER | "
          "updated_at INTEGER | deleted_at INTEGER"},
        {"keg_action", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT NN | keg_uuid TEXT NN | quantity INTEGER | type TEXT NN | "
          "receipt_item_uuid TEXT | tap_id INTEGER | created_by INTEGER | created_at INTEGER | "
          "updated_at INTEGER | deleted_at INTEGER"},
        {"docs_in_box_marking", "id", Key::Replace,
          "id TEXT PK | name TEXT | gtin TEXT"},
        {"docs_in_box", "uuid", Key::Replace,
          "uuid TEXT PK | operation TEXT | receipt_uuid TEXT | body TEXT | "
          "legal_entity_id INTEGER | nomenclature_id INTEGER | dxbx_item_uuid TEXT | "
          "receipt_item_uuid TEXT | receipt_identity_uuid TEXT | is_send BOOLEAN | "
          "answer TEXT | status TEXT | created_at TEXT | updated_at TEXT | deleted_at INTEGER"},
        {"order_delivery", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT | order_uuid TEXT | arrivement_date INTEGER | "
          "change INTEGER | additional_phone_numbers TEXT | client_name TEXT | "
          "phone_number TEXT | pickup_code TEXT | real_phone_number TEXT | "
          "created_at INTEGER | updated_at INTEGER | deleted_at INTEGER"},
        {"order_screen_app", "uuid", Key::Replace,
          "uuid TEXT PK | name TEXT | data TEXT | terminal_user_id INTEGER | "
          "created_by INTEGER | created_at INTEGER | updated_at INTEGER | deleted_at INTEGER"},
        {"promo_image", "uuid", Key::Replace,
          "uuid TEXT PK | name TEXT | is_active INTEGER NN =1 | image TEXT NN | "
          "is_order_screen INTEGER =1 | is_queue INTEGER =1 | start_at TEXT | end_at TEXT | "
          "schedule TEXT | timeout INTEGER | created_by TEXT | created_at TEXT | "
          "updated_at TEXT | deleted_at TEXT"},
        {"warehouse", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT | point_id INTEGER | is_active BOOLEAN | name TEXT | "
          "address TEXT | created_by INTEGER | created_at INTEGER | updated_at INTEGER | "
          "deleted_at INTEGER"},
        {"warehouse_remaining", "id", Key::Replace,
          "id INTEGER | warehouse_id INTEGER | nomenclature_id INTEGER | recipe_id INTEGER | "
          "quantity NUMERIC | price NUMERIC | amount NUMERIC | critical_quantity NUMERIC | "
          "reserved_quantity NUMERIC | created_at INTEGER | updated_at INTEGER"},
        {"warehouse_writeoff_reason", "id", Key::Replace,
          "id INTEGER | uuid TEXT | name TEXT | for_writeoff BOOLEAN =1 | "
          "for_receipt_item BOOLEAN =0 | created_by INTEGER | created_at INTEGER | "
          "updated_at INTEGER | deleted_at INTEGER"},
        {"http_sync", nullptr, Key::None,
          "id INTEGER PK AI | uuid TEXT NN | entity_uuid TEXT NN | name TEXT NN | "
          "body TEXT NN | is_sync NUMERIC NN | updated_by INTEGER | updated_at INTEGER"},
        {"nomenclature_category", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT | parent_id TEXT | name TEXT | image TEXT | "
          "created_at INTEGER | updated_at INTEGER | deleted_at INTEGER"},
        {"nomenclature_packaging", "id", Key::Replace,
          "id INTEGER | nomenclature_id INTEGER | name TEXT | multiplier NUMERIC | "
          "created_by INTEGER | created_at INTEGER | updated_at INTEGER | deleted_at INTEGER"},
        {"supplier", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT | name TEXT | balance NUMERIC | phone TEXT | inn TEXT | "
          "kpp TEXT | parent_id INTEGER | type TEXT | reverse_name TEXT | email TEXT | "
          "firstname TEXT | lastname TEXT | patronymic TEXT | legal_address TEXT | "
          "post_address TEXT | created_by INTEGER | created_at INTEGER | updated_at INTEGER | "
          "deleted_at INTEGER"},
        {"receipt_manual_item", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT | receipt_manual_uuid TEXT | nomenclature_uuid TEXT | "
          "name TEXT | price INTEGER | quantity INTEGER | total INTEGER | vat TEXT | "
          "created_by INTEGER | created_at TEXT | updated_at TEXT | deleted_at TEXT"},
        {"receipt_manual", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT | shift_uuid TEXT | legal_entity_uuid TEXT | "
          "invoice_uuid TEXT | type TEXT | taxation TEXT | correction_type TEXT | "
          "correction_base_date TEXT | correction_base_number INTEGER | cash INTEGER | "
          "cashless INTEGER | other INTEGER | credit INTEGER | prepay INTEGER | "
          "total INTEGER | created_by INTEGER | created_at TEXT | updated_at TEXT | "
          "deleted_at TEXT"},
        {"table_booking", "uuid", Key::Replace,
          "uuid TEXT NN | order_uuid TEXT | number_guests INTEGER | start_at TEXT | "
          "end_at TEXT | min_order_amount INTEGER | phone_number TEXT | name TEXT | "
          "comment TEXT | created_by INTEGER | created_at TEXT NN | updated_at TEXT NN | "
          "deleted_at TEXT"},
        {"table_booking_to_table", "uuid", Key::Replace,
          "uuid TEXT NN | table_booking_uuid TEXT | table_uuid TEXT | created_by INTEGER | "
          "created_at TEXT NN | updated_at TEXT NN | deleted_at TEXT"},
        {"receipt_item_status_at", "uuid", Key::Replace,
          "id INTEGER | uuid TEXT | receipt_item_uuid TEXT | preparing_at INTEGER | "
          "ready_at INTEGER | created_by INTEGER | created_at INTEGER NN | "
          "updated_at INTEGER NN | deleted_at INTEGER"},
        {"flow_commands_hash", nullptr, Key::None,
          "id INTEGER PK AI | flow_name TEXT NN | command_name TEXT NN | entity_uuid TEXT NN | "
          "flow_args TEXT NN | is_finished BOOLEAN =FALSE | error_message TEXT | "
          "error_description TEXT"},
        {"printer_task", "uuid", Key::Replace,
          "uuid TEXT PK | name TEXT NN | body TEXT NN | printer_uuid TEXT | "
          "printer_name TEXT | terminal_user_id INTEGER | created_terminal_user_id INTEGER | "
          "status TEXT NN | attempts INTEGER NN | error_message TEXT | "
          "is_completed NUMERIC NN | completed_at INTEGER | created_by INTEGER | "
          "created_at INTEGER NN | updated_at INTEGER"},
        {"menu_group", "uuid", Key::Replace,
          "uuid TEXT NN | name TEXT | type TEXT | is_to_all BOOLEAN | created_by INTEGER | "
          "created_at TEXT NN | updated_at TEXT | deleted_at TEXT =NULL"},
        {"menu_group_rule", "uuid", Key::Replace,
          "uuid TEXT NN | owner_uuid TEXT | owner_type TEXT | is_include INTEGER | "
          "menu_category_uuid TEXT | menu_uuid TEXT | recipe_uuid TEXT | created_by INTEGER | "
          "created_at TEXT NN | updated_at TEXT | deleted_at TEXT =NULL"},
        {"n_plus_one_to_client", "uuid", Key::Replace,
          "uuid TEXT NN | discount_uuid TEXT NN | client_uuid TEXT NN | "
          "total_quantity NUMERIC | remain_quantity NUMERIC | created_at TEXT NN | "
          "updated_at TEXT | deleted_at TEXT"},
        {"max_logs", "uuid", Key::Replace,
          "id INTEGER PK AI | uuid TEXT NN | order_uuid TEXT NN | request_id TEXT | "
          "sign TEXT | session_id TEXT | is_adult BOOLEAN | response_is_ok BOOLEAN | "
          "response_body TEXT | created_at INTEGER NN | updated_at INTEGER NN"},
        {"barcode_truesign_remain", "uuid", Key::Replace,
          "uuid TEXT NN | legal_entity_uuid TEXT NN | gtin TEXT | remain_quantity NUMERIC | "
          "remain_updated_at TEXT | created_by INTEGER | created_at TEXT NN | "
          "updated_at TEXT NN"},
    };
    return shapes;
}
