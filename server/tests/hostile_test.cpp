// Input no page would send: the server answers each with a clear refusal, never crashes, and its
// data stays whole.

#include "support.hpp"
#include "util/json.hpp"

#include <ctime>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace track;
using namespace track::testing;

namespace {
// Sends a live test server hand-built HTTP and awkward text, then checks both the status that
// comes back and, through an ordinary signed-in client, that the stored data is as expected. Ann
// is signed in before each fixture test, and raw requests borrow her session and CSRF cookies, so
// a refusal stems from the input and not from missing credentials. The server is declared before
// the client built on it, and that order must stay. The item count serves as the tell-tale for a
// write that should not have run. The connection tests at the end use no fixture: they start their
// own servers and run them short of descriptors or at a connection cap.
struct Hostile : ::testing::Test {
    TestServer server{team_seed()};
    Client ann{server};
    void SetUp() override { ann.sign_in("ann", "ann-password"); }

    // A raw request with Ann's cookies and CSRF token; yields the raw answer.
    std::string raw(const std::string& method, const std::string& target,
                    const std::string& extra_headers, const std::string& body, bool length = true) {
        // Text in extra_headers goes in as it stands, so each header line passed must carry its
        // own CRLF; the blank line that ends the head is added last, just before the body.
        std::string req = method + " " + target +
                          " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                          "\r\nCookie: sessionid=" + ann.cookie("sessionid") +
                          "; csrftoken=" + ann.cookie("csrftoken") +
                          "\r\nX-CSRFToken: " + ann.cookie("csrftoken") +
                          "\r\nConnection: close\r\n" + extra_headers;
        // Passing false leaves the chunked coding as the sole framing of the body. With a
        // Content-Length beside it, the oversized chunked case would become the "length and
        // chunked at once" case and earn a 400 instead of its 413.
        if (length) req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        return raw_exchange(server.port(), req + "\r\n" + body);
    }
    // "HTTP/1.1 " is nine characters long, so the code sits at offsets 9 to 11: "HTTP/1.1 404 Not
    // Found" gives 404. An empty, cut-off or non-HTTP answer gives 0, which equals no expected
    // status, so a dropped connection shows up as a failed comparison.
    static int status_of(const std::string& answer) {
        return answer.size() > 12 && answer.rfind("HTTP/1.1 ", 0) == 0
                   ? std::stoi(answer.substr(9, 3))
                   : 0;
    }
    // Asks the server afresh on every call, so the number reflects what is stored now and not what
    // an earlier answer claimed.
    std::size_t item_count() {
        return ann.get(api("items/?boardId=" + server.id("boards", "Launch"))).json_body().size();
    }
};

// Builds a well-formed chunked body, ending in the zero-size chunk, so that its size is the one
// thing to refuse.
std::string chunked(std::size_t total) {
    std::string out;
    // The length must agree with the chunk header written below: chunk sizes are hexadecimal, and
    // 0x10000 is 65,536, or 64 * 1024.
    const std::string chunk(64 * 1024, 'a');
    // Whole chunks are sent, so the total is rounded up: for 400 * 1024 = 409,600 bytes, six
    // chunks reach 393,216 and a seventh brings the body to 458,752.
    for (std::size_t sent = 0; sent < total; sent += chunk.size())
        out += "10000\r\n" + chunk + "\r\n";
    return out + "0\r\n\r\n";
}
} // namespace

