/*
 * Turns failed opens, prepares, binds and steps into Error and moves values between C++ and
 * SQLite. A Stmt is prepared against a Db, given its parameters and then stepped; the column
 * readers apply to the row that step() last reported. Error texts come from the connection, so
 * they are read at once, before another call on it can replace them.
 */
#include "storage/sqlite/sqlite.hpp"

namespace track::sql {

Db::Db(const std::string& path) {
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite may hand back a handle even when opening fails, so it is owned before the check; the
    // throw then still closes it, and its message can be read first.
    db_.reset(raw);
    if (rc != SQLITE_OK)
        throw Error("could not open the database " + path + ": " +
                    (raw ? sqlite3_errmsg(raw) : "out of memory"));
    sqlite3_busy_timeout(raw, 5000);
    sqlite3_extended_result_codes(raw, 1);
}

void Db::exec(std::string_view sql) {
    char* err = nullptr;
    // sqlite3_exec needs a terminated string, which a string_view does not promise.
    const std::string text(sql);
    if (sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        // Copied first, because sqlite3_free releases the buffer.
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw Error(msg);
    }
}

Stmt::Stmt(Db& db, std::string_view sql) : db_(db) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
        SQLITE_OK)
        throw Error(std::string("could not prepare: ") + sqlite3_errmsg(db.get()));
    stmt_.reset(raw);
}

namespace {
void check_bind(int rc, sqlite3* db) {
    if (rc != SQLITE_OK) throw Error(std::string("could not bind: ") + sqlite3_errmsg(db));
}
} // namespace

Stmt& Stmt::bind(int index, std::nullptr_t) {
    check_bind(sqlite3_bind_null(stmt_.get(), index), db_.get());
    return *this;
}
Stmt& Stmt::bind(int index, std::int64_t v) {
    check_bind(sqlite3_bind_int64(stmt_.get(), index, v), db_.get());
    return *this;
}
Stmt& Stmt::bind(int index, double v) {
    check_bind(sqlite3_bind_double(stmt_.get(), index, v), db_.get());
    return *this;
}
Stmt& Stmt::bind(int index, std::string_view v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer may go away before
    // step().
    check_bind(
        sqlite3_bind_text64(stmt_.get(), index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
        db_.get());
    return *this;
}
Stmt& Stmt::bind_blob(int index, std::string_view v) {
    check_bind(sqlite3_bind_blob64(stmt_.get(), index, v.data(), v.size(), SQLITE_TRANSIENT),
               db_.get());
    return *this;
}

bool Stmt::step() {
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw Error(std::string("query failed: ") + sqlite3_errmsg(db_.get()));
}

void Stmt::run() {
    while (step()) {
    }
}

bool Stmt::is_null(int col) const {
    return sqlite3_column_type(stmt_.get(), col) == SQLITE_NULL;
}
std::int64_t Stmt::int64(int col) const {
    return sqlite3_column_int64(stmt_.get(), col);
}
double Stmt::real(int col) const {
    return sqlite3_column_double(stmt_.get(), col);
}
std::string Stmt::text(int col) const {
    // Reading as a blob with a byte count keeps embedded zero bytes; NULL and zero-length blobs
    // give a null pointer and so an empty string.
    const auto* p = sqlite3_column_blob(stmt_.get(), col);
    const int n = sqlite3_column_bytes(stmt_.get(), col);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n))
             : std::string();
}
std::optional<std::string> Stmt::opt_text(int col) const {
    // The type is asked before the value is read, since a conversion can make it unreliable.
    if (is_null(col)) return std::nullopt;
    return text(col);
}
std::optional<std::int64_t> Stmt::opt_int64(int col) const {
    if (is_null(col)) return std::nullopt;
    return int64(col);
}
std::optional<double> Stmt::opt_real(int col) const {
    if (is_null(col)) return std::nullopt;
    return real(col);
}

} // namespace track::sql
