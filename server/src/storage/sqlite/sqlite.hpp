/*
 * Db owns a connection and Stmt a prepared statement, each released by its deleter. A Stmt is
 * built from a Db, filled through args() or bind(), and then driven by run() for writes or by
 * step() for rows; parameters count from 1 but result columns from 0. Neither type can be copied,
 * and failures arrive as Error, which callers can catch as StorageError.
 */
#pragma once
// Thin RAII owners for SQLite connections and statements; every value is bound, never spliced.

#include "storage/storage.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace track::sql {

struct Error : StorageError {
    using StorageError::StorageError;
};

using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

class Db {
public:
    explicit Db(const std::string& path);
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    sqlite3* get() const { return db_.get(); }
    void exec(std::string_view sql);
    // Refers to the latest successful insert on this connection, so read it before inserting
    // again.
    std::int64_t last_id() const { return sqlite3_last_insert_rowid(db_.get()); }
    int changes() const { return sqlite3_changes(db_.get()); }

private:
    struct Close {
        // With close_v2, a connection that still has unfinalized statements closes once the last
        // of them is finalized.
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    std::unique_ptr<sqlite3, Close> db_;
};

class Stmt {
public:
    Stmt(Db& db, std::string_view sql);
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int index, std::nullptr_t);
    Stmt& bind(int index, std::int64_t v);
    Stmt& bind(int index, int v) { return bind(index, static_cast<std::int64_t>(v)); }
    Stmt& bind(int index, bool v) { return bind(index, static_cast<std::int64_t>(v ? 1 : 0)); }
    Stmt& bind(int index, double v);
    Stmt& bind(int index, std::string_view v);
    Stmt& bind(int index, const std::string& v) { return bind(index, std::string_view(v)); }
    // Without this overload a string literal would convert to bool and be stored as 1.
    Stmt& bind(int index, const char* v) { return bind(index, std::string_view(v)); }
    Stmt& bind_blob(int index, std::string_view v);
    // An empty optional is stored as NULL.
    template <class T> Stmt& bind(int index, const std::optional<T>& v) {
        return v ? bind(index, *v) : bind(index, nullptr);
    }
    // Binds every argument in order, starting at 1.
    template <class... A> Stmt& args(const A&... a) {
        int i = 0;
        (bind(++i, a), ...);
        return *this;
    }

    // Steps once; true while a row is available.
    bool step();
    // Runs a statement that yields no rows.
    void run();

    bool is_null(int col) const;
    std::int64_t int64(int col) const;
    double real(int col) const;
    bool boolean(int col) const { return int64(col) != 0; }
    std::string text(int col) const;
    std::optional<std::string> opt_text(int col) const;
    std::optional<std::int64_t> opt_int64(int col) const;
    std::optional<double> opt_real(int col) const;

private:
    struct Finalize {
        void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
    };
    // Supplies error messages, so the Db must outlive the statement.
    Db& db_;
    std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
};

} // namespace track::sql
