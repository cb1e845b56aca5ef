/*
 * Runs a real server inside the test process and talks to it over loopback sockets. TestServer
 * prepares a database, opens its storage, puts the App and an HttpServer on top, runs them on its
 * own threads, and then loads the seed, keeping the ids so that tests can look them up by name.
 * Client opens a connection per request and carries cookies and tokens from one to the next, so
 * signing in comes before requests that need a session. Peer and raw_exchange use plain sockets,
 * for tests that decide the bytes, the timing or the closing themselves.
 */
#include "support.hpp"

#include "services/seed.hpp"
#include "storage/postgres/pg.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace track::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;

// Client and Peer store header names in lower case, so the lookup accepts any case. A missing
// header and an empty one both give an empty string.
std::string Reply::header(const std::string& name) const {
    const auto it = headers.find(lower_ascii(name));
    return it == headers.end() ? std::string() : it->second;
}

Store test_store() {
    const char* state = std::getenv("ELVO_TEST_POSTGRES");
    // A variable that is set but empty counts as not set and means SQLite.
    return state && *state ? Store::postgres : Store::sqlite;
}

namespace {
// Two random numbers keep test processes that run at the same time apart. Just digits are added,
// so a plain prefix gives a name that can stand unquoted in SQL.
std::string random_name(const std::string& prefix) {
    std::random_device rd;
    return prefix + std::to_string(rd()) + std::to_string(rd());
}

// The cluster's address from the state file scripts/test-postgres keeps.
std::string cluster_address() {
    const char* state = std::getenv("ELVO_TEST_POSTGRES");
    // With the variable unset the path is empty, nothing opens, the loop reads no line and the
    // error below is thrown.
    std::ifstream in(state ? state : "");
    // Takes the first line that begins with "url=" and drops those four characters.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("url=", 0) == 0) return line.substr(4);
    throw std::runtime_error("no PostgreSQL test cluster: run the tests through CTest, or start "
                             "one with scripts/test-postgres start STATE and set "
                             "ELVO_TEST_POSTGRES=STATE");
}
} // namespace

// SQLite gets a folder of its own, PostgreSQL a schema of its own in the shared cluster. The
// member that belongs to the other store stays empty, and the destructor goes by that.
TestDatabase::TestDatabase(Store store) : store_(store) {
    if (store == Store::sqlite) {
        dir_ = std::filesystem::temp_directory_path() / random_name("elvo-server-test-");
        std::filesystem::create_directories(dir_);
        address_ = (dir_ / "track.sqlite3").string();
        return;
    }
    cluster_ = cluster_address();
    schema_ = random_name("test_");
    pg::Conn(cluster_).exec("CREATE SCHEMA " + schema_);
    // Decoded, the option reads "-c search_path=test_" and the digits, so connections made with
    // this address work in this schema without naming it. The cluster's address must not have a
    // query part already, since one is started here.
    address_ = cluster_ + "?options=-c%20search_path%3D" + schema_;
}

TestDatabase::~TestDatabase() {
    // A destructor must not throw, so a folder that cannot be removed is ignored and a schema that
    // cannot be dropped is reported on the error stream.
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    if (schema_.empty()) return;
    try {
        pg::Conn(cluster_).exec("DROP SCHEMA " + schema_ + " CASCADE");
    } catch (const std::exception& e) {
        std::cerr << "could not drop the test schema " << schema_ << ": " << e.what() << "\n";
    }
}

TestServer::TestServer(const json& seed, Mode mode, Store store, SiteOptions site, Limits limits,
                       unsigned threads) {
    database_.emplace(store);
    address_ = database_->address();
    start(mode, std::move(site), limits, threads);
    // The seed goes in through the App's services, so it has to wait until start has built them.
    // With a null seed the database stays unseeded and id() has nothing to find.
    if (!seed.is_null()) ids_ = load_seed(app_->services().env, seed);
}

// Works on a database that somebody else made and will remove: database_ is not set, so nothing is
// dropped at the end. No ids are recorded, so id() throws here.
TestServer::TestServer(OnDatabase, const std::string& database) : address_(database) {
    start(Mode::current, {}, {}, 2);
}