TEST_F(Hostile, BadRequestsAreRefusedClearly) {
    const std::string item = api("items/" + server.id("items", "bos") + "/");
    const std::string json_type = "Content-Type: application/json\r\n";
    // `length` comes last and has a default, so a row can leave it out; the chunked row that must
    // go without a Content-Length sets it to false.
    struct Case {
        const char* what;
        std::string method, target, headers, body;
        int status;
        bool length = true;
    };
    // The expected codes also pin down which check comes first. 300 KiB of spaces is no valid JSON
    // either, so 413 instead of 400 means the size is judged before the text is parsed. Ids that
    // are negative, beyond 64 bits or not numeric at all answer 404, like an id that does not
    // exist, and not a conversion error.
    const std::vector<Case> cases = {
        {"malformed JSON", "POST", api("boards/"), json_type, "{\"title\": ", 400},
        {"a JSON list", "POST", api("boards/"), json_type, "[1,2]", 400},
        {"wrong type", "POST", api("boards/"), json_type, R"({"title": ["x"]})", 400},
        {"wrong id type", "POST", api("items/"), json_type,
         R"({"boardId": {"x": 1}, "categoryId": true, "titleMarkdown": "x"})", 400},
        {"unknown field in a patch", "PATCH", item, json_type,
         R"({"expectedVersions": {}, "changes": {"owner": "me"}})", 400},
        {"changes not an object", "PATCH", item, json_type,
         R"({"expectedVersions": {}, "changes": "x"})", 400},
        {"invalid UTF-8 in JSON", "POST", api("boards/"), json_type, "{\"title\": \"a\xff\xfe\"}",
         400},
        {"invalid UTF-8 in a query", "GET", api("items/?boardId=%FF"), "", "", 400},
        {"negative id", "GET", api("items/?boardId=-1"), "", "", 404},
        {"huge id", "PATCH", api("items/99999999999999999999999/"), json_type, "{}", 404},
        {"id with SQL", "GET", api("items/?boardId=1%20OR%201%3D1"), "", "", 404},
        {"body too large", "POST", api("boards/"), json_type, std::string(300 * 1024, ' '), 413},
        {"chunked body too large", "POST", api("boards/"),
         json_type + "Transfer-Encoding: chunked\r\n", chunked(400 * 1024), 413, false},
        {"header too large", "GET", api("boards/"), "X-Big: " + std::string(20000, 'h') + "\r\n",
         "", 431},
        {"too many headers", "GET", api("boards/"),
         [] {
             // Every name differs and no line is long: they run from 8 bytes for X-0 to 11 for
             // X-1999, about 20 KB together.
             std::string h;
             for (int i = 0; i < 2000; ++i)
                 h += "X-" + std::to_string(i) + ": v\r\n";
             return h;
         }(),
         "", 431},
        {"length and chunked at once", "POST", api("boards/"),
         json_type + "Transfer-Encoding: chunked\r\n", "0\r\n\r\n", 400},
        {"path outside the page", "GET", "/track/../server/src/main.cpp", "", "", 404},
        {"encoded path outside the page", "GET", "/track/%2e%2e/etc/passwd", "", "", 404},
        {"unknown route", "GET", "/api/track/nothing/", "", "", 404},
        {"unknown method", "PUT", api("boards/"), json_type, "{}", 405},
        {"foreign host", "GET", api("session/"), "Host: evil.example\r\n", "", 400},
    };
    // The rows share one server and one session, so a row that damaged either would also disturb
    // the rows after it.
    for (const auto& c : cases) {
        std::string headers = c.headers;
        std::string answer;
        // raw() writes a correct Host line of its own, and adding a second would test a duplicate
        // header instead of a foreign name. This row is therefore built by hand, without cookies
        // or body.
        if (headers.rfind("Host:", 0) == 0) {
            answer = raw_exchange(server.port(),
                                  c.method + " " + c.target + " HTTP/1.1\r\n" + headers + "\r\n");
        } else {
            answer = raw(c.method, c.target, headers, c.body, c.length);
        }
        // A non-fatal check lets the remaining rows run after a failure, and the cut to 300
        // characters keeps a long answer from flooding the report.
        EXPECT_EQ(status_of(answer), c.status) << c.what << "\n" << answer.substr(0, 300);
    }
    // Six is the number of items the seed puts on Launch, so a refused POST that still stored an
    // item, or a patch that lost one, would show here.
    EXPECT_EQ(item_count(), 6u);
    EXPECT_EQ(ann.get(api("session/")).status, 200) << "still serving";
}

