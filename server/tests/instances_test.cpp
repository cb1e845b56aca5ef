// Two server instances on one database, as behind a proxy: every piece of state is shared, and
// the version checks and subtree moves hold when requests to both race each other.

#include "services/items.hpp"
#include "support.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

using namespace track;
using namespace track::testing;

namespace {
// Checks that two servers over one database act as one: what is written or issued through either
// holds at the other, and simultaneous writes to both settle on one consistent result. The first
// server brings the seeded database and the second is opened on it, so their declaration order
// must stay. Ids are looked up through the first and used against both. The race tests spread
// threads over the two instances and judge the outcome by a read made after all have finished. The
// last test goes below HTTP and drives the item service on a store that runs each write twice.
struct Instances : ::testing::Test {
    TestServer first{team_seed()};
    TestServer second{TestServer::OnDatabase{}, first.database()};
    std::string item(const char* ref) { return first.id("items", ref); }
    std::string category(const char* path) { return first.id("categories", path); }
    json items(Client& c) {
        return c.get(api("items/?boardId=" + first.id("boards", "Launch"))).json_body();
    }
    static json find(const json& list, const std::string& id) {
        for (const auto& x : list)
            if (x["itemId"] == id) return x;
        return nullptr;
    }
};

// A store whose every write runs, is rolled back and runs again, as a PostgreSQL transaction is
// run again after it collided with another instance's.
class WritesRunTwice final : public Storage {
public:
    // Keeps a reference, so the wrapped store must outlive this one.
    explicit WritesRunTwice(Storage& inner) : inner_(inner) {}
    void read(const std::function<void(Repo&)>& fn) override { inner_.read(fn); }
    void write(const std::function<void(Repo&)>& fn) override {
        // A type local to this function, so the catch below swallows just the staged collision; an
        // exception thrown by `fn` itself still reaches the caller.
        struct Collided {};
        try {
            inner_.write([&](Repo& repo) {
                fn(repo);
                throw Collided{};
            });
        } catch (const Collided&) {
        }
        // The run that is kept. The first run's database changes were undone, but whatever `fn`
        // left in captured variables is still there, so a callback that appends to a result
        // without resetting it shows up here.
        inner_.write(fn);
    }

private:
    Storage& inner_;
};

// Runs `fn(i)` on `n` threads at once.
template <class F> void race(int n, F fn) {
    // The threads hold `fn` by reference and their index by value; joining them all before
    // returning keeps that reference valid. `fn` runs concurrently with itself, so callers give
    // each index its own slot or client.
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&fn, i] { fn(i); });
    for (auto& t : threads)
        t.join();
}
} // namespace

TEST_F(Instances, SessionsCodesTokensAndTagsAreShared) {
    // Signed in through one instance, known to the other, with the same answers and tags.
    Client on_first(first);
    on_first.sign_in("ann", "ann-password");
    const Reply a = on_first.get(api("boards/"));
    const Reply b = [&] {
        Client c(second);
        c.sign_in("ann", "ann-password");
        return c.get(api("boards/"));
    }();
    // Body and tag must match exactly, or a client moved from one instance to the other would see
    // changes that never happened.
    EXPECT_EQ(a.body, b.body);
    EXPECT_EQ(a.header("etag"), b.header("etag"));
    // Issued by the first instance and used at the second, which has to find it in the shared
    // database.
    const std::string token = device_token(first, "bo", "bo-password");
    EXPECT_EQ(Client(second).bearer(token).get("/api/whoami/").status, 200);
    // A change through one instance moves the tag the other one answers with.
    Client ann2(second);
    ann2.bearer(device_token(second, "ann", "ann-password"));
    ASSERT_EQ(ann2.send("POST", api("categories/"),
                        {{"boardId", first.id("boards", "Launch")}, {"name", "Via second"}})
                  .status,
              201);
    // The tag was taken before the category was added through the other instance. A 304 here would
    // mean that this instance had missed the change and left the client with an old list.
    EXPECT_EQ(
        on_first.request("GET", api("boards/"), "", {{"If-None-Match", a.header("etag")}}).status,
        200);
}

TEST_F(Instances, OfRacingPatchesFromTheSameVersionsExactlyOneWins) {
    const std::string token = device_token(first, "ann", "ann-password");
    Client reader(first);
    reader.bearer(token);
    // Read once before the race, so all eight writers name the same title version and at most one
    // can still find it current.
    const json versions = find(items(reader), item("bos"))["fieldVersions"];
    constexpr int kWriters = 8;
    // Sized in advance: each thread writes its own element and the vector never grows under them.
    std::vector<int> statuses(kWriters);
    race(kWriters, [&](int i) {
        // Even indexes go to the first instance and odd ones to the second, four each, so writers
        // collide within an instance as well as across the two.
        Client c(i % 2 ? second : first);
        c.bearer(token);
        statuses[i] = c.send("PATCH", api("items/" + item("bos") + "/"),
                             {{"expectedVersions", {{"title", versions["title"]}}},
                              {"changes", {{"titleMarkdown", "Writer " + std::to_string(i)}}}})
                          .status;
    });
    const auto wins = std::count(statuses.begin(), statuses.end(), 200);
    EXPECT_EQ(wins, 1);
    // One win and seven conflicts account for all eight, which leaves no room for a server error
    // or a second winner.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), kWriters - 1);
    // The position of the 200 is the number in the winner's title, so a 200 whose text was
    // overwritten by a loser is caught below. Without any 200 the index is 8, a title nobody
    // wrote.
    const int winner =
        static_cast<int>(std::find(statuses.begin(), statuses.end(), 200) - statuses.begin());
    EXPECT_EQ(find(items(reader), item("bos"))["titleMarkdown"],
              "Writer " + std::to_string(winner));
}

