#include "services/accounts.hpp"

#include "services/boards.hpp"
#include "services/errors.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

namespace track {

namespace {
constexpr const char* kCodeRefused = "That sign-in code is not valid. Start the sign-in again.";
constexpr const char* kVerifierRefused = "The proof key does not match this sign-in.";

std::string secret_hash(const std::string& secret) {
    return hex(sha256(secret));
}

void check_name(const std::string& name) {
    if (name.empty() || code_points(name) > 150 || !valid_utf8(name) || has_control_chars(name))
        refuse_field("name", "Enter a user name of 1 to 150 characters.");
}
} // namespace

Account Accounts::create(const std::string& raw_name, const std::string& password,
                         const std::string& email, const std::string& display_name) {
    const std::string name = trim(raw_name);
    check_name(name);
    if (password.size() < 8) refuse_field("password", "Use a password of at least 8 characters.");
    Account account{0,    name,           trim(display_name), trim(email), hash_password(password),
                    true, iso(env_.now())};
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
    env_.storage.write([&](Repo& repo) {
        auto account = repo.account_by_name(name);
        if (!account) not_found();
        account->password_hash = hash_password(password);
        repo.update_account(*account);
    });
}

std::optional<Account> Accounts::authenticate(const std::string& name,
                                              const std::string& password) {
    std::optional<Account> account;
    env_.storage.read([&](Repo& repo) { account = repo.account_by_name(trim(name)); });
    // Hash even for an unknown name, so the answer's timing does not tell which names exist.
    static const std::string decoy = hash_password("decoy password");
    const bool ok = verify_password(password, account ? account->password_hash : decoy);
    if (!account || !ok) return std::nullopt;
    return account;
}

NewSession Accounts::start_session(Id account_id) {
    NewSession fresh{random_token(), random_token()};
    const auto expires = env_.now() + std::chrono::days(kSessionDays);
    env_.storage.write([&](Repo& repo) {
        repo.delete_expired(iso(env_.now()));
        repo.insert_session({secret_hash(fresh.token), account_id, fresh.csrf, iso(expires)});
    });
    return fresh;
}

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

std::string Accounts::issue_code(Id account_id, const std::string& challenge,
                                 const std::string& redirect, const std::string& device) {
    const std::string code = random_token();
    const auto expires = env_.now() + std::chrono::seconds(kCodeSeconds);
    env_.storage.write([&](Repo& repo) {
        repo.insert_code(
            {secret_hash(code), account_id, challenge, redirect, device, iso(expires), false});
    });
    return code;
}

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
    if (device && device->last_used_at.substr(0, 16) != now.substr(0, 16))
        env_.storage.write([&](Repo& repo) { repo.touch_token(device->id, now); });
    return out;
}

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
    env_.storage.write([&](Repo& repo) { removed = repo.delete_token(account_id, device_id); });
    return removed;
}

} // namespace track
