// Accounts, sessions, device tokens and sign-in codes (PostgreSQL).

#include "storage/postgres/repo.hpp"

namespace track::postgres {

// RETURNING makes the insert yield a row, so step() has to run before the new id can be read from
// column 0.
Id PgRepo::insert_account(const Account& a) {
    Stmt s(db_, "INSERT INTO accounts (name, display_name, email, password_hash, auto_archive, "
                "created_at) VALUES ($1, $2, $3, $4, $5, $6) RETURNING id");
    s.args(a.name, a.display_name, a.email, a.password_hash, a.auto_archive, a.created_at).step();
    return s.int64(0);
}

std::optional<Account> PgRepo::account(Id id) {
    Stmt s(db_, std::string(rows::kAccountColumns) + "WHERE id = $1");
    s.args(id);
    return rows::one<Account>(s, rows::account<Stmt>);
}

std::optional<Account> PgRepo::account_by_name(const std::string& name) {
    // Names are unique regardless of ASCII case, as in the SQLite store.
    Stmt s(db_, std::string(rows::kAccountColumns) + "WHERE ascii_fold(name) = ascii_fold($1)");
    s.args(name);
    return rows::one<Account>(s, rows::account<Stmt>);
}

// The name and created_at are not written, so a change to either in the given account is not
// stored.
void PgRepo::update_account(const Account& a) {
    Stmt(db_, "UPDATE accounts SET display_name = $1, email = $2, password_hash = $3, "
              "auto_archive = $4 WHERE id = $5")
        .args(a.display_name, a.email, a.password_hash, a.auto_archive, a.id)
        .run();
}

void PgRepo::insert_session(const Session& s) {
    Stmt(db_, "INSERT INTO sessions (token_hash, account_id, csrf, expires_at) "
              "VALUES ($1, $2, $3, $4)")
        .args(s.token_hash, s.account_id, s.csrf, s.expires_at)
        .run();
}

// The expiry time is returned, not tested: a session past it is still found until delete_expired
// removes it.
std::optional<Session> PgRepo::session(const std::string& token_hash) {
    Stmt s(db_, "SELECT token_hash, account_id, csrf, expires_at FROM sessions "
                "WHERE token_hash = $1");
    s.args(token_hash);
    return rows::one<Session>(s, rows::session<Stmt>);
}

void PgRepo::delete_session(const std::string& token_hash) {
    Stmt(db_, "DELETE FROM sessions WHERE token_hash = $1").args(token_hash).run();
}

// The comparison is strict, so a row that expires exactly at now stays until a later call.
// Throttles go by forget_at, not blocked_until, so the failure count can outlive the block.
void PgRepo::delete_expired(const std::string& now) {
    Stmt(db_, "DELETE FROM sessions WHERE expires_at < $1").args(now).run();
    Stmt(db_, "DELETE FROM auth_codes WHERE expires_at < $1").args(now).run();
    Stmt(db_, "DELETE FROM throttles WHERE forget_at < $1").args(now).run();
}

// The new row's id is not handed back; token() finds the row by its hash.
void PgRepo::insert_token(const std::string& token_hash, const DeviceToken& t) {
    Stmt(db_, "INSERT INTO device_tokens (token_hash, account_id, device, created_at, "
              "last_used_at) VALUES ($1, $2, $3, $4, $5)")
        .args(token_hash, t.account_id, t.device, t.created_at, t.last_used_at)
        .run();
}

std::optional<DeviceToken> PgRepo::token(const std::string& token_hash) {
    Stmt s(db_, std::string(rows::kTokenColumns) + "WHERE token_hash = $1");
    s.args(token_hash);
    return rows::one<DeviceToken>(s, rows::token<Stmt>);
}

void PgRepo::touch_token(Id id, const std::string& at) {
    Stmt(db_, "UPDATE device_tokens SET last_used_at = $1 WHERE id = $2").args(at, id).run();
}

std::vector<DeviceToken> PgRepo::tokens_of(Id account_id) {
    // Ids grow with each insert, so descending order puts the newest token first.
    Stmt s(db_, std::string(rows::kTokenColumns) + "WHERE account_id = $1 ORDER BY id DESC");
    s.args(account_id);
    return rows::all<DeviceToken>(s, rows::token<Stmt>);
}

// The account is part of the condition, so one account cannot delete another's token. False means
// that no row matched, whether the token does not exist or belongs to someone else.
bool PgRepo::delete_token(Id account_id, Id token_id) {
    Stmt s(db_, "DELETE FROM device_tokens WHERE id = $1 AND account_id = $2");
    s.args(token_id, account_id).run();
    return s.changes() > 0;
}

// A code is always stored as unused; mark_code_used is what changes that.
void PgRepo::insert_code(const AuthCode& c) {
    Stmt(db_, "INSERT INTO auth_codes (code_hash, account_id, challenge, redirect, device, "
              "expires_at, used) VALUES ($1, $2, $3, $4, $5, $6, false)")
        .args(c.code_hash, c.account_id, c.challenge, c.redirect, c.device, c.expires_at)
        .run();
}

// Used and expired codes are returned like any other, so the caller has to look at both fields.
std::optional<AuthCode> PgRepo::code(const std::string& code_hash) {
    Stmt s(db_, std::string(rows::kCodeColumns) + "WHERE code_hash = $1");
    s.args(code_hash);
    return rows::one<AuthCode>(s, rows::code<Stmt>);
}

// Sets the flag whatever it was before and does not report an earlier use; that can only be
// learned by reading code() first.
void PgRepo::mark_code_used(const std::string& code_hash) {
    Stmt(db_, "UPDATE auth_codes SET used = true WHERE code_hash = $1").args(code_hash).run();
}

// Table names cannot be bound as parameters, so they come from this fixed list. The account itself
// and its board memberships stay.
void PgRepo::end_sign_ins(Id account_id) {
    for (const char* table : {"sessions", "device_tokens", "auth_codes"})
        Stmt(db_, std::string("DELETE FROM ") + table + " WHERE account_id = $1")
            .args(account_id)
            .run();
}

std::optional<Throttle> PgRepo::throttle(const std::string& key) {
    Stmt s(db_, "SELECT key, failures, blocked_until, forget_at FROM throttles WHERE key = $1");
    s.args(key);
    // Fields are filled by position, so the order of the SELECT list must match that of Throttle's
    // members.
    return rows::one<Throttle>(s, [](const Stmt& r) {
        return Throttle{r.text(0), static_cast<int>(r.int64(1)), r.text(2), r.text(3)};
    });
}

// There is one row per key. On a conflict the given values replace the stored ones and nothing is
// added up: with 3 failures stored and 4 given, the row holds 4, so the caller does the counting.
void PgRepo::put_throttle(const Throttle& t) {
    Stmt(db_, "INSERT INTO throttles (key, failures, blocked_until, forget_at) "
              "VALUES ($1, $2, $3, $4) ON CONFLICT (key) DO UPDATE SET "
              "failures = excluded.failures, blocked_until = excluded.blocked_until, "
              "forget_at = excluded.forget_at")
        .args(t.key, t.failures, t.blocked_until, t.forget_at)
        .run();
}

void PgRepo::delete_throttle(const std::string& key) {
    Stmt(db_, "DELETE FROM throttles WHERE key = $1").args(key).run();
}

} // namespace track::postgres