// Sends the same text through several routes that store it and compares what comes back byte for
// byte: escaping that altered the text would fail as surely as text that ran as SQL.
TEST_F(Hostile, SqlMetacharactersAreJustText) {
    // Mixes a closing quote, a statement end, both comment openers, the LIKE wildcards, a
    // backslash and a character outside ASCII.
    const std::string nasty = "Robert'); DROP TABLE items;--\" OR 1=1 /* % _ \\ \u2019";
    const std::string launch = server.id("boards", "Launch");
    const Reply board =
        ann.send("POST", api("boards/"), {{"title", nasty}, {"description", nasty}});
    ASSERT_EQ(board.status, 201);
    EXPECT_EQ(board.json_body()["title"], nasty);
    // The cut to 60 counts bytes, not characters. The text is 50 bytes in UTF-8, 47 of ASCII and
    // three for the curly quote, so it passes whole; a longer text could be cut in the middle of a
    // character.
    const Reply cat =
        ann.send("POST", api("categories/"), {{"boardId", launch}, {"name", nasty.substr(0, 60)}});
    ASSERT_EQ(cat.status, 201);
    const Reply made = ann.send("POST", api("items/"),
                                {{"boardId", launch},
                                 {"categoryId", cat.json_body()["categoryId"]},
                                 {"titleMarkdown", nasty}});
    ASSERT_EQ(made.status, 201);
    // The versions come straight from the create answer, so the patch passes its version check
    // without another read of the list.
    const json saved =
        ann.send(
               "PATCH", api("items/" + made.json_body()["itemId"].get<std::string>() + "/"),
               {{"expectedVersions", made.json_body()["fieldVersions"]},
                {"changes",
                 {{"descriptionMarkdown", nasty}, {"statusReason", nasty}, {"status", "blocked"}}}})
            .json_body()["item"];
    EXPECT_EQ(saved["descriptionMarkdown"], nasty);
    EXPECT_EQ(saved["statusReason"], nasty);
    // This setting does not take free text, so the string is refused instead of stored.
    EXPECT_EQ(ann.send("PATCH", api("settings/"), {{"autoArchiveBoards", nasty}}).status, 400);
    // A client of its own, because Ann's session would hide whether this sign-in worked. The login
    // page is fetched first for the CSRF cookie that the form must echo; without it the refusal
    // could be about the token and not the password.
    Client login(server);
    login.get("/login/");
    EXPECT_EQ(login
                  .form("/login/", {{"csrfmiddlewaretoken", login.cookie("csrftoken")},
                                    {"username", "ann' --"},
                                    {"password", "' OR '1'='1"}})
                  .status,
              200);
    // The refused sign-in answers 200, so the status alone cannot tell failure from success; the
    // absence of a session does.
    EXPECT_EQ(login.cookie("sessionid"), "");
    // The six seeded items plus the one created above.
    EXPECT_EQ(item_count(), 7u) << "every table still there, nothing else changed";
}

TEST_F(Hostile, ABodyOnAGetDoesNotSpillIntoTheNextRequest) {
    // The port is part of the name here, and the same line serves the outer requests and the one
    // hidden in the body.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    const std::string cookies = "Cookie: sessionid=" + ann.cookie("sessionid") + "\r\n";
    // The GET's body looks like a request of its own; it must be read as body and dropped.
    const std::string smuggled = "DELETE " + api("items/" + server.id("items", "bos") + "/") +
                                 " HTTP/1.1\r\n" + host + "\r\n";
    // Content-Length is the exact size of the inner request, so the second GET starts on the byte
    // after it. Just that last GET asks for the connection to close; asking earlier would end the
    // exchange before the second GET was answered.
    const std::string pipeline = "GET " + api("session/") + " HTTP/1.1\r\n" + host + cookies +
                                 "Content-Length: " + std::to_string(smuggled.size()) + "\r\n\r\n" +
                                 smuggled + "GET " + api("boards/") + " HTTP/1.1\r\n" + host +
                                 cookies + "Connection: close\r\n\r\n";
    const std::string answer = raw_exchange(server.port(), pipeline);
    std::vector<int> statuses;
    // Finds each status line in the joined answers and reads the three digits nine characters
    // after its start; searching on from at + 1 keeps the loop from finding the same one again.
    for (auto at = answer.find("HTTP/1.1 "); at != std::string::npos;
         at = answer.find("HTTP/1.1 ", at + 1))
        statuses.push_back(std::stoi(answer.substr(at + 9, 3)));
    // The inner DELETE carries no cookies, so it might be refused even if it ran. The exact list
    // catches that too: a third status would stand between the two.
    EXPECT_EQ(statuses, (std::vector<int>{200, 200}));
    // These two fragments show that the answers belong to the two GETs, the session first and the
    // boards after it.
    EXPECT_NE(answer.find("\"signedIn\":true"), std::string::npos);
    EXPECT_NE(answer.find("\"title\":\"Launch\""), std::string::npos);
    EXPECT_EQ(item_count(), 6u) << "the smuggled delete never ran";
}

