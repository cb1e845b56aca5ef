// Measures, on one board of 1,000 items over loopback HTTP with keep-alive: full item-list reads,
// conditional reads answered 304, and a patch round trip (the patch and the read that follows);
// and on a board of 10,000 items in trees four deep, a status patch of a leaf, whose answer
// carries its ancestors' new roll-ups.

#include "app.hpp"
#include "http/server.hpp"
#include "services/seed.hpp"
#include "support.hpp"

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <numeric>

using namespace track;
using namespace track::testing;
namespace beast = boost::beast;
namespace asio = boost::asio;
using asio::ip::tcp;
using Steady = std::chrono::steady_clock;

namespace {
constexpr int kItems = 1000;
constexpr int kTrees = 2500; // four items each
constexpr auto kRun = std::chrono::seconds(3);

json task(int i, const std::string& ref) {
    return {{"title", "Task number " + std::to_string(i)},
            {"description", "Some notes about task " + std::to_string(i) + "."},
            {"status", i % 3 == 0 ? "done" : "inprogress"},
            {"percentComplete", i % 100},
            {"ref", ref}};
}

json board(const std::string& title, const json& items) {
    return {{"title", title},
            {"owner", "bench"},
            {"categories", json::array({{{"name", "All"}, {"items", items}}})}};
}

json big_seed() {
    json items = json::array();
    for (int i = 0; i < kItems; ++i)
        items.push_back(task(i, "t" + std::to_string(i)));
    // Each tree: a task, its subtask, that one's subtask and a leaf beneath.
    json trees = json::array();
    for (int t = 0; t < kTrees; ++t) {
        json node = task(4 * t + 3, "leaf" + std::to_string(t));
        for (int depth = 2; depth >= 0; --depth) {
            // In progress, so its roll-up follows the leaf's.
            json above = task(4 * t + depth, "");
            above.erase("ref");
            above["status"] = "inprogress";
            above["children"] = json::array({node});
            node = above;
        }
        trees.push_back(node);
    }
    return {{"accounts", json::array({{{"name", "bench"}, {"password", "bench-password"}}})},
            {"boards", json::array({board("Big", items), board("Huge", trees)})}};
}

// One keep-alive connection speaking as the desktop host does: a bearer token.
class Connection {
public:
    Connection(unsigned short port, std::string token)
        : stream_(ioc_), token_(std::move(token)), port_(port) {
        stream_.connect(tcp::endpoint{asio::ip::make_address("127.0.0.1"), port});
    }
    // Yields the status; `bytes` gets the bytes of the whole answer, head included, and
    // `body_bytes` those of its body alone.
    int call(http::verb method, const std::string& target, const std::string& body,
             const std::string& if_none_match, std::size_t& bytes, std::string* etag = nullptr,
             std::string* out = nullptr) {
        http::request<http::string_body> req{method, target, 11};
        req.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
        req.set(http::field::authorization, "Bearer " + token_);
        if (!if_none_match.empty()) req.set(http::field::if_none_match, if_none_match);
        if (!body.empty()) req.set(http::field::content_type, "application/json");
        req.body() = body;
        req.prepare_payload();
        http::write(stream_, req);
        http::response_parser<http::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        bytes = http::read(stream_, buffer_, parser);
        const auto& res = parser.get();
        last_body_bytes = res.body().size();
        if (etag) *etag = std::string(res[http::field::etag]);
        if (out) *out = res.body();
        return static_cast<int>(res.result_int());
    }

    std::size_t last_body_bytes = 0;

private:
    asio::io_context ioc_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::string token_;
    unsigned short port_;
};

struct Rate {
    double per_second = 0;
    double bytes_per_request = 0;
    double body_bytes_per_request = 0;
    long requests = 0;
};

// Runs `one` (which yields the answer's bytes) for the run's time on connection `c`.
template <class F> Rate measure(Connection& c, F&& one) {
    Rate r;
    std::size_t total = 0, body = 0;
    const auto start = Steady::now();
    while (Steady::now() - start < kRun) {
        total += one();
        body += c.last_body_bytes;
        ++r.requests;
    }
    const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
    const auto count = static_cast<double>(r.requests);
    r.per_second = count / seconds;
    r.bytes_per_request = static_cast<double>(total) / count;
    r.body_bytes_per_request = static_cast<double>(body) / count;
    return r;
}
// Milliseconds per round trip.
struct Times {
    double mean = 0, median = 0, p95 = 0;
    std::size_t count = 0;
};

Times times(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size()),
            ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.size()};
}

