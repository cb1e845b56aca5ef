/*
 * Copies a SQLite store into PostgreSQL, driven by one list of tables and columns.
 * copy_to_postgres brings both schemas up to date, opens a transaction on each side, checks that
 * the list covers the source and that the target is empty, and then runs copy_table for each entry
 * in list order. Links between rows of the same table are written in a second pass, and id
 * sequences are moved on afterwards. An exception between the two BEGINs and the target's COMMIT
 * rolls both sides back.
 */
#include "storage/copy.hpp"

#include "storage/postgres/pg.hpp"
#include "storage/postgres/schema.hpp"
#include "storage/sqlite/schema.hpp"

#include <algorithm>
#include <filesystem>

namespace track {

namespace {

// How a column travels: integer, real, text, boolean (0/1 in SQLite), bytes, or a reference to
// a row of the same table, filled in once every row is there.
enum class Kind { integer, real, text, boolean, bytes, self_reference };

// The same name is used to read from SQLite and to insert into PostgreSQL, so it must be equal in
// both schemas.
struct Column {
    const char* name;
    Kind kind;
};

struct Table {
    const char* name;
    std::vector<Column> columns;
    bool has_id; // an identity column "id" whose sequence must move past the copied ids
};

constexpr Kind I = Kind::integer, R = Kind::real, T = Kind::text, B = Kind::boolean;

// Every table, in an order that inserts each row after the rows it refers to.
const std::vector<Table>& tables() {
    // When adding a table, place it after those it refers to. A table with a self_reference column
    // needs id as its first column, because copy_table takes the row's id from column 0. Names are
    // pasted into the SQL as they stand, so they must be plain constants.
    static const std::vector<Table> all = {
        {"accounts",
         {{"id", I},
          {"name", T},
          {"display_name", T},
          {"email", T},
          {"password_hash", T},
          {"auto_archive", B},
          {"created_at", T}},
         true},
        {"sessions", {{"token_hash", T}, {"account_id", I}, {"csrf", T}, {"expires_at", T}}, false},
        {"device_tokens",
         {{"id", I},
          {"token_hash", T},
          {"account_id", I},
          {"device", T},
          {"created_at", T},
          {"last_used_at", T}},
         true},
        {"auth_codes",
         {{"code_hash", T},
          {"account_id", I},
          {"challenge", T},
          {"redirect", T},
          {"device", T},
          {"expires_at", T},
          {"used", B}},
         false},
        {"boards",
         {{"id", I},
          {"owner_id", I},
          {"title", T},
          {"description", T},
          {"system", B},
          {"created_at", T},
          {"updated_at", T},
          {"archived_at", T},
          {"archive_source", T},
          {"archived_by_name", T},
          {"keep_active", B},
          {"last_change_at", T},
          {"seq", I}},
         true},
        {"board_members", {{"board_id", I}, {"account_id", I}, {"role", T}, {"member", B}}, false},
        {"categories",
         {{"id", I}, {"board_id", I}, {"name", T}, {"position", I}, {"created_at", T}},
         true},
        {"icons",
         {{"id", I},
          {"owner_id", I},
          {"filename", T},
          {"content_type", T},
          {"bytes", Kind::bytes},
          {"created_at", T}},
         true},
        {"todos", {{"id", I}, {"account_id", I}, {"title", T}, {"completed", B}}, true},
        {"items",
         {{"id", I},
          {"board_id", I},
          {"category_id", I},
          {"parent_id", Kind::self_reference},
          {"kind", T},
          {"title", T},
          {"description", T},
          {"status", T},
          {"status_reason", T},
          {"percent", R},
          {"priority", I},
          {"due_at", T},
          {"flagged", B},
          {"icon_id", I},
          {"icon_name", T},
          {"todo_id", I},
          {"created_at", T},
          {"updated_at", T},
          {"creator_id", I},
          {"creator_override", T},
          {"updated_by_id", I},
          {"updated_by_override", T},
          {"revision", I},
          {"v_title", I},
          {"v_description", I},
          {"v_state", I},
          {"v_flag", I},
          {"v_priority", I},
          {"v_due", I},
          {"v_icon", I},
          {"v_lifecycle", I}},
         true},
        {"events",
         {{"id", I},
          {"board_id", I},
          {"item_id", I},
          {"item_title", T},
          {"action", T},
          {"detail", T},
          {"actor_id", I},
          {"actor_override", T},
          {"source", T},
          {"at", T}},
         true},
        {"samples",
         {{"board_id", I}, {"date", T}, {"progress", R}, {"total", I}, {"done", I}},
         false},
        {"throttles", {{"key", T}, {"failures", I}, {"blocked_until", T}, {"forget_at", T}}, false},
    };
    return all;
}

// A table the copy does not know would be left behind; refuse rather than copy part of a store.
void check_every_table_known(sql::Db& from) {
    // The meta table is left out because only its instance value is carried over, separately, and
    // sqlite_sequence is SQLite's own bookkeeping. Only table names are compared, so a column
    // added to the schema must be added to tables() as well.
    sql::Stmt s(from, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN "
                      "('meta', 'sqlite_sequence') ORDER BY name");
    while (s.step()) {
        const std::string name = s.text(0);
        const auto& all = tables();
        if (std::none_of(all.begin(), all.end(), [&](const Table& t) { return name == t.name; }))
            throw StorageError("copy-data does not know the table " + name +
                               " of this store; nothing was copied.");
    }
}

// Parameters count from 1 and result columns from 0, hence the separate index and col.
void bind_value(pg::Stmt& to, int index, const sql::Stmt& from, int col, Kind kind) {
    // A self reference is bound as null even when the source has a value, since the row it names
    // may not be inserted yet; copy_table sets it later.
    if (from.is_null(col) || kind == Kind::self_reference) {
        to.bind(index, nullptr);
        return;
    }
    switch (kind) {
    case Kind::integer:
        to.bind(index, from.int64(col));
        break;
    case Kind::real:
        to.bind(index, from.real(col));
        break;
    case Kind::boolean:
        to.bind(index, from.boolean(col));
        break;
    // The bytes are read into a string but bound as a blob, so they are not sent as text.
    case Kind::bytes:
        to.bind_blob(index, from.text(col));
        break;
    // Only text gets here, as self_reference has already returned above.
    default:
        to.bind(index, from.text(col));
        break;
    }
}

// Builds one SELECT and one INSERT from the same column list, so a column's position in the list
// is both its result column and, plus one, its parameter number. Returns the number of rows
// inserted; the later updates are not counted.
long long copy_table(sql::Db& from, pg::Conn& to, const Table& table) {
    std::string names, params;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        names += (i ? ", " : "") + std::string(table.columns[i].name);
        // Three columns give "$1, $2, $3".
        params += (i ? ", $" : "$") + std::to_string(i + 1);
    }
    const std::string insert =
        "INSERT INTO " + std::string(table.name) + " (" + names + ") VALUES (" + params + ")";
    sql::Stmt rows(from, "SELECT " + names + " FROM " + table.name);
    long long count = 0;
    // Column name, id of the referring row, and id of the row it refers to.
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> references;
    while (rows.step()) {
        pg::Stmt row(to, insert);
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            const auto& column = table.columns[i];
            const int col = static_cast<int>(i);
            bind_value(row, col + 1, rows, col, column.kind);
            if (column.kind == Kind::self_reference && !rows.is_null(col))
                references.emplace_back(column.name, rows.int64(0), rows.int64(col));
        }
        row.run();
        ++count;
    }
    // Every row is in place now, so a row may point to one that was read after it, such as item 3
    // with parent 8.
    for (const auto& [column, id, target] : references)
        pg::Stmt(to, "UPDATE " + std::string(table.name) + " SET " + column + " = $1 WHERE id = $2")
            .args(target, id)
            .run();
    // Inserting explicit ids does not advance the sequence, so the next ordinary insert would
    // collide with a copied id. With false as the last argument, setval makes the given number the
    // next one handed out: a highest id of 41 gives 42, and an empty table gives 1.
    if (table.has_id)
        pg::Stmt(to, "SELECT setval(pg_get_serial_sequence('" + std::string(table.name) +
                         "', 'id'), (SELECT COALESCE(MAX(id), 0) + 1 FROM " + table.name +
                         "), false)")
            .run();
    return count;
}