// The order follows the dependencies: the App uses the storage, and the server's handler calls the
// App.
void TestServer::start(Mode mode, SiteOptions site, Limits limits, unsigned threads) {
    storage_ = open_storage(address_);
    app_ = std::make_unique<App>(
        *storage_, mode,
        [this] {
            // A value other than zero stops the clock at that many milliseconds since the epoch;
            // zero means real time. The offset is added either way: stopped at 1000 with an offset
            // of 500, the App sees 1500.
            const long long stopped = stopped_at_.load();
            const Instant base =
                stopped ? Instant(std::chrono::milliseconds(stopped)) : system_now();
            return base + std::chrono::milliseconds(offset_.load());
        },
        std::move(site));
    // Port 0 lets the system pick a free one, so servers can run side by side; the port chosen is
    // read back below.
    server_ = std::make_unique<HttpServer>(
        ioc_, tcp::endpoint{asio::ip::make_address("127.0.0.1"), 0},
        [this](const Request& req, const std::string& peer) { return app_->handle(req, peer); },
        limits);
    port_ = server_->port();
    // Comes before the threads because run() returns at once when the context has no work queued.
    server_->start();
    for (unsigned i = 0; i < threads; ++i)
        threads_.emplace_back([this] { ioc_.run(); });
}

TestServer::~TestServer() {
    // The threads are joined before anything is destroyed, so no handler can still be using the
    // App. Then the parts go in reverse order of their making, and the storage is closed before
    // the database's own destructor removes the folder or schema.
    server_->stop();
    ioc_.stop();
    for (auto& t : threads_)
        t.join();
    server_.reset();
    app_.reset();
    storage_.reset();
}

// Throws for a name the seed did not have, so a misspelt name fails at once. Items go by their
// "ref", such as "bos", and categories by board and name, such as "Launch/Later".
std::string TestServer::id(const std::string& kind, const std::string& name) const {
    return ids_.at(kind).at(name).get<std::string>();
}

Reply Client::request(const std::string& method, const std::string& target, const std::string& body,
                      std::map<std::string, std::string> headers) {
    asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect(tcp::endpoint{asio::ip::make_address("127.0.0.1"), port_});
    http::request<http::string_body> req{http::string_to_verb(method), target, 11};
    req.set(http::field::host, host_.empty() ? "127.0.0.1:" + std::to_string(port_) : host_);
    std::string cookie_line;
    for (const auto& [k, v] : cookies_)
        cookie_line += (cookie_line.empty() ? "" : "; ") + k + "=" + v;
    if (!cookie_line.empty()) req.set(http::field::cookie, cookie_line);
    if (!token_.empty()) req.set(http::field::authorization, "Bearer " + token_);
    // Sends the cookie's token back as a header unless the test has turned that off.
    if (send_csrf_ && cookies_.count("csrftoken")) req.set("X-CSRFToken", cookies_["csrftoken"]);
    // Set after the lines above, so a header given by the caller replaces the client's own, for
    // example another Host.
    for (const auto& [k, v] : headers)
        req.set(k, v);
    req.body() = body;
    // Works out Content-Length from the body, so the body must be in place first.
    req.prepare_payload();
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Raises Beast's own limit for responses, which is 8 MB.
    parser.body_limit(16 * 1024 * 1024);
    // An answer to HEAD may state a length but carries no body; without this the read would wait
    // for bytes that never come.
    if (method == "HEAD") parser.skip(true);
    http::read(stream, buffer, parser);
    const auto& res = parser.get();
    Reply out{static_cast<int>(res.result_int()), {}, res.body()};
    for (const auto& f : res) {
        const std::string name = lower_ascii(std::string(f.name_string()));
        const std::string value(f.value());
        // Repeated Set-Cookie headers come through this loop one by one, so each updates the jar.
        // From "csrftoken=abc; Path=/" the part before the semicolon gives the name csrftoken and
        // the value abc; the attributes are not acted on.
        if (name == "set-cookie") {
            const auto pair = value.substr(0, value.find(';'));
            const auto eq = pair.find('=');
            const std::string key = pair.substr(0, eq), val = pair.substr(eq + 1);
            // A server clears a cookie by sending it empty, so an empty value removes it from the
            // jar.
            if (val.empty())
                cookies_.erase(key);
            else
                cookies_[key] = val;
        }
        // When a header is repeated the last one stays, so header("set-cookie") shows one cookie
        // even if several were set.
        out.headers[name] = value;
    }
    beast::error_code ec;
    // The server may have closed already, so an error here is ignored.
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    return out;
}

