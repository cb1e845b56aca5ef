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

class Accounts {
public:
    explicit Accounts(Env& env) : env_(env) {}

    // Refuses a taken name (any case) with a field error. Makes the account's Current board too.
    Account create(const std::string& name, const std::string& password,
                   const std::string& email = {}, const std::string& display_name = {});
    void set_password(const std::string& name, const std::string& password);
    std::optional<Account> authenticate(const std::string& name, const std::string& password);

    NewSession start_session(Id account_id);
    std::optional<SessionAccount> session(const std::string& token);
    void end_session(const std::string& token);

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

private:
    Env& env_;
};

} // namespace track
