// Accounts, sessions, device tokens and sign-in codes (SQLite).

#include "storage/sqlite/repo.hpp"

namespace track::sqlite {

// The row gets its id from SQLite, so a.id is not read, and last_id() has to be called before
// another insert on the same connection replaces the value. Names are unique without regard to
// ASCII case: once "Anna" is stored, SQLite rejects "anna".
Id SqliteRepo::insert_account(const Account& a) {
    Stmt(db_, "INSERT INTO accounts (name, display_name, email, password_hash, auto_archive, "
              "created_at) VALUES (?, ?, ?, ?, ?, ?)")
        .args(a.name, a.display_name, a.email, a.password_hash, a.auto_archive, a.created_at)
        .run();
    return db_.last_id();
}

std::optional<Account> SqliteRepo::account(Id id) {
    Stmt s(db_, std::string(rows::kAccountColumns) + "WHERE id = ?");
    s.args(id);
    return rows::one<Account>(s, rows::account<Stmt>);
}

// The name column is declared COLLATE NOCASE, so the plain = also ignores ASCII case here: looking
// up "ANNA" finds the account stored as "Anna". The unique constraint uses the same collation, so
// at most one row can match.
std::optional<Account> SqliteRepo::account_by_name(const std::string& name) {
    Stmt s(db_, std::string(rows::kAccountColumns) + "WHERE name = ?");
    s.args(name);
    return rows::one<Account>(s, rows::account<Stmt>);
}

// Writes only the four columns that may change. A different name or created_at in the argument has
// no effect, and an unknown id updates nothing.
void SqliteRepo::update_account(const Account& a) {
    Stmt(db_, "UPDATE accounts SET display_name = ?, email = ?, password_hash = ?, "
              "auto_archive = ? WHERE id = ?")
        .args(a.display_name, a.email, a.password_hash, a.auto_archive, a.id)
        .run();
}

void SqliteRepo::insert_session(const Session& s) {
    Stmt(db_, "INSERT INTO sessions (token_hash, account_id, csrf, expires_at) "
              "VALUES (?, ?, ?, ?)")
        .args(s.token_hash, s.account_id, s.csrf, s.expires_at)
        .run();
}

std::optional<Session> SqliteRepo::session(const std::string& token_hash) {
    Stmt s(db_, "SELECT token_hash, account_id, csrf, expires_at FROM sessions "
                "WHERE token_hash = ?");
    s.args(token_hash);
    return rows::one<Session>(s, rows::session<Stmt>);
}

void SqliteRepo::delete_session(const std::string& token_hash) {
    Stmt(db_, "DELETE FROM sessions WHERE token_hash = ?").args(token_hash).run();
}

// The times are compared as text, so now must have the same sortable format as the stored values.
// The comparison is strict: a row that expires exactly at now survives this call and goes in a
// later one.
void SqliteRepo::delete_expired(const std::string& now) {
    Stmt(db_, "DELETE FROM sessions WHERE expires_at < ?").args(now).run();
    Stmt(db_, "DELETE FROM auth_codes WHERE expires_at < ?").args(now).run();
    // A throttle is dropped by forget_at, not blocked_until, so its failure count can outlast the
    // block itself.
    Stmt(db_, "DELETE FROM throttles WHERE forget_at < ?").args(now).run();
}

// The hash is a separate argument, and t.id is not read because the table assigns the id. That id
// is what touch_token and delete_token use later, so neither needs the hash.
void SqliteRepo::insert_token(const std::string& token_hash, const DeviceToken& t) {
    Stmt(db_, "INSERT INTO device_tokens (token_hash, account_id, device, created_at, "
              "last_used_at) VALUES (?, ?, ?, ?, ?)")
        .args(token_hash, t.account_id, t.device, t.created_at, t.last_used_at)
        .run();
}

std::optional<DeviceToken> SqliteRepo::token(const std::string& token_hash) {
    Stmt s(db_, std::string(rows::kTokenColumns) + "WHERE token_hash = ?");
    s.args(token_hash);
    return rows::one<DeviceToken>(s, rows::token<Stmt>);
}

void SqliteRepo::touch_token(Id id, const std::string& at) {
    Stmt(db_, "UPDATE device_tokens SET last_used_at = ? WHERE id = ?").args(at, id).run();
}

// Ids come from AUTOINCREMENT and keep growing, so descending id puts the newest token first.
std::vector<DeviceToken> SqliteRepo::tokens_of(Id account_id) {
    Stmt s(db_, std::string(rows::kTokenColumns) + "WHERE account_id = ? ORDER BY id DESC");
    s.args(account_id);
    return rows::all<DeviceToken>(s, rows::token<Stmt>);
}

// The account is part of the condition, so a token id that belongs to another account deletes
// nothing. The result is false both for that case and for an id that does not exist.
bool SqliteRepo::delete_token(Id account_id, Id token_id) {
    Stmt(db_, "DELETE FROM device_tokens WHERE id = ? AND account_id = ?")
        .args(token_id, account_id)
        .run();
    // The count belongs to the latest statement on the connection, so nothing may run between the
    // DELETE and this line.
    return db_.changes() > 0;
}

// A new code is stored with used = 0 whatever the argument says; mark_code_used is what sets it to
// 1.
void SqliteRepo::insert_code(const AuthCode& c) {
    Stmt(db_, "INSERT INTO auth_codes (code_hash, account_id, challenge, redirect, device, "
              "expires_at, used) VALUES (?, ?, ?, ?, ?, ?, 0)")
        .args(c.code_hash, c.account_id, c.challenge, c.redirect, c.device, c.expires_at)
        .run();
}

std::optional<AuthCode> SqliteRepo::code(const std::string& code_hash) {
    Stmt s(db_, std::string(rows::kCodeColumns) + "WHERE code_hash = ?");
    s.args(code_hash);
    return rows::one<AuthCode>(s, rows::code<Stmt>);
}

// The row stays in the table after use, until delete_expired or end_sign_ins removes it.
void SqliteRepo::mark_code_used(const std::string& code_hash) {
    Stmt(db_, "UPDATE auth_codes SET used = 1 WHERE code_hash = ?").args(code_hash).run();
}

// Removes the account's sessions, device tokens and pending codes together, so a code issued
// earlier cannot be found afterwards either. The account row and the throttles, which are stored
// by key and not by account, stay.
void SqliteRepo::end_sign_ins(Id account_id) {
    // SQL cannot bind a table name as a parameter, so it is joined into the text. That works only
    // because the names are fixed literals; the account id is still bound.
    for (const char* table : {"sessions", "device_tokens", "auth_codes"})
        Stmt(db_, std::string("DELETE FROM ") + table + " WHERE account_id = ?")
            .args(account_id)
            .run();
}

std::optional<Throttle> SqliteRepo::throttle(const std::string& key) {
    Stmt s(db_, "SELECT key, failures, blocked_until, forget_at FROM throttles WHERE key = ?");
    s.args(key);
    // The column numbers follow the order of the SELECT list above, so a change to one needs the
    // same change in the other.
    return rows::one<Throttle>(s, [](const Stmt& r) {
        return Throttle{r.text(0), static_cast<int>(r.int64(1)), r.text(2), r.text(3)};
    });
}

// Stores the given state in full and does not add to the old count: writing failures = 1 and then
// failures = 2 for one key leaves a single row with 2. The caller therefore has to work out the
// new count first.
void SqliteRepo::put_throttle(const Throttle& t) {
    Stmt(db_, "INSERT INTO throttles (key, failures, blocked_until, forget_at) "
              "VALUES (?, ?, ?, ?) ON CONFLICT (key) DO UPDATE SET "
              "failures = excluded.failures, blocked_until = excluded.blocked_until, "
              "forget_at = excluded.forget_at")
        .args(t.key, t.failures, t.blocked_until, t.forget_at)
        .run();
}

void SqliteRepo::delete_throttle(const std::string& key) {
    Stmt(db_, "DELETE FROM throttles WHERE key = ?").args(key).run();
}

} // namespace track::sqlite