TEST_F(Instances, ASubtreeStaysWholeWhileItMovesAndGrowsAtOnce) {
    const std::string token = device_token(first, "ann", "ann-password");
    const std::string parent = item("parent");
    const std::string board_id = first.id("boards", "Launch");
    race(2, [&](int who) {
        Client c(who ? second : first);
        c.bearer(token);
        for (int round = 0; round < 12; ++round) {
            // Thread 0 moves the tree through the first instance while thread 1 adds to it through
            // the second.
            if (who == 0) {
                // Back and forth between the two categories, children and all.
                const char* to = round % 2 ? "Launch/Doing" : "Launch/Later";
                c.send("POST", api("items/" + parent + "/move/"),
                       {{"boardId", board_id}, {"categoryId", category(to)}});
            } else {
                // A subtask under the child, in the category this instance last saw it in.
                const json child = find(items(c), item("child"));
                // The answer is not checked: the tree may move between the read above and this
                // request, and a refusal is then as acceptable as a success. What counts is the
                // state at the end.
                c.send("POST", api("items/"),
                       {{"boardId", board_id},
                        {"categoryId", child["categoryId"]},
                        {"parentId", item("child")},
                        {"titleMarkdown", "Grown " + std::to_string(round)}});
            }
        }
    });
    Client reader(second);
    reader.bearer(token);
    // One read supplies all the records, so parents and children are compared as they stood at the
    // same moment.
    const json all = items(reader);
    const std::string where = find(all, parent)["categoryId"];
    // Every descendant of the parent is where the parent is.
    int descendants = 0;
    // Climbs from each item until the next step up is the parent or there is none. "Grown 0" goes
    // to the child, whose parent is the one sought, and is counted; the parent itself and
    // unrelated trees are skipped.
    for (const auto& i : all) {
        json up = i;
        while (!up["parentId"].is_null() && up["parentId"] != parent)
            up = find(all, up["parentId"]);
        if (up["parentId"] != parent) continue;
        ++descendants;
        EXPECT_EQ(i["categoryId"], where) << i["titleMarkdown"];
    }
    // Without a lower bound, the loop would also pass if no descendants were left to compare.
    EXPECT_GE(descendants, 3);
}

TEST_F(Instances, AWriteRunAgainAnswersAsIfItRanOnce) {
    const auto storage = open_storage(first.database());
    WritesRunTwice twice(*storage);
    // The service gets the wrapper, so its writes run twice; `storage` remains for reading
    // directly, without the repetition.
    Env env{twice, system_now, Mode::current};
    Items items_of(env);
    Caller ann;
    std::int64_t title_version = 0;
    storage->read([&](Repo& repo) {
        ann.account = *repo.account_by_name("ann");
        // The stored version before any write, against which the patch is measured below.
        title_version = repo.item(std::stoll(item("bos")))->versions[kTitle];
    });
    Client reader(first);
    reader.bearer(device_token(first, "ann", "ann-password"));
    const json before = find(items(reader), item("bos"));
    const std::string board_id = first.id("boards", "Launch");

    // The repeated run must start from the caller's original request and the stored version: if it
    // kept the version raised by the undone run, it would see a conflict with itself.
    const auto patched =
        items_of.patch(ann, std::stoll(item("bos")),
                       {{"expectedVersions", {{"title", before["fieldVersions"]["title"]}}},
                        {"changes", {{"titleMarkdown", "Once"}}}});
    const auto made = items_of.create(ann, {{"boardId", board_id},
                                            {"categoryId", category("Launch/Later")},
                                            {"titleMarkdown", "Made once"}});
    const auto moved =
        items_of.move(ann, std::stoll(item("bos")),
                      {{"boardId", board_id}, {"categoryId", category("Launch/Doing")}});
    // One entry per write: list changes gathered in the undone run and not cleared would make it
    // two.
    for (const auto* written : {&patched, &made, &moved}) {
        ASSERT_EQ(written->lists.size(), 1u);
        EXPECT_EQ(written->lists[0].board_id, std::stoll(board_id));
    }
    // One step up and not two, although the patch ran twice.
    EXPECT_EQ(patched.item.versions[kTitle], title_version + 1);
    const json after = items(reader);
    // Counted by title in a fresh read, so an item left behind by the undone create would make it
    // two.
    EXPECT_EQ(std::count_if(after.begin(), after.end(),
                            [](const json& i) { return i["titleMarkdown"] == "Made once"; }),
              1);
}
