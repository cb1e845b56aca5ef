// Accounts under attack: a reset password or "Sign out everywhere" ends every sign-in, passwords
// are Argon2id (older hashes renewed at the next sign-in), and guessing slows down without
// locking the owner out.

#include "support.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

using namespace track;
using namespace track::testing;

namespace {
struct Guarded : ::testing::Test {
    TestServer server{team_seed()};
    // Holds are whole seconds from the failure that set them; a running clock would let slow
    // password checks on a busy machine use them up before the test looks.
    Guarded() { server.stop_clock(); }
    track::Accounts& accounts() { return server.app().services().accounts; }

    std::string stored_hash(const std::string& name) {
        std::string hash;
        server.app().services().env.storage.read(
            [&](Repo& repo) { hash = repo.account_by_name(name)->password_hash; });
        return hash;
    }
    // Signs in through the form; yields the answer, the client keeps any session.
    static Reply attempt(Client& c, const std::string& name, const std::string& password) {
        if (c.cookie("csrftoken").empty()) c.get("/login/");
        return c.form("/login/", {{"csrfmiddlewaretoken", c.cookie("csrftoken")},
                                  {"username", name},
                                  {"password", password},
                                  {"next", "/track/"}});
    }
};

// What an earlier release stored: "pbkdf2_sha256$iterations$salt$hash", Base64.
std::string pbkdf2_hash(const std::string& password, int iterations) {
    const std::string salt = "0123456789abcdef";
    std::string out(32, '\0');
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()),
                      static_cast<int>(salt.size()), iterations, EVP_sha256(), 32,
                      reinterpret_cast<unsigned char*>(out.data()));
    return "pbkdf2_sha256$" + std::to_string(iterations) + "$" + base64(salt) + "$" + base64(out);
}
} // namespace

TEST_F(Guarded, ANewPasswordEndsEverySessionAndDeviceOfThatAccountOnly) {
    Client laptop(server), phone(server), bo(server);
    laptop.sign_in("ann", "ann-password");
    phone.sign_in("ann", "ann-password");
    bo.sign_in("bo", "bo-password");
    Client device(server);
    device.bearer(device_token(server, "ann", "ann-password"));
    ASSERT_EQ(device.get(api("boards/")).status, 200);

    accounts().set_password("ann", "a-new-password");

    EXPECT_EQ(laptop.get(api("boards/")).status, 401);
    EXPECT_EQ(phone.get(api("session/")).json_body()["signedIn"], false);
    EXPECT_EQ(device.get(api("boards/")).status, 401);
    EXPECT_EQ(device.get("/api/whoami/").status, 401);
    EXPECT_EQ(bo.get(api("boards/")).status, 200) << "other accounts stay signed in";
    Client again(server);
    EXPECT_EQ(attempt(again, "ann", "ann-password").status, 200) << "the old password is refused";
    EXPECT_EQ(attempt(again, "ann", "a-new-password").status, 302);
}

TEST_F(Guarded, SignOutEverywhereEndsEverySessionAndDeviceIncludingThisOne) {
    Client here(server), there(server), bo(server);
    here.sign_in("ann", "ann-password");
    there.sign_in("ann", "ann-password");
    bo.sign_in("bo", "bo-password");
    Client device(server);
    device.bearer(device_token(server, "ann", "ann-password"));

    const Reply page = here.get("/account/");
    EXPECT_NE(page.body.find("action=\"/account/sign-out-everywhere/\""), std::string::npos);
    EXPECT_NE(page.body.find(">Sign out everywhere</button>"), std::string::npos);

    // A forged form (another site's) ends nothing.
    EXPECT_EQ(
        here.form("/account/sign-out-everywhere/", {{"csrfmiddlewaretoken", "forged"}}).status,
        403);
    EXPECT_EQ(there.get(api("boards/")).status, 200);

    const Reply out = here.form("/account/sign-out-everywhere/",
                                {{"csrfmiddlewaretoken", here.cookie("csrftoken")}});
    EXPECT_EQ(out.status, 303);
    EXPECT_EQ(out.header("location"), "/login/");
    EXPECT_EQ(here.cookie("sessionid"), "");
    EXPECT_EQ(there.get(api("boards/")).status, 401);
    EXPECT_EQ(device.get(api("boards/")).status, 401);
    EXPECT_EQ(bo.get(api("boards/")).status, 200);
    EXPECT_EQ(attempt(here, "ann", "ann-password").status, 302) << "the password still works";
}

TEST_F(Guarded, PasswordsAreArgon2idAndOlderHashesAreRenewedAtTheNextSignIn) {
    EXPECT_EQ(stored_hash("ann").rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u)
        << stored_hash("ann");
    EXPECT_FALSE(password_needs_rehash(stored_hash("ann")));
    for (const char* foreign : {"", "plain", "$argon2i$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA",
                                "$argon2id$v=19$m=8,t=1,p=1$bm9wZQ$bm9wZQ", "pbkdf2_sha256$x$$"})
        EXPECT_FALSE(verify_password("", foreign)) << foreign;

    // Bo's account as an earlier release left it.
    const std::string old = pbkdf2_hash("bo-password", 120000);
    server.app().services().env.storage.write([&](Repo& repo) {
        auto bo = *repo.account_by_name("bo");
        bo.password_hash = old;
        repo.update_account(bo);
    });
    Client c(server);
    EXPECT_EQ(attempt(c, "bo", "not-bo").status, 200);
    EXPECT_EQ(stored_hash("bo"), old) << "a wrong password renews nothing";
    EXPECT_EQ(attempt(c, "bo", "bo-password").status, 302);
    const std::string renewed = stored_hash("bo");
    EXPECT_EQ(renewed.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u) << renewed;
    EXPECT_TRUE(verify_password("bo-password", renewed));
    Client later(server);
    EXPECT_EQ(attempt(later, "bo", "bo-password").status, 302);
    EXPECT_EQ(stored_hash("bo"), renewed) << "renewed once";
}