// Gives an empty string when the source has no instance row.
std::string instance_of(sql::Db& from) {
    sql::Stmt s(from, "SELECT value FROM meta WHERE key = 'instance'");
    return s.step() ? s.text(0) : std::string();
}

} // namespace

CopyCounts copy_to_postgres(const std::string& sqlite_path, const std::string& postgres_address) {
    // Checked before opening, because SQLite can create a missing database file, and a mistyped
    // path would then look like an empty store.
    if (!std::filesystem::is_regular_file(sqlite_path))
        throw StorageError("There is no SQLite store at " + sqlite_path + ".");
    sql::Db from(sqlite_path);
    migrate(from); // as the server would on start, so the columns are the current ones
    pg::Conn to(postgres_address);
    // The tables must exist before they can be locked and filled. This runs ahead of BEGIN, so
    // rolling back the copy does not undo it.
    postgres::migrate(to);

    std::string list;
    for (const auto& t : tables())
        list += (list.empty() ? "" : ", ") + std::string(t.name);
    CopyCounts counts;
    // A plain BEGIN in SQLite is deferred: the snapshot starts with the first read, in
    // check_every_table_known.
    from.exec("BEGIN"); // one snapshot of the source
    to.exec("BEGIN");
    try {
        check_every_table_known(from);
        // No server may write while the copy runs, and the copy goes only into an empty store.
        to.exec("LOCK TABLE " + list + " IN EXCLUSIVE MODE");
        // All tables are checked before the first insert, as the copy's own rows would otherwise
        // count as existing data. The lock is already held, so no other connection can add a row
        // between this check and the inserts.
        for (const auto& t : tables()) {
            pg::Stmt any(to, "SELECT 1 FROM " + std::string(t.name) + " LIMIT 1");
            if (any.step())
                throw StorageError("The PostgreSQL database already holds data (in " +
                                   std::string(t.name) +
                                   "); copy-data only fills an empty one. Nothing was copied.");
        }
        for (const auto& t : tables())
            counts.emplace_back(t.name, copy_table(from, to, t));
        // An UPDATE changes only a row that is there, so this relies on the target's meta table
        // already having an instance row.
        pg::Stmt(to, "UPDATE meta SET value = $1 WHERE key = 'instance'")
            .args(instance_of(from))
            .run();
        to.exec("COMMIT");
    } catch (...) {
        pg::rollback(to);
        from.exec("ROLLBACK");
        throw;
    }
    // The source was only read since BEGIN, so this just ends the snapshot.
    from.exec("COMMIT");
    return counts;
}

} // namespace track
