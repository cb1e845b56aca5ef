#pragma once
// Thin RAII owners for libpq connections and results; every value is bound as a parameter, never
// spliced into the SQL. Statements are prepared once per connection and reused.

#include "storage/storage.hpp"

#include <cstdint>
#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace track::pg {

struct Error : StorageError {
    Error(const std::string& what, std::string state)
        : StorageError(what), sqlstate(std::move(state)) {}
    std::string sqlstate; // the server's five-character code; empty when the connection failed
    // A serialization failure or a deadlock: running the transaction again may succeed.
    bool retryable() const { return sqlstate == "40001" || sqlstate == "40P01"; }
};

class Conn {
public:
    explicit Conn(const std::string& address);
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;
    PGconn* get() const { return conn_.get(); }
    bool ok() const { return PQstatus(conn_.get()) == CONNECTION_OK; }
    // Runs fixed SQL text without parameters (it may hold several statements).
    void exec(std::string_view sql);
    // The name of the prepared statement for `sql`, preparing it on first use.
    const std::string& prepared(const std::string& sql);

private:
    struct Finish {
        void operator()(PGconn* c) const { PQfinish(c); }
    };
    std::unique_ptr<PGconn, Finish> conn_;
    std::unordered_map<std::string, std::string> prepared_;
};

struct ClearResult {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ClearResult>;

// Throws pg::Error unless the result is one of the good kinds.
Result checked(Conn& conn, PGresult* raw);
// Ends the open transaction without its changes. A failure here is not reported: it means the
// connection broke, which ends the transaction all the same.
void rollback(Conn& conn) noexcept;

class Stmt {
public:
    Stmt(Conn& conn, std::string sql);
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // Parameters are numbered from 1, as $1, $2, ... in the SQL.
    Stmt& bind(int index, std::nullptr_t);
    Stmt& bind(int index, std::int64_t v);
    Stmt& bind(int index, int v) { return bind(index, static_cast<std::int64_t>(v)); }
    Stmt& bind(int index, bool v);
    Stmt& bind(int index, double v);
    Stmt& bind(int index, std::string_view v);
    Stmt& bind(int index, const std::string& v) { return bind(index, std::string_view(v)); }
    Stmt& bind(int index, const char* v) { return bind(index, std::string_view(v)); }
    Stmt& bind_blob(int index, std::string_view v);
    template <class T> Stmt& bind(int index, const std::optional<T>& v) {
        return v ? bind(index, *v) : bind(index, nullptr);
    }
    template <class... A> Stmt& args(const A&... a) {
        int i = 0;
        (bind(++i, a), ...);
        return *this;
    }

    // Runs the statement on the first call; true while a row is available.
    bool step();
    void run();
    // How many rows the statement changed.
    std::int64_t changes() const;

    bool is_null(int col) const;
    std::int64_t int64(int col) const;
    double real(int col) const;
    bool boolean(int col) const;
    std::string text(int col) const; // bytea columns come back as their bytes
    std::optional<std::string> opt_text(int col) const;
    std::optional<std::int64_t> opt_int64(int col) const;
    std::optional<double> opt_real(int col) const;

private:
    void set(int index, std::optional<std::string> value, int format);
    const char* cell(int col) const;

    Conn& conn_;
    std::string sql_;
    std::vector<std::optional<std::string>> values_;
    std::vector<int> formats_;
    Result result_;
    int row_ = -1;
};

} // namespace track::pg