struct Figures {
    std::size_t items = 0, list_bytes = 0;
    Rate full, revalidated;
    // Full reads of a list changed since the last read, whose text is built anew.
    double changed_per_second = 0;
    Times patch;        // the patch and the read that follows, 1,000 items
    Times status_patch; // the patch alone, 10,000 items
};

// Status patches of one leaf on the 10,000-item board, alternating Done and In progress, so every
// one moves the roll-ups of the three tasks above it.
Times status_patches(const TestServer& server, Connection& c) {
    const std::string leaf = server.id("items", "leaf1250");
    std::size_t bytes = 0;
    std::string body;
    if (c.call(http::verb::get, api("items/?boardId=" + server.id("boards", "Huge")), "", "", bytes,
               nullptr, &body) != 200)
        throw std::runtime_error("the read of the 10,000 items failed");
    json versions;
    for (const auto& i : json::parse(body))
        if (i["itemId"] == leaf) versions = i["fieldVersions"];
    const std::string target = api("items/" + leaf + "/");
    std::vector<double> ms;
    bool done = false;
    const auto start = Steady::now();
    while (Steady::now() - start < kRun) {
        const auto t0 = Steady::now();
        std::string answer;
        const json patch = {{"expectedVersions", versions},
                            {"changes", {{"status", (done = !done) ? "done" : "inprogress"}}}};
        if (c.call(http::verb::patch, target, patch.dump(), "", bytes, nullptr, &answer) != 200)
            throw std::runtime_error("status patch failed");
        const json written = json::parse(answer);
        if (written["itemLists"][0]["items"].size() != 4)
            throw std::runtime_error("a status patch's answer lacks the leaf's ancestors");
        versions = written["item"]["fieldVersions"];
        ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - t0).count());
    }
    return times(std::move(ms));
}

Figures run(Store store) {
    TestServer server(big_seed(), Mode::current, store);
    const std::string token = device_token(server, "bench", "bench-password");
    Connection c(server.port(), token);
    const std::string list = api("items/?boardId=" + server.id("boards", "Big"));

    std::size_t bytes = 0;
    std::string etag, body;
    if (c.call(http::verb::get, list, "", "", bytes, &etag, &body) != 200 || etag.empty())
        throw std::runtime_error("the first read failed");
    const auto items = json::parse(body);
    Figures f;
    f.items = items.size();
    f.list_bytes = body.size();

    f.full = measure(c, [&] {
        std::size_t n = 0;
        if (c.call(http::verb::get, list, "", "", n) != 200)
            throw std::runtime_error("full read failed");
        return n;
    });
    f.revalidated = measure(c, [&] {
        std::size_t n = 0;
        if (c.call(http::verb::get, list, "", etag, n) != 304)
            throw std::runtime_error("conditional read was not 304");
        return n;
    });

    // Patch round trip: one patch and the conditional read that then finds the list changed.
    const std::string target = api("items/" + server.id("items", "t500") + "/");
    json versions = items[500]["fieldVersions"];
    std::vector<double> round_trips;
    int n = 0;
    const auto start = Steady::now();
    while (Steady::now() - start < kRun) {
        const auto t0 = Steady::now();
        std::string answer;
        const json patch = {{"expectedVersions", versions},
                            {"changes", {{"titleMarkdown", "Renamed " + std::to_string(++n)}}}};
        if (c.call(http::verb::patch, target, patch.dump(), "", bytes, nullptr, &answer) != 200)
            throw std::runtime_error("patch failed");
        versions = json::parse(answer)["item"]["fieldVersions"];
        std::string fresh;
        if (c.call(http::verb::get, list, "", etag, bytes, &fresh) != 200)
            throw std::runtime_error("read after patch was not fresh");
        etag = fresh;
        round_trips.push_back(
            std::chrono::duration<double, std::milli>(Steady::now() - t0).count());
    }

    // Full reads of a list changed since the last read: its text is built from the store, as
    // every full read's was before the server kept the text of unchanged lists. Only the read is
    // timed; a patch of one flag changes the list before each.
    bool flagged = false;
    std::size_t reads = 0;
    double read_seconds = 0;
    const auto changed_start = Steady::now();
    while (Steady::now() - changed_start < kRun) {
        std::string answer;
        const json patch = {{"expectedVersions", versions},
                            {"changes", {{"flagged", flagged = !flagged}}}};
        if (c.call(http::verb::patch, target, patch.dump(), "", bytes, nullptr, &answer) != 200)
            throw std::runtime_error("patch failed");
        versions = json::parse(answer)["item"]["fieldVersions"];
        const auto t0 = Steady::now();
        if (c.call(http::verb::get, list, "", "", bytes) != 200)
            throw std::runtime_error("full read after a change failed");
        read_seconds += std::chrono::duration<double>(Steady::now() - t0).count();
        ++reads;
    }
    f.changed_per_second = static_cast<double>(reads) / read_seconds;

    f.patch = times(std::move(round_trips));
    f.status_patch = status_patches(server, c);
    return f;
}

