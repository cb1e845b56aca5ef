#pragma once
// Accounts, browser sessions, device tokens and the sign-in codes that become device tokens.
// Secrets are handed out once and stored only as hashes.

#include "services/context.hpp"

#include <optional>
#include <string>
#include <vector>

namespace track {

struct NewSession {
    std::string token; // the session cookie's value
    std::string csrf;
};

struct SessionAccount {
    Account account;
    Session session;
};

// A sign-in with a password: the account, or how many seconds to wait before another attempt is
// checked (0 when this one was checked and was wrong).
struct SignIn {
    std::optional<Account> account;
    long long wait_seconds = 0;
};

class Accounts {
public:
    explicit Accounts(Env& env) : env_(env) {}

    // Refuses a taken name (any case) with a field error. Makes the account's Current board too.
    Account create(const std::string& name, const std::string& password,
                   const std::string& email = {}, const std::string& display_name = {});
    // A new password also ends every session and device token of the account.
    void set_password(const std::string& name, const std::string& password);
    // Checks a password from `client`. After a few wrong ones for the account (or many from the
    // client) each further one holds the next attempt up longer, up to kLongestWait; the counts
    // start afresh after kQuietSpell without one. A hash of an earlier kind is renewed.
    SignIn sign_in(const std::string& name, const std::string& password, const std::string& client);

    NewSession start_session(Id account_id);
    std::optional<SessionAccount> session(const std::string& token);
    void end_session(const std::string& token);
    // Signs the account out of every browser and device, this one included.
    void end_everywhere(Id account_id);

    // Sign-in codes: `challenge` is the S256 proof-key challenge.
    std::string issue_code(Id account_id, const std::string& challenge, const std::string& redirect,
                           const std::string& device);
    // The device token for a code and its verifier; refuses with the site's error text.
    std::string exchange_code(const std::string& code, const std::string& verifier);
    std::optional<Account> token_account(const std::string& token);
    void revoke_token(const std::string& token);
    std::vector<DeviceToken> devices(Id account_id);
    bool remove_device(Id account_id, Id device_id);

    static constexpr auto kSessionDays = 14;
    static constexpr auto kCodeSeconds = 120;
    static constexpr int kFreeAccountFailures = 5;
    static constexpr int kFreeClientFailures = 20;
    static constexpr auto kLongestWait = std::chrono::seconds(60);
    static constexpr auto kQuietSpell = std::chrono::minutes(15);

private:
    Env& env_;
};

} // namespace track