TEST_F(Hostile, DeepJsonIsRefusedWhileParsingOnEveryRoute) {
    // The object counts as one level and the lists make up the rest: nested(3) gives {"title":
    // [[1]]}. The depth must be at least 1, since a negative repeat count would turn into a huge
    // size.
    const auto nested = [](int depth) {
        return R"({"title": )" + std::string(depth - 1, '[') + "1" + std::string(depth - 1, ']') +
               "}";
    };
    const std::string item = api("items/" + server.id("items", "bos") + "/");
    const std::string board = api("boards/" + server.id("boards", "Launch") + "/");
    // Covers routes that take a JSON body, including the token route outside the usual API prefix,
    // so one that parsed its body some other way would stand out.
    const std::vector<std::pair<std::string, std::string>> routes = {
        {"POST", api("boards/")},    {"PATCH", board},        {"POST", api("categories/")},
        {"POST", api("items/")},     {"PATCH", item},         {"POST", item + "move/"},
        {"PATCH", api("settings/")}, {"POST", api("icons/")}, {"POST", "/api/token/"},
    };
    const std::string json_type = "Content-Type: application/json\r\n";
    for (const auto& [method, target] : routes) {
        // About what a page can send under the body limit: far deeper than a thread's stack.
        const std::string answer = raw(method, target, json_type, nested(120'000));
        // The body is 240,010 bytes, below the 300 KiB that another test sees refused, so a 400
        // here is about the content and not a 413 about the size.
        EXPECT_EQ(status_of(answer), 400) << method << " " << target << "\n"
                                          << answer.substr(0, 300);
        // Wrong types also answer 400, so the wording is what ties the refusal to the depth.
        EXPECT_NE(answer.find("nested too deeply"), std::string::npos) << method << " " << target;
        // One level past the limit is refused the same way; at the limit the route decides.
        EXPECT_NE(raw(method, target, json_type, nested(kJsonDepth + 1)).find("nested too deeply"),
                  std::string::npos)
            << method << " " << target;
        // The status is left unchecked on purpose: a list as a title can still be refused for its
        // type, just not for its depth.
        EXPECT_EQ(raw(method, target, json_type, nested(kJsonDepth)).find("nested too deeply"),
                  std::string::npos)
            << method << " " << target;
    }
    EXPECT_EQ(ann.get(api("session/")).status, 200) << "still serving";
    EXPECT_EQ(item_count(), 6u);
}

TEST_F(Hostile, TheTokenRouteTakesOnlyJson) {
    // A page elsewhere may post text/plain without asking first; such a body is never read.
    const std::string body = R"({"code": "x", "verifier": "y"})";
    for (const std::string type : {"text/plain", "application/x-www-form-urlencoded", ""}) {
        // An empty entry stands for a request with no Content-Type line at all, not for a line
        // with an empty value.
        const std::string headers = type.empty() ? "" : "Content-Type: " + type + "\r\n";
        EXPECT_EQ(status_of(raw("POST", "/api/token/", headers, body)), 415) << type;
    }
    // The second spelling needs a comparison that ignores case and sets the charset parameter
    // aside. A 400 instead of 415 shows that the body got past the type check.
    for (const std::string type : {"application/json", "Application/JSON; charset=utf-8"})
        EXPECT_EQ(status_of(raw("POST", "/api/token/", "Content-Type: " + type + "\r\n", body)),
                  400)
            << type << ": read, and refused for its unknown code";
}

TEST_F(Hostile, ATransferCodingNotEndingInChunkedIsRefusedAndTheConnectionClosed) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    // Full credentials, CSRF token included, so the trailing DELETE would succeed if it were ever
    // taken as a request, and the item count would then drop.
    const std::string cookies = "Cookie: sessionid=" + ann.cookie("sessionid") +
                                "; csrftoken=" + ann.cookie("csrftoken") +
                                "\r\nX-CSRFToken: " + ann.cookie("csrftoken") + "\r\n";
    // What follows the head would pass for a request of its own if the head were let through.
    const std::string smuggled = "DELETE " + api("items/" + server.id("items", "bos") + "/") +
                                 " HTTP/1.1\r\n" + host + cookies + "\r\n";
    // "chunked, chunked" ends in chunked but applies it twice: the parser reads no body then.
    for (const std::string coding : {"gzip", "chunked, gzip", "identity", "chunked, chunked",
                                     "chunked\r\n"
                                     "Transfer-Encoding: br"}) {
        // No "Connection: close" is sent, so it has to be the server that decides to end the
        // connection after its refusal.
        const std::string answer = raw_exchange(
            server.port(), "POST " + api("boards/") + " HTTP/1.1\r\n" + host + cookies +
                               "Transfer-Encoding: " + coding + "\r\n\r\n" + smuggled);
        EXPECT_EQ(status_of(answer), 400) << coding;
        // The search starts at 1 to step over the status line of the refusal itself; any later
        // match would be an answer to the DELETE.
        EXPECT_EQ(answer.find("HTTP/1.1 ", 1), std::string::npos)
            << coding << ": one answer, then the connection ends\n"
            << answer;
    }
    EXPECT_EQ(item_count(), 6u) << "the smuggled delete never ran";
}

TEST_F(Hostile, ARefusalIsReadByAClientThatSendsTheWholeBodyFirst) {
    // As a browser's fetch does: no waiting for 100-continue, the answer read only once the body
    // is sent. The body is more than the sockets buffer, so the server must read it.
    Peer peer(server.port());
    const std::string body(6 * 1024 * 1024, ' ');
    // Fatal, because the reads below make sense only once the whole body has gone out.
    ASSERT_TRUE(peer.send("POST " + api("boards/") + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " +
                          "sessionid=" + ann.cookie("sessionid") +
                          "\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body))
        << "the connection was reset while the body was sent";
    const auto answer = peer.read_answer(std::chrono::seconds(30));
    ASSERT_TRUE(answer) << "the refusal was lost";
    // The request carries no CSRF token, yet 413 is expected: the size is judged before the token.
    EXPECT_EQ(answer->status, 413);
    EXPECT_TRUE(peer.read_to_close(std::chrono::seconds(30))) << "and the connection ends";
}

namespace {
// The lowest file descriptor number this process could open next.
int lowest_free_descriptor() {
    // dup() returns the lowest unused number, so closing the copy at once leaves that number as
    // the next to be given out. Descriptor 0 must be open, and the result holds only until
    // something else in the process opens or closes one.
    const int fd = ::dup(0);
    ::close(fd);
    return fd;
}

// Counts the processor time of all threads in the process, not just the caller's. Sleeping adds
// nothing, so the difference between two calls shows how busy the other threads were: 2 s and
// 500,000,000 ns read as 2.5.
double cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// HTTP/1.1 keeps a connection open unless told otherwise, so the default leaves it idle after the
// answer, as these tests need.
std::string page_request(bool close = false) {
    return std::string("GET /track/ HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
           (close ? "Connection: close\r\n" : "") + "\r\n";
}
} // namespace

// Lowers the descriptor limit of the whole process, so the order matters: sockets are made before
// the limit drops, results are gathered while it is low, and nothing fatal is asserted until it is
// back.
TEST(Connections, OutOfDescriptorsTheServerWaitsClosesAnIdleOneAndServesAgain) {
    using namespace std::chrono_literals;
    TestServer server;
    Peer idle(server.port());
    ASSERT_TRUE(idle.send(page_request()));
    // The answer is read in full so that this connection really is idle, and thus a candidate for
    // closing, when descriptors run out.
    ASSERT_EQ(idle.read_answer(30s).value_or(Reply{}).status, 200);
    Peer waiting(server.port(), 0, /*connect=*/false); // its socket made while there is room

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // The hard limit is carried over unchanged; a process may raise its soft limit again only up
    // to the hard one.
    rlimit none = before;
    // The limit is one above the highest number allowed. If 12 is the lowest free number, a limit
    // of 12 permits 0 to 11, so no new descriptor can be opened, while those already open keep
    // working.
    none.rlim_cur = static_cast<rlim_t>(lowest_free_descriptor());
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    // Accepted by the kernel, but the server has no descriptor to take it with.
    const bool connected = waiting.connect();
    // Measured around a sleep of 1.5 seconds, during which this thread uses next to nothing; a
    // loop retrying without pause would use about 1.5 seconds.
    const double cpu_before = cpu_seconds();
    std::this_thread::sleep_for(1500ms);
    const double cpu_used = cpu_seconds() - cpu_before;
    // Kept in variables and asserted further down: a fatal assertion here would return with the
    // limit still lowered and upset every later test in the process.
    const auto idle_closed = idle.read_to_close(10s);
    std::optional<Reply> answer;
    if (connected && waiting.send(page_request(true))) answer = waiting.read_answer(10s);
    ::setrlimit(RLIMIT_NOFILE, &before);

    ASSERT_TRUE(connected);
    // Retrying at once would keep a core busy the whole time.
    EXPECT_LT(cpu_used, 0.5) << "the accept loop spins";
    EXPECT_TRUE(idle_closed) << "the idle connection was not closed to make room";
    ASSERT_TRUE(answer) << "the waiting client was never served";
    EXPECT_EQ(answer->status, 200);
    // A new client needs descriptors on both ends, so this shows that accepting works normally
    // after the shortage.
    Client after(server);
    EXPECT_EQ(after.get("/track/").status, 200);
}

// Fills the cap with connections whose idle times differ, then adds one more and checks which was
// given up.
TEST(Connections, AtTheCapTheConnectionIdleLongestMakesRoom) {
    using namespace std::chrono_literals;
    TestServer server{json(), Mode::current, test_store(), {}, Limits{.connections = 3}};
    std::vector<std::unique_ptr<Peer>> peers;
    // peers[0] has been idle longest by the end, some 200 ms longer than peers[2], so it is the
    // one expected to go.
    for (int i = 0; i < 3; ++i) {
        peers.push_back(std::make_unique<Peer>(server.port()));
        ASSERT_TRUE(peers.back()->send(page_request()));
        ASSERT_EQ(peers.back()->read_answer(30s).value_or(Reply{}).status, 200);
        // A client reads its answer before the server turns to wait for the next request; the
        // pause lets each be idle, in order, before the next one starts.
        std::this_thread::sleep_for(100ms);
    }
    // The fourth connection against a cap of three; it can be served once one of the others is
    // closed.
    Peer late(server.port());
    ASSERT_TRUE(late.send(page_request()));
    const auto answer = late.read_answer(30s);
    ASSERT_TRUE(answer) << "a fourth client was never served";
    EXPECT_EQ(answer->status, 200);
    EXPECT_TRUE(peers[0]->read_to_close(10s)) << "the connection idle longest was kept";
    // Asking again on the same sockets proves that these two connections survived, so no more was
    // closed than needed.
    for (int i : {1, 2}) {
        ASSERT_TRUE(peers[i]->send(page_request()));
        EXPECT_EQ(peers[i]->read_answer(30s).value_or(Reply{}).status, 200) << "peer " << i;
    }
}
