#pragma once
// An in-process server on a free loopback port with a fresh database, a clock the test moves, and
// a small HTTP client that keeps cookies and sends the CSRF header like the page does.

#include "app.hpp"
#include "http/server.hpp"

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

namespace track::testing {

using nlohmann::json;

struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers; // lower-case names
    std::string body;
    json json_body() const { return json::parse(body, nullptr, false); }
    std::string header(const std::string& name) const;
};

enum class Store { sqlite, postgres };

// The store tests run against: PostgreSQL when ELVO_TEST_POSTGRES names the state file of a
// cluster that scripts/test-postgres started, else SQLite. CTest runs each suite both ways.
Store test_store();

// A fresh, empty database: a SQLite file in a temporary folder, or a schema of its own in the
// test cluster's database. Removed again on destruction.
class TestDatabase {
public:
    explicit TestDatabase(Store store = test_store());
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    // What --database takes: a file path or a postgresql:// address.
    const std::string& address() const { return address_; }

private:
    Store store_;
    std::filesystem::path dir_;
    std::string cluster_; // the cluster's address (PostgreSQL)
    std::string schema_;
    std::string address_;
};

class TestServer {
public:
    // `limits` and `threads` set the listener's (the stress test shortens its time-outs).
    explicit TestServer(const json& seed = json(), Mode mode = Mode::current,
                        Store store = test_store(), SiteOptions site = {}, Limits limits = {},
                        unsigned threads = 2);
    // Another instance of the server on an existing database (another instance's, as behind a
    // proxy), which it leaves in place.
    struct OnDatabase {};
    TestServer(OnDatabase, const std::string& database);
    ~TestServer();
    unsigned short port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    App& app() { return *app_; }
    const std::string& database() const { return address_; }
    const json& ids() const { return ids_; }
    std::string id(const std::string& kind, const std::string& name) const;
    // Moves the server's clock on.
    void advance(std::chrono::milliseconds by) { offset_ += by.count(); }
    // Stops the server's clock where it is: from then on only advance() moves it, so a slow step
    // on a busy machine cannot use up a wait the test measures.
    void stop_clock() { stopped_at_ = system_now().time_since_epoch().count(); }

private:
    void start(Mode mode, SiteOptions site, Limits limits, unsigned threads);

    std::optional<TestDatabase> database_; // owned by the first instance only
    std::string address_;
    std::unique_ptr<Storage> storage_;
    std::unique_ptr<App> app_;
    boost::asio::io_context ioc_;
    std::unique_ptr<HttpServer> server_;
    std::vector<std::thread> threads_;
    std::atomic<long long> offset_{0};
    std::atomic<long long> stopped_at_{0}; // milliseconds since the epoch; 0 while running
    json ids_;
    unsigned short port_ = 0;
};

class Client {
public:
    explicit Client(const TestServer& server) : port_(server.port()), origin_(server.origin()) {}
    // Signs in through the sign-in form; the session and CSRF cookies are kept.
    Client& sign_in(const std::string& name, const std::string& password);
    Client& bearer(std::string token) {
        token_ = std::move(token);
        return *this;
    }
    // Sends this Host header instead of the loopback address, as a proxy passes a public name on.
    Client& host(std::string name) {
        host_ = std::move(name);
        return *this;
    }
    Reply request(const std::string& method, const std::string& target,
                  const std::string& body = {}, std::map<std::string, std::string> headers = {});
    Reply get(const std::string& target) { return request("GET", target); }
    Reply send(const std::string& method, const std::string& target, const json& body) {
        return request(method, target, body.dump(), {{"Content-Type", "application/json"}});
    }
    Reply form(const std::string& target, const std::map<std::string, std::string>& fields);
    std::string cookie(const std::string& name) const;
    void forget_csrf_header() { send_csrf_ = false; }

private:
    unsigned short port_;
    std::string origin_;
    std::map<std::string, std::string> cookies_;
    std::string token_;
    std::string host_;
    bool send_csrf_ = true;
};

// Raw bytes in, raw bytes out: for requests no well-behaved client would send.
std::string raw_exchange(unsigned short port, const std::string& bytes);

// A loopback connection for clients that misbehave on purpose: partial requests, stalls, small
// receive buffers, resets. Every wait has a deadline, so a server that hangs fails the test
// instead of hanging it.
class Peer {
public:
    // `receive_buffer` > 0 shrinks the socket's receive buffer, so a server writing to a peer that
    // does not read fills it quickly. Without `connect_now` only the socket is made, and
    // connect() connects it later.
    explicit Peer(unsigned short port, int receive_buffer = 0, bool connect_now = true);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    // False when the server has closed the connection.
    bool send(std::string_view bytes);
    // False when the connection could not be made.
    bool connect();
    // The next whole answer, or nothing when the connection ends or `within` passes first.
    std::optional<Reply> read_answer(std::chrono::milliseconds within);
    // Reads and drops what arrives until the server closes (or resets) the connection: how many
    // bytes came, or nothing when `within` passes first. `bytes_per_read` > 0 reads that much at
    // a time, 5 ms apart.
    std::optional<std::size_t> read_to_close(std::chrono::milliseconds within,
                                             std::size_t bytes_per_read = 0);
    // Waits, reading nothing, until something can be read; false when `within` passes first.
    bool readable(std::chrono::milliseconds within);
    // Ends the connection with a reset instead of an orderly close.
    void reset();

private:
    // Appends what arrives (at most `most` bytes) to pending_; false at a close or the deadline.
    bool receive(std::chrono::steady_clock::time_point deadline, std::size_t most = 64 * 1024);
    int fd_ = -1;
    unsigned short port_;
    std::string pending_;
};

// A device token for an account, through sign-in, approval and the code exchange.
std::string device_token(const TestServer& server, const std::string& name,
                         const std::string& password);
std::string api(const std::string& path); // "/api/track/" + path

// The seed most tests share: ann (moderator of Launch), bo (member), cy (stranger).
json team_seed();

} // namespace track::testing
