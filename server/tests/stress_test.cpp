// Many clients at once against a server on several threads with short time-outs: pipelined
// readers of a large list, clients that stall until the idle or the write time-out closes them,
// clients that drip a request byte by byte, clients that vanish mid-request. Every well-behaved
// request is answered, every stalled client is closed, and the server serves on afterwards.
// Built with ThreadSanitizer (scripts/test), it also shows that no connection is touched by two
// threads at once, which is what crashed the server under ordinary load.

#include "services/ids.hpp"
#include "support.hpp"
#include "util/crypto.hpp"

#include <gtest/gtest.h>

using namespace track;
using namespace track::testing;
using namespace std::chrono_literals;

namespace {

constexpr auto kTimeout = 250ms;  // the server's idle and write time-outs in this test
constexpr auto kPatience = 60s;   // how long a client waits for what must come
constexpr auto kRun = 3s;         // how long the clients keep at it
constexpr unsigned kClients = 10; // client threads, several of each kind
constexpr unsigned kServerThreads = 4;
constexpr std::size_t kListBytes = 40'000;      // at least, in one answer listing the large board
constexpr std::size_t kIconBytes = 1024 * 1024; // the largest icon, more than a socket buffers

json large_board() {
    json items = json::array();
    for (int i = 0; i < 150; ++i)
        items.push_back(
            {{"title", "Task " + std::to_string(i)}, {"description", std::string(200, 'd')}});
    json seed = team_seed();
    seed["boards"].push_back({{"title", "Large"},
                              {"owner", "ann"},
                              {"categories", {{{"name", "All"}, {"items", items}}}}});
    return seed;
}

struct Stress : ::testing::Test {
    TestServer server{large_board(),
                      Mode::current,
                      Store::sqlite,
                      {},
                      Limits{.idle = kTimeout, .write = kTimeout},
                      kServerThreads};
    std::string token = device_token(server, "ann", "ann-password");
    // Stored directly: through HTTP, a body this large takes longer than this server's time-outs.
    std::string icon_id = id_text(
        server.app()
            .services()
            .icons
            .upload(Caller{*server.app()
                                .services()
                                .accounts.sign_in("ann", "ann-password", "127.0.0.1")
                                .account,
                           ""},
                    {{"data", base64("\x89PNG\r\n\x1a\n" + std::string(kIconBytes - 8, 'p'))},
                     {"filename", "large.png"}})
            .id);

    std::string get(const std::string& target, bool close = false) const {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
               (close ? "\r\nConnection: close" : "") + "\r\n\r\n";
    }
    std::string list() const { return get(api("items/?boardId=" + server.id("boards", "Large"))); }
    // Answers larger together than the server's socket can buffer, so its writes must wait for
    // the client to read.
    std::string icons(int count) const {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += get(api("icons/" + icon_id + "/"));
        return out;
    }

    // Pipelines a large list read, a small read and the list again, three times over one
    // connection; then idles until the server closes it.
    void pipelined_reader() {
        Peer peer(server.port());
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(peer.send(list() + get(api("session/")) + list()));
            for (const std::size_t least : {kListBytes, std::size_t{10}, kListBytes}) {
                const auto answer = peer.read_answer(kPatience);
                ASSERT_TRUE(answer) << "an answer never came";
                EXPECT_EQ(answer->status, 200);
                EXPECT_GE(answer->body.size(), least);
            }
        }
        EXPECT_TRUE(peer.read_to_close(kPatience)) << "an idle connection was never closed";
    }

    // Asks for more than the sockets can buffer and, once it starts coming, stops reading for a
    // while: the server's write stalls until its write time-out gives up on it (how far it got
    // by then depends on how busy the machine is).
    void stalled_reader() {
        Peer peer(server.port(), 4096);
        peer.send(icons(6));
        ASSERT_TRUE(peer.readable(kPatience)) << "an answer never came";
        std::this_thread::sleep_for(kTimeout * 8);
        EXPECT_TRUE(peer.read_to_close(kPatience)) << "a stalled write was never given up";
    }

    // Reads more than the sockets can buffer, a little at a time, so the write time-out fires
    // while writes still complete.
    void slow_reader() {
        Peer peer(server.port(), 4096);
        peer.send(icons(5));
        EXPECT_TRUE(peer.read_to_close(kPatience, 64 * 1024)) << "a slow reader was never closed";
    }

    // Sends a request's head a byte at a time, slower than the idle time-out allows overall.
    void dripper() {
        Peer peer(server.port());
        const std::string head = "GET " + api("session/") + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                 "X-Padding: " + std::string(4000, 'p');
        for (const char c : head) {
            if (!peer.send(std::string_view(&c, 1))) return; // closed, as it should be
            std::this_thread::sleep_for(1ms);
        }
        ADD_FAILURE() << "a dripping client was never closed";
    }

    // Starts a request with a body and goes away mid-body, by close or by reset.
    void quitter(bool reset) {
        Peer peer(server.port());
        const std::string body = R"({"title": ")" + std::string(100, 'q');
        peer.send("POST " + api("boards/") + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                  "Authorization: Bearer " + token +
                  "\r\nContent-Type: application/json\r\nContent-Length: 5000\r\n\r\n" + body);
        if (reset) peer.reset();
    }
};

} // namespace

TEST_F(Stress, ManyMisbehavingClientsAtOnceLeaveTheServerServing) {
    const auto until = std::chrono::steady_clock::now() + kRun;
    std::vector<std::thread> clients;
    for (unsigned i = 0; i < kClients; ++i)
        clients.emplace_back([this, i, until] {
            for (unsigned round = 0; std::chrono::steady_clock::now() < until; ++round) {
                switch ((i + round) % 6) {
                case 0:
                    pipelined_reader();
                    break;
                case 1:
                    stalled_reader();
                    break;
                case 2:
                    slow_reader();
                    break;
                case 3:
                    dripper();
                    break;
                case 4:
                    quitter(false);
                    break;
                default:
                    quitter(true);
                    break;
                }
            }
        });
    for (auto& c : clients)
        c.join();

    Peer after(server.port());
    ASSERT_TRUE(after.send(list()));
    const auto answer = after.read_answer(kPatience);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(json::parse(answer->body).size(), 150u);
}