bool goal_met(const Figures& f) {
    return f.revalidated.per_second >= 5 * f.full.per_second &&
           f.revalidated.body_bytes_per_request == 0;
}
} // namespace

// SQLite and PostgreSQL (the test cluster that scripts/bench-server starts) side by side.
int main() {
    if (test_store() != Store::postgres) {
        std::fprintf(stderr, "bench: no PostgreSQL cluster; run it as scripts/bench server\n");
        return 2;
    }
    const Figures lite = run(Store::sqlite);
    const Figures pg = run(Store::postgres);
    std::printf("board of %zu items, list body %zu bytes; each figure over %lld s on one "
                "keep-alive connection\n\n",
                lite.items, lite.list_bytes, static_cast<long long>(kRun.count()));
    std::printf("%-32s %12s %12s %10s\n", "", "SQLite", "PostgreSQL", "PG/SQLite");
    const auto row = [](const char* name, double a, double b, const char* unit) {
        if (a > 0)
            std::printf("%-32s %9.1f %-2s %9.1f %-2s %10.2f\n", name, a, unit, b, unit, b / a);
        else
            std::printf("%-32s %9.1f %-2s %9.1f %-2s %10s\n", name, a, unit, b, unit, "-");
    };
    row("full item list (200)", lite.full.per_second, pg.full.per_second, "/s");
    row("full item list, changed (200)", lite.changed_per_second, pg.changed_per_second, "/s");
    row("unchanged full / changed full", lite.full.per_second / lite.changed_per_second,
        pg.full.per_second / pg.changed_per_second, "x");
    row("conditional item list (304)", lite.revalidated.per_second, pg.revalidated.per_second,
        "/s");
    row("304 rate / full rate", lite.revalidated.per_second / lite.full.per_second,
        pg.revalidated.per_second / pg.full.per_second, "x");
    row("304 body bytes", lite.revalidated.body_bytes_per_request,
        pg.revalidated.body_bytes_per_request, "B");
    row("patch round trip, mean", lite.patch.mean, pg.patch.mean, "ms");
    row("patch round trip, median", lite.patch.median, pg.patch.median, "ms");
    row("patch round trip, p95", lite.patch.p95, pg.patch.p95, "ms");
    std::printf("(patch round trip: the patch and the conditional read that finds the list "
                "changed; %zu and %zu of them)\n",
                lite.patch.count, pg.patch.count);
    row("status patch, 10,000 items, mean", lite.status_patch.mean, pg.status_patch.mean, "ms");
    row("status patch, 10,000 items, median", lite.status_patch.median, pg.status_patch.median,
        "ms");
    row("status patch, 10,000 items, p95", lite.status_patch.p95, pg.status_patch.p95, "ms");
    std::printf("(status patch: a leaf four deep in one of 2,500 trees, the patch alone; %zu and "
                "%zu of them)\n",
                lite.status_patch.count, pg.status_patch.count);
    const bool kept = lite.full.per_second >= 3 * lite.changed_per_second &&
                      pg.full.per_second >= 3 * pg.changed_per_second;
    std::printf("goal (on each store, a full read of an unchanged list, its text kept, runs at "
                "least 3x one whose text is built anew): %s\n",
                kept ? "met" : "NOT met");
    const bool goal = goal_met(lite) && goal_met(pg);
    std::printf("goal (on each store, 304 moves no body and runs at least 5x the full read): %s\n",
                goal ? "met" : "NOT met");
    return goal ? 0 : 1;
}
