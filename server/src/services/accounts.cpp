/*
 * Checks passwords and issues the secrets that stand for an account afterwards: browser sessions,
 * sign-in codes and device tokens. Session tokens, codes and device tokens go to the caller in
 * clear, while the repository gets their SHA-256, by which they are found again. A device signs in
 * by issue_code, then exchange_code, then token_account on later requests. Failed passwords are
 * counted per account name and per client in throttle records, which sign_in consults before it
 * checks anything. Password hashing is done outside the storage callbacks, so no transaction waits
 * on it.
 */
#include "services/accounts.hpp"

#include "services/boards.hpp"
#include "services/errors.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <chrono>

namespace track {

namespace {
constexpr const char* kCodeRefused = "That sign-in code is not valid. Start the sign-in again.";
constexpr const char* kVerifierRefused = "The proof key does not match this sign-in.";

// Uses no salt, so the same secret gives the same hash and a presented token can be looked up by
// it directly.
std::string secret_hash(const std::string& secret) {
    return hex(sha256(secret));
}

// Trimmed and case-folded so that " Ann" and "ann" share one count. The prefix keeps an account
// name from ever meeting a client of the same text.
std::string account_key(const std::string& name) {
    return "account:" + fold_case(trim(name));
}

std::string client_key(const std::string& client) {
    return "client:" + client;
}

// Whole seconds before `t` lets an attempt be checked; 0 for now.
long long wait_of(const std::optional<Throttle>& t, Instant now) {
    if (!t || t->blocked_until.empty()) return 0;
    const auto until = parse_iso(t->blocked_until);
    if (!until || *until <= now) return 0;
    // Rounds up: 0.2 s left gives 1. Rounding down would give 0, which sign_in reads as free to
    // try.
    return std::chrono::ceil<std::chrono::seconds>(*until - now).count();
}

// One more wrong password under `key`: past `free` of them, each holds the next attempt up twice
// as long as the one before (1 s, 2 s, 4 s...), never longer than kLongestWait.
void count_failure(Repo& repo, const std::string& key, int free, Instant now) {
    auto t = repo.throttle(key);
    // A record past its forget time starts again from zero. The comparison is between texts, so
    // iso() must give a form that sorts in time order.
    if (!t || t->forget_at < iso(now)) t = Throttle{key, 0, "", ""};
    ++t->failures;
    // With 5 free failures the 6th waits 1 s, the 7th 2 s and the 11th 32 s; the 12th would wait
    // 64 s and is cut to 60. The limit of 20 on the shift keeps it in range however high the count
    // climbs.
    if (const int over = t->failures - free; over > 0) {
        const auto wait = std::min<std::chrono::seconds>(
            std::chrono::seconds(1LL << std::min(over - 1, 20)), Accounts::kLongestWait);
        t->blocked_until = iso(now + wait);
    }
    // Moved on with each failure, so the quiet spell runs from the latest one, not the first.
    t->forget_at = iso(now + Accounts::kQuietSpell);
    repo.put_throttle(*t);
}

// The length limit counts code points, not bytes: 150 two-byte letters pass although they take 300
// bytes.
void check_name(const std::string& name) {
    if (name.empty() || code_points(name) > 150 || !valid_utf8(name) || has_control_chars(name))
        refuse_field("name", "Enter a user name of 1 to 150 characters.");
}
} // namespace

Account Accounts::create(const std::string& raw_name, const std::string& password,
                         const std::string& email, const std::string& display_name) {
    const std::string name = trim(raw_name);
    check_name(name);
    if (!valid_utf8(display_name) || has_control_chars(display_name))
        refuse_field("displayName", std::string("A display name") + kNoControls);
    if (password.size() < 8) refuse_field("password", "Use a password of at least 8 characters.");
    Account account{0,    name,           trim(display_name), trim(email), hash_password(password),
                    true, iso(env_.now())};
    // The name check, the account and its Current board share one write, so a refused name leaves
    // nothing behind and an account is not stored without its board.
    env_.storage.write([&](Repo& repo) {
        if (repo.account_by_name(name))
            refuse_field("name", "An account with that user name already exists.");
        account.id = repo.insert_account(account);
        Boards::ensure_current(repo, account, account.created_at);
    });
    return account;
}

void Accounts::set_password(const std::string& name, const std::string& password) {
    if (password.size() < 8) refuse_field("password", "Use a password of at least 8 characters.");
    const std::string hash = hash_password(password);
    env_.storage.write([&](Repo& repo) {
        auto account = repo.account_by_name(name);
        if (!account) not_found();
        account->password_hash = hash;
        repo.update_account(*account);
        // Whoever knew the old password may have signed in with it.
        repo.end_sign_ins(account->id);
        // Lifts the account's hold so the new password can be used at once. A hold on the client
        // stays.
        repo.delete_throttle(account_key(account->name));
    });
}

SignIn Accounts::sign_in(const std::string& raw_name, const std::string& password,
                         const std::string& client) {
    const std::string name = trim(raw_name);
    const auto now = env_.now();
    const std::string by_account = account_key(name), by_client = client_key(client);
    std::optional<Account> account;
    long long wait = 0;
    env_.storage.read([&](Repo& repo) {
        // Both holds must have run out, so the longer one counts: 4 s for the account and 16 s for
        // the client gives 16.
        wait = std::max(wait_of(repo.throttle(by_account), now),
                        wait_of(repo.throttle(by_client), now));
        account = repo.account_by_name(name);
    });
    // Held up: the password is not even looked at, so waiting out the time is the only way on.
    if (wait > 0) return {std::nullopt, wait};
    // Hash even for an unknown name, so the answer's timing does not tell which names exist.
    static const std::string decoy = hash_password("decoy password");
    const bool ok = verify_password(password, account ? account->password_hash : decoy);
    if (!account || !ok) {
        env_.storage.write([&](Repo& repo) {
            // An unknown name is counted like a known one, so its waits grow in the same way.
            count_failure(repo, by_account, kFreeAccountFailures, now);
            count_failure(repo, by_client, kFreeClientFailures, now);
        });
        // No account and a wait of 0 tells the caller that the password was checked and was wrong.
        return {};
    }
    const std::string old_hash = account->password_hash;
    // Renewal has to happen here, since only a sign-in has the plain password at hand. An empty
    // string means there is nothing to renew.
    const std::string renewed = password_needs_rehash(old_hash) ? hash_password(password) : "";
    env_.storage.write([&](Repo& repo) {
        // Only the account's count is cleared; the client keeps its own, so one good sign-in does
        // not wipe its failures on other names.
        repo.delete_throttle(by_account);
        if (renewed.empty()) return;
        // Unless the password was changed meanwhile.
        auto current = repo.account(account->id);
        // Writing the renewed hash over a changed one would bring the old password back.
        if (!current || current->password_hash != old_hash) return;
        current->password_hash = renewed;
        repo.update_account(*current);
    });
    return {account, 0};
}

NewSession Accounts::start_session(Id account_id) {
    NewSession fresh{random_token(), random_token()};
    const auto expires = env_.now() + std::chrono::days(kSessionDays);
    env_.storage.write([&](Repo& repo) {
        // Expired records are cleared out as new sessions begin; session() checks the expiry
        // itself and does not depend on this.
        repo.delete_expired(iso(env_.now()));
        repo.insert_session({secret_hash(fresh.token), account_id, fresh.csrf, iso(expires)});
    });
    return fresh;
}

// An empty or unknown token, an expired session and a session whose account is gone all give the
// same empty result.
std::optional<SessionAccount> Accounts::session(const std::string& token) {
    if (token.empty()) return std::nullopt;
    std::optional<SessionAccount> out;
    env_.storage.read([&](Repo& repo) {
        auto s = repo.session(secret_hash(token));
        if (!s || s->expires_at < iso(env_.now())) return;
        if (auto a = repo.account(s->account_id)) out = SessionAccount{*a, *s};
    });
    return out;
}

void Accounts::end_session(const std::string& token) {
    env_.storage.write([&](Repo& repo) { repo.delete_session(secret_hash(token)); });
}

void Accounts::end_everywhere(Id account_id) {
    env_.storage.write([&](Repo& repo) { repo.end_sign_ins(account_id); });
}

std::string Accounts::issue_code(Id account_id, const std::string& challenge,
                                 const std::string& redirect, const std::string& device) {
    const std::string code = random_token();
    const auto expires = env_.now() + std::chrono::seconds(kCodeSeconds);
    env_.storage.write([&](Repo& repo) {
        // The challenge is stored with the code so that exchange_code can hold the verifier
        // against it; the last value marks the code as unused.
        repo.insert_code(
            {secret_hash(code), account_id, challenge, redirect, device, iso(expires), false});
    });
    return code;
}

// Refusals are noted inside the write and thrown only after it: a wrong verifier must leave the
// code marked as used, and an exception in the callback could undo that.
std::string Accounts::exchange_code(const std::string& code, const std::string& verifier) {
    std::string token;
    std::string refusal;
    env_.storage.write([&](Repo& repo) {
        const auto found = repo.code(secret_hash(code));
        if (!found || found->used || found->expires_at < iso(env_.now())) {
            refusal = kCodeRefused;
            return;
        }
        // A code is spent by its first use, right or wrong, so a verifier cannot be guessed.
        repo.mark_code_used(found->code_hash);
        // The stored challenge is the base64url form of the verifier's SHA-256, so the verifier is
        // put through the same steps before the two are compared.
        if (!same_secret(base64url(sha256(verifier)), found->challenge)) {
            refusal = kVerifierRefused;
            return;
        }
        token = random_token();
        const std::string now = iso(env_.now());
        repo.insert_token(secret_hash(token), {0, found->account_id, found->device, now, now});
    });
    if (!refusal.empty()) throw ApiError(400, {{"error", refusal}});
    return token;
}

std::optional<Account> Accounts::token_account(const std::string& token) {
    if (token.empty()) return std::nullopt;
    std::optional<Account> out;
    std::optional<DeviceToken> device;
    env_.storage.read([&](Repo& repo) {
        device = repo.token(secret_hash(token));
        if (device) out = repo.account(device->account_id);
    });
    // Note the last use at most once a minute, so reads stay reads.
    const std::string now = iso(env_.now());
    // Sixteen characters of the ISO time reach to the minute. Uses at 10:15:05 and 10:15:50 cause
    // one write, while 10:15:59 and 10:16:01 cause two.
    if (device && device->last_used_at.substr(0, 16) != now.substr(0, 16))
        env_.storage.write([&](Repo& repo) { repo.touch_token(device->id, now); });
    return out;
}

// An unknown token is passed over silently, so revoking twice does no harm.
void Accounts::revoke_token(const std::string& token) {
    env_.storage.write([&](Repo& repo) {
        if (auto t = repo.token(secret_hash(token))) repo.delete_token(t->account_id, t->id);
    });
}

std::vector<DeviceToken> Accounts::devices(Id account_id) {
    std::vector<DeviceToken> out;
    env_.storage.read([&](Repo& repo) { out = repo.tokens_of(account_id); });
    return out;
}

bool Accounts::remove_device(Id account_id, Id device_id) {
    bool removed = false;
    // The account id goes along with the device id, so the deletion names whose device it must be.
    env_.storage.write([&](Repo& repo) { removed = repo.delete_token(account_id, device_id); });
    return removed;
}

} // namespace track