Reply Client::form(const std::string& target, const std::map<std::string, std::string>& fields) {
    std::string body;
    for (const auto& [k, v] : fields)
        body += (body.empty() ? "" : "&") + url_encode(k) + "=" + url_encode(v);
    return request("POST", target, body, {{"Content-Type", "application/x-www-form-urlencoded"}});
}

// The sign-in page is fetched first for the csrftoken cookie that the form repeats. Success is the
// redirect, 302; any other status throws with the page's text, so a test cannot carry on without a
// session.
Client& Client::sign_in(const std::string& name, const std::string& password) {
    get("/login/");
    const Reply r = form("/login/", {{"csrfmiddlewaretoken", cookie("csrftoken")},
                                     {"username", name},
                                     {"password", password},
                                     {"next", "/track/"}});
    if (r.status != 302) throw std::runtime_error("sign-in of " + name + " failed: " + r.body);
    return *this;
}

std::string Client::cookie(const std::string& name) const {
    const auto it = cookies_.find(name);
    return it == cookies_.end() ? std::string() : it->second;
}

// Returns whatever arrives until the server closes or the connection fails. There is no time
// limit, so the server has to close its side.
std::string raw_exchange(unsigned short port, const std::string& bytes) {
    asio::io_context ioc;
    tcp::socket socket(ioc);
    socket.connect(tcp::endpoint{asio::ip::make_address("127.0.0.1"), port});
    beast::error_code ec;
    // The server may refuse and close before all of a large request is sent; read its answer
    // anyway.
    asio::write(socket, asio::buffer(bytes), ec);
    // Closes the sending side alone: the server sees that no more will come, and its answer can
    // still be read.
    socket.shutdown(tcp::socket::shutdown_send, ec);
    std::string out;
    char buf[8192];
    for (;;) {
        const auto n = socket.read_some(asio::buffer(buf), ec);
        if (ec) break;
        out.append(buf, n);
    }
    return out;
}

Peer::Peer(unsigned short port, int receive_buffer, bool connect_now)
    : fd_(::socket(AF_INET, SOCK_STREAM, 0)), port_(port) {
    if (fd_ < 0) throw std::runtime_error("no socket");
    // Set before connecting because the window TCP offers is settled then. A small buffer makes
    // the server's writes stall sooner.
    if (receive_buffer > 0)
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    // Sends small writes at once, so that bytes a test drips one by one are not gathered into
    // larger packets.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The destructor does not run when a constructor throws, so the socket is closed by hand.
    if (connect_now && !connect()) {
        ::close(fd_);
        throw std::runtime_error("could not connect to the test server");
    }
}

bool Peer::connect() {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port_);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
}

Peer::~Peer() {
    if (fd_ >= 0) ::close(fd_);
}

// The system may take just part of the bytes, so this goes on with the rest. MSG_NOSIGNAL turns
// writing to a closed connection into a false result instead of a signal that would end the test
// process.
bool Peer::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Waits for one read and adds it to pending_. False covers a passed deadline, a closed connection
// and an error alike.
bool Peer::receive(std::chrono::steady_clock::time_point deadline, std::size_t most) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[64 * 1024];
    const auto n = ::recv(fd_, buf, std::min(most, sizeof buf), 0);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<std::size_t>(n));
    return true;
}

// Reads one answer and leaves what follows it in pending_, so pipelined answers come out one per
// call. Nothing comes back on a malformed answer, on a time-out, or if the connection closes
// first.
std::optional<Reply> Peer::read_answer(std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    // Lets one put go on from the header into the body instead of stopping between them.
    parser.eager(true);
    for (;;) {
        beast::error_code ec;
        const auto used = parser.put(asio::buffer(pending_), ec);
        pending_.erase(0, used);
        // need_more just says that the answer is still incomplete.
        if (ec && ec != http::error::need_more) return std::nullopt;
        if (parser.is_done()) {
            Reply out{static_cast<int>(parser.get().result_int()), {}, parser.get().body()};
            for (const auto& f : parser.get())
                out.headers[lower_ascii(std::string(f.name_string()))] = std::string(f.value());
            return out;
        }
        // Waits for the network only when the parser could use nothing of what is there; after
        // progress the remainder is tried first.
        if (used == 0 && !receive(deadline)) return std::nullopt;
    }
}

