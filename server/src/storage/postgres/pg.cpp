/*
 * Runs SQL through libpq and turns failures into Error. A Stmt collects parameters with bind(),
 * sends them on the first step() under a name from Conn::prepared(), and keeps the whole result;
 * later steps only move row_ along it. The column readers need a step() that returned true, and
 * they parse the text form the server sends. A Stmt holds a reference to its Conn, so the
 * connection must outlive it.
 */
#include "storage/postgres/pg.hpp"

#include <charconv>

namespace track::pg {

namespace {
// The type number PostgreSQL gives bytea, by which text() knows that a column needs decoding.
constexpr Oid kByteaOid = 17;

// libpq ends its messages with a newline, which is cut off here. A null message becomes a fixed
// text, since a std::string cannot be built from null.
std::string trimmed(const char* message) {
    std::string m = message ? message : "unknown error";
    while (!m.empty() && (m.back() == '\n' || m.back() == ' '))
        m.pop_back();
    return m;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// bytea's text output: "\x" and two hex digits a byte.
std::string unhex(std::string_view s) {
    // An even length is what lets the loop below read s[i + 1] without running past the end. The
    // prefix alone passes and gives an empty string.
    if (s.size() < 2 || s[0] != '\\' || s[1] != 'x' || s.size() % 2 != 0)
        throw Error("unexpected bytea text from the database", "");
    std::string out;
    out.reserve((s.size() - 2) / 2);
    for (std::size_t i = 2; i < s.size(); i += 2) {
        const int hi = hex_digit(s[i]), lo = hex_digit(s[i + 1]);
        if (hi < 0 || lo < 0) throw Error("unexpected bytea text from the database", "");
        // For "\x4a6F" the first pair gives 4 * 16 + 10 = 74 and the second 6 * 16 + 15 = 111, the
        // bytes "Jo".
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

template <class T> T parse_number(const char* p, int n) {
    T v{};
    const auto [end, ec] = std::from_chars(p, p + n, v);
    // The whole text must be used up, so "12x" is an error and not 12. A value too large for T is
    // an error as well.
    if (ec != std::errc() || end != p + n)
        throw Error("unexpected number text from the database: " + std::string(p, n), "");
    return v;
}
} // namespace

// PQconnectdb returns null only when memory runs out. Other failures give an object that holds the
// message, hence the separate ok() test. When a later check throws, conn_ already owns the
// connection and closes it.
Conn::Conn(const std::string& address) : conn_(PQconnectdb(address.c_str())) {
    if (!conn_) throw Error("could not connect to PostgreSQL: out of memory", "");
    // The address is not repeated: it may carry a password.
    if (!ok())
        throw Error("could not connect to PostgreSQL: " + trimmed(PQerrorMessage(get())), "");
    if (PQsetClientEncoding(get(), "UTF8") != 0)
        throw Error("PostgreSQL would not speak UTF-8: " + trimmed(PQerrorMessage(get())), "");
    // Notices ("already exists, skipping" and the like) are not the server's business to print.
    PQsetNoticeProcessor(
        get(), [](void*, const char*) {}, nullptr);
}

void Conn::exec(std::string_view sql) {
    // The copy supplies the ending zero that PQexec needs and a string_view may lack.
    checked(*this, PQexec(get(), std::string(sql).c_str()));
}

const std::string& Conn::prepared(const std::string& sql) {
    if (const auto it = prepared_.find(sql); it != prepared_.end()) return it->second;
    // Names run s0, s1, s2 and stay unique because entries are never removed. The entry is added
    // only after the server has accepted the statement, and it stays valid after a rollback, since
    // prepared statements belong to the session.
    std::string name = "s" + std::to_string(prepared_.size());
    checked(*this, PQprepare(get(), name.c_str(), sql.c_str(), 0, nullptr));
    return prepared_.emplace(sql, std::move(name)).first->second;
}

Result checked(Conn& conn, PGresult* raw) {
    // Takes ownership first, so the result is freed on the throwing paths too.
    Result r(raw);
    if (!r) throw Error("PostgreSQL: " + trimmed(PQerrorMessage(conn.get())), "");
    const auto status = PQresultStatus(r.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return r;
    // Errors raised inside libpq carry no code; the state is then empty and retryable() is false.
    const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
    throw Error("PostgreSQL: " + trimmed(PQresultErrorMessage(r.get())), state ? state : "");
}

void rollback(Conn& conn) noexcept {
    PQclear(PQexec(conn.get(), "ROLLBACK"));
}

Stmt::Stmt(Conn& conn, std::string sql) : conn_(conn), sql_(std::move(sql)) {}

void Stmt::set(int index, std::optional<std::string> value, int format) {
    // Parameters count from 1, the vectors from 0. Both vectors grow together because step()
    // passes them side by side; a skipped index stays NULL.
    const auto i = static_cast<std::size_t>(index - 1);
    if (values_.size() <= i) {
        values_.resize(i + 1);
        formats_.resize(i + 1, 0);
    }
    values_[i] = std::move(value);
    formats_[i] = format;
}

Stmt& Stmt::bind(int index, std::nullptr_t) {
    set(index, std::nullopt, 0);
    return *this;
}
Stmt& Stmt::bind(int index, std::int64_t v) {
    set(index, std::to_string(v), 0);
    return *this;
}
Stmt& Stmt::bind(int index, bool v) {
    set(index, v ? "true" : "false", 0);
    return *this;
}
Stmt& Stmt::bind(int index, double v) {
    // The shortest text that reads back as the same double.
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    set(index, std::string(buf, ec == std::errc() ? end : buf), 0);
    return *this;
}
Stmt& Stmt::bind(int index, std::string_view v) {
    set(index, std::string(v), 0);
    return *this;
}
Stmt& Stmt::bind_blob(int index, std::string_view v) {
    set(index, std::string(v), 1); // binary format: the bytes as they are
    return *this;
}

// With two rows, row_ goes from -1 to 0 and 1 (true), then 2 (false). Values bound after the first
// call have no effect, as the statement is not sent again.
bool Stmt::step() {
    if (!result_) {
        const std::string& name = conn_.prepared(sql_);
        std::vector<const char*> values;
        std::vector<int> lengths;
        for (const auto& v : values_) {
            // These pointers lead into values_, which must not change until the call below
            // returns. A null pointer sends NULL.
            values.push_back(v ? v->data() : nullptr);
            lengths.push_back(v ? static_cast<int>(v->size()) : 0);
        }
        // The last argument, 0, asks for results as text, which the column readers rely on.
        result_ = checked(conn_,
                          PQexecPrepared(conn_.get(), name.c_str(), static_cast<int>(values.size()),
                                         values.data(), lengths.data(), formats_.data(), 0));
    }
    return ++row_ < PQntuples(result_.get());
}

void Stmt::run() {
    step();
}

std::int64_t Stmt::changes() const {
    // PQcmdTuples gives the count as text, or an empty text for commands that have none, which
    // becomes 0. Before the first step() the answer is 0 as well.
    const char* n = result_ ? PQcmdTuples(result_.get()) : "";
    return *n ? parse_number<std::int64_t>(n, static_cast<int>(std::char_traits<char>::length(n)))
              : 0;
}

const char* Stmt::cell(int col) const {
    // The pointer belongs to result_ and dies with this statement.
    return PQgetvalue(result_.get(), row_, col);
}
bool Stmt::is_null(int col) const {
    return PQgetisnull(result_.get(), row_, col) != 0;
}
std::int64_t Stmt::int64(int col) const {
    // NULL reads as 0 here; opt_int64() keeps the two apart.
    if (is_null(col)) return 0;
    return parse_number<std::int64_t>(cell(col), PQgetlength(result_.get(), row_, col));
}
double Stmt::real(int col) const {
    if (is_null(col)) return 0;
    return parse_number<double>(cell(col), PQgetlength(result_.get(), row_, col));
}
bool Stmt::boolean(int col) const {
    // PostgreSQL writes booleans as t and f in text results.
    return !is_null(col) && cell(col)[0] == 't';
}
std::string Stmt::text(int col) const {
    if (is_null(col)) return {};
    const std::string_view raw(cell(col),
                               static_cast<std::size_t>(PQgetlength(result_.get(), row_, col)));
    if (PQftype(result_.get(), col) == kByteaOid) return unhex(raw);
    return std::string(raw);
}
std::optional<std::string> Stmt::opt_text(int col) const {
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

} // namespace track::pg