TEST_F(Guarded, WrongPasswordsForAnAccountSlowDownWithoutLockingTheOwnerOut) {
    Client guesser(server);
    for (int i = 0; i < track::Accounts::kFreeAccountFailures; ++i)
        EXPECT_EQ(attempt(guesser, "ann", "guess" + std::to_string(i)).status, 200) << i;
    // One more wrong one is still checked, and holds the next attempt up for a second.
    EXPECT_NE(attempt(guesser, "ANN", "guess").body.find("did not match"), std::string::npos);
    Client owner(server);
    Reply held = attempt(owner, "ann", "ann-password");
    EXPECT_EQ(held.status, 429);
    EXPECT_EQ(held.header("retry-after"), "1");
    EXPECT_NE(held.body.find("Too many failed sign-ins. Try again in 1 second."),
              std::string::npos);
    EXPECT_EQ(owner.cookie("sessionid"), "") << "not even the right password gets through";
    EXPECT_EQ(attempt(owner, "bo", "bo-password").status, 302) << "other accounts are not held up";

    // Each further wrong one doubles the hold, up to a bound.
    std::vector<std::string> waits;
    for (int i = 0; i < 10; ++i) {
        server.advance(track::Accounts::kLongestWait);
        EXPECT_EQ(attempt(guesser, "ann", "guess").status, 200);
        waits.push_back(attempt(guesser, "ann", "guess").header("retry-after"));
    }
    EXPECT_EQ(waits,
              (std::vector<std::string>{"2", "4", "8", "16", "32", "60", "60", "60", "60", "60"}));

    // Without wrong passwords for a while, the count starts afresh.
    server.advance(track::Accounts::kQuietSpell + std::chrono::seconds(1));
    for (int i = 0; i <= track::Accounts::kFreeAccountFailures; ++i)
        EXPECT_EQ(attempt(guesser, "ann", "guess").status, 200) << i;
    EXPECT_EQ(attempt(guesser, "ann", "guess").header("retry-after"), "1");

    // The owner gets in once the hold is over, and that clears the count.
    server.advance(std::chrono::seconds(1));
    EXPECT_EQ(attempt(owner, "ann", "ann-password").status, 302);
    Client next(server);
    EXPECT_EQ(attempt(next, "ann", "guess").status, 200);
    EXPECT_EQ(attempt(next, "ann", "ann-password").status, 302);
}

TEST_F(Guarded, ManyWrongPasswordsFromOneClientSlowItDownForEveryAccount) {
    Client sprayer(server);
    for (int i = 0; i < track::Accounts::kFreeClientFailures; ++i)
        EXPECT_EQ(attempt(sprayer, "user" + std::to_string(i), "password").status, 200) << i;
    EXPECT_EQ(attempt(sprayer, "cy", "cy-password").status, 302) << "still checked";
    EXPECT_EQ(attempt(sprayer, "nobody", "password").status, 200);
    EXPECT_EQ(attempt(sprayer, "cy", "cy-password").status, 429);

    // The hold lives in the database: another server over the same storage keeps it.
    auto& env = server.app().services().env;
    App other(env.storage, Mode::current, env.now);
    Request req{http::verb::post, "/login/", 11};
    req.set(http::field::host, "127.0.0.1:" + std::to_string(server.port()));
    req.set(http::field::cookie, "csrftoken=t");
    req.set(http::field::content_type, "application/x-www-form-urlencoded");
    req.body() = "csrfmiddlewaretoken=t&username=bo&password=bo-password&next=%2Ftrack%2F";
    req.prepare_payload();
    EXPECT_EQ(other.handle(req, "127.0.0.1").result_int(), 429);
    EXPECT_EQ(other.handle(req, "192.0.2.7").result_int(), 302) << "another client is not held up";
    // Behind a trusted proxy the client is the address it forwards, not the proxy.
    App proxied(env.storage, Mode::current, env.now, SiteOptions{{}, {"127.0.0.1"}, false});
    EXPECT_EQ(proxied.handle(req, "127.0.0.1").result_int(), 429);
    req.set("X-Forwarded-For", "192.0.2.8");
    EXPECT_EQ(proxied.handle(req, "127.0.0.1").result_int(), 302);
    EXPECT_EQ(other.handle(req, "127.0.0.1").result_int(), 429) << "an untrusted peer's is ignored";

    server.advance(std::chrono::seconds(2));
    EXPECT_EQ(attempt(sprayer, "cy", "cy-password").status, 302);
}