// Counts the bytes up to the close, including those already pending, and discards them. A reset
// counts as a close, while running out of time gives nothing. With bytes_per_read set, it takes at
// most that many and then pauses 5 ms; zero reads at full speed.
std::optional<std::size_t> Peer::read_to_close(std::chrono::milliseconds within,
                                               std::size_t bytes_per_read) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    std::size_t total = pending_.size();
    pending_.clear();
    char buf[64 * 1024];
    const std::size_t most = bytes_per_read ? std::min(bytes_per_read, sizeof buf) : sizeof buf;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        const auto n = ::recv(fd_, buf, most, 0);
        if (n <= 0) return total; // closed or reset
        total += static_cast<std::size_t>(n);
        if (bytes_per_read) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Also true once the other side has closed, since poll reports that as readable. It consumes
// nothing.
bool Peer::readable(std::chrono::milliseconds within) {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(within.count())) > 0;
}

void Peer::reset() {
    // Lingering switched on with a time of zero makes close send a reset instead of an orderly
    // end.
    const linger now{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(fd_);
    // Keeps the destructor from closing the number again, which might by then belong to another
    // socket.
    fd_ = -1;
}

// Goes through the whole device sign-in: a signed-in browser approves, the redirect carries a
// code, and the device trades the code and its verifier for a token.
std::string device_token(const TestServer& server, const std::string& name,
                         const std::string& password) {
    Client browser(server);
    browser.sign_in(name, password);
    // The browser sends just the hash of this value; the value itself goes with the code later,
    // which ties the two steps together.
    const std::string verifier = random_token(32);
    const Reply approval =
        browser.form("/account/authorize/", {{"csrfmiddlewaretoken", browser.cookie("csrftoken")},
                                             {"redirect", "http://127.0.0.1:9/callback"},
                                             {"device", "Test"},
                                             {"app", "track"},
                                             {"challenge", base64url(sha256(verifier))},
                                             {"state", "s"},
                                             {"decision", "allow"}});
    const std::string location = approval.header("location");
    // Cuts out what lies between "code=", five characters, and the next "&". From
    // "?code=ab%2Bc&state=s" that is "ab%2Bc", decoded to "ab+c". Without an "&" the length is
    // huge and substr stops at the end of the text.
    const auto at = location.find("code=");
    const std::string code = *elvo::text::percent_decode(
        location.substr(at + 5, location.find('&', at) - at - 5), elvo::text::Plus::space);
    // A new client without cookies, so the exchange rests on the code and verifier and not on the
    // browser's session.
    Client device(server);
    const Reply token =
        device.send("POST", "/api/token/", {{"code", code}, {"verifier", verifier}});
    return token.json_body().at("token").get<std::string>();
}

// The path is given without a leading slash: "boards/" becomes "/api/track/boards/".
std::string api(const std::string& path) {
    return "/api/track/" + path;
}

// Tests rely on these names and relations: ann owns Launch and Side, bo is a plain member of both,
// and cy is a stranger there with a board of her own. Parent, Child and Grandchild nest three deep
// for the roll-ups. A "ref" is the name under which a test looks up an item's id.
json team_seed() {
    return json::parse(R"({
      "accounts": [
        {"name": "ann", "password": "ann-password", "displayName": "Ann"},
        {"name": "bo", "password": "bo-password"},
        {"name": "cy", "password": "cy-password"}],
      "boards": [{
        "title": "Launch", "owner": "ann", "members": [{"name": "bo", "role": "member"}],
        "categories": [
          {"name": "Doing", "items": [
            {"title": "Parent", "ref": "parent", "children": [
              {"title": "Child", "ref": "child", "children": [{"title": "Grandchild", "ref": "grandchild"}]},
              {"kind": "note", "title": "A note", "ref": "note"}]},
            {"title": "Bo's task", "ref": "bos", "creator": "bo"},
            {"title": "Closed", "ref": "closed", "status": "done"}]},
          {"name": "Later", "items": []}]},
        {"title": "Side", "owner": "ann", "members": [{"name": "bo", "role": "member"}],
         "categories": [{"name": "Inbox", "items": []}]},
        {"title": "Private", "owner": "cy", "categories": [{"name": "Mine", "items": [{"title": "Secret", "ref": "secret"}]}]}],
      "todos": [{"account": "ann", "title": "Milk"}, {"account": "bo", "title": "Bread"}]
    })");
}

} // namespace track::testing
