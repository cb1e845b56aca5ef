#include "command_table.hpp"
#include "fake_desktop.hpp"
#include "notify.hpp"
#include "temp_config.hpp"
#include "worker_pool.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <numeric>
#include <set>
#include <thread>

using namespace elvo::host;

TEST(CommandTable, NamesAreUniqueAndUnknownNamesAreRefused) {
    std::set<std::string_view> names;
    for (const auto& row : command_table())
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_NE(find_command("titlebar_set_max_button"), nullptr);
    EXPECT_EQ(find_command("titlebar_set_max"), nullptr);
    EXPECT_EQ(find_command("TRACK_REQUEST"), nullptr);
    EXPECT_EQ(unknown_command_text("titlebar_set_max"),
              "ElvoTrack has no command named \"titlebar_set_max\"");
}

TEST(CommandTable, ThreadsFollowWhatEachCommandWaitsFor) {
    for (const char* name : {"track_request", "save_text_file", "open_in_browser", "open_note_link",
                             "begin_sign_in", "await_sign_in", "account_exchange", "account_whoami",
                             "account_destinations", "account_sign_out"})
        EXPECT_EQ(find_command(name)->runs, Runs::Worker) << name;
    // Reading the device token may wait on the secret store over D-Bus, as the page starts.
    for (const char* name : {"account_signed_in", "track_cache_tag"})
        EXPECT_EQ(find_command(name)->runs, Runs::Worker) << name;
    for (const char* name :
         {"get_setting", "set_setting", "cancel_sign_in", "titlebar_install", "about_info"})
        EXPECT_EQ(find_command(name)->runs, Runs::Window) << name;
    // The kept copy may be megabytes: off the window's thread, one command at a time in order.
    for (const char* name : {"track_cache_read", "track_cache_write", "track_cache_clear"})
        EXPECT_EQ(find_command(name)->runs, Runs::Ordered) << name;
}

TEST(CommandTable, TheCommandAMessageNamesFirst) {
    const struct {
        const char* message;
        const char* command; // nullptr: the message is read on the window's thread
    } cases[] = {
        {R"({"command":"track_cache_write","args":{"text":"{\"command\":\"x\"}","tag":null}})",
         "track_cache_write"},
        {R"({"command":"get_setting","args":{"key":"ui.theme"}})", "get_setting"},
        {R"({"command":"no_such_command","args":{}})", nullptr},
        {R"({"command":"track_cache_write)", nullptr},              // cut short
        {R"({ "command":"track_cache_write","args":{}})", nullptr}, // not as the bridge writes it
        {R"({"args":{},"command":"track_cache_write"})", nullptr},
        {R"({"window":"close"})", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const Command* found = command_named_first(c.message);
        if (c.command == nullptr) {
            EXPECT_EQ(found, nullptr) << c.message;
        } else {
            ASSERT_NE(found, nullptr) << c.message;
            EXPECT_EQ(found->name, c.command);
        }
    }
}

TEST(CommandTable, CallCommandChecksTheArgumentsBeforeTheHandler) {
    elvo::testing::TempConfig config;
    fakes::FakeHost host;
    const Command& row = *find_command("track_cache_write");
    EXPECT_EQ(call_command(row, {{"command", "track_cache_write"}}, host.context).error(),
              "The command track_cache_write is missing its argument text");
    EXPECT_EQ(
        call_command(row, {{"args", {{"text", "x"}, {"tag", nullptr}}}}, host.context).error(),
        "Sign in with ElvoOffice first");
    EXPECT_TRUE(call_command(*find_command("about_info"), Value::object(), host.context).ok());
}

TEST(CommandTable, ArgumentChecks) {
    const struct {
        const char* command;
        Value args;
        std::optional<std::string> refusal;
    } cases[] = {
        {"track_request", {{"method", "GET"}, {"path", "track/boards/"}}, std::nullopt},
        {"track_request",
         {{"method", "GET"}, {"path", "track/"}, {"ifNoneMatch", nullptr}, {"body", {1, 2}}},
         std::nullopt},
        {"track_request",
         {{"method", "GET"}, {"path", "track/"}, {"extra", "ignored"}},
         std::nullopt},
        {"track_request",
         {{"method", "GET"}},
         "The command track_request is missing its argument path"},
        {"track_request",
         {{"method", 1}, {"path", "track/"}},
         "The command track_request needs method as a text"},
        {"track_request",
         {{"method", "GET"}, {"path", "track/"}, {"ifNoneMatch", 5}},
         "The command track_request needs ifNoneMatch as a text or null"},
        {"titlebar_set_max_button",
         {{"x", 1}, {"y", 2}, {"width", "3"}, {"height", 4}},
         "The command titlebar_set_max_button needs width as a number"},
        {"set_setting",
         {{"key", "ui.theme"}},
         "The command set_setting is missing its argument value"},
        {"set_setting", {{"key", "ui.theme"}, {"value", nullptr}}, std::nullopt},
        {"track_cache_write", {{"text", "x"}, {"tag", nullptr}}, std::nullopt},
        {"about_info", nullptr, std::nullopt},
        {"about_info", Value::array(), "The command about_info takes its arguments as one object"},
        {"get_setting", "key", "The command get_setting takes its arguments as one object"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(argument_refusal(*find_command(c.command), c.args), c.refusal)
            << c.command << " " << c.args.dump();
}

TEST(CommandTable, SettingsRowsKeepTheCredentialFromTheWindow) {
    elvo::testing::TempConfig config;
    fakes::FakeHost host;
    const auto call = [&](const char* name, const Value& args) {
        return find_command(name)->handler(args, host.context);
    };
    config.write_settings(R"({"accountToken":"secret","accountSite":"https://a.example"})");
    EXPECT_EQ(call("get_setting", {{"key", "accountToken"}}).error(),
              "That setting is not available to the window.");
    EXPECT_EQ(call("get_setting", {{"key", "trackApiBase"}}).error(),
              "That setting is not available to the window.");
    EXPECT_EQ(call("get_setting", {{"key", "accountSite"}}).value(), "https://a.example");
    EXPECT_EQ(call("set_setting", {{"key", "accountSite"}, {"value", "x"}}).error(),
              "That setting is not available to the window.");
    ASSERT_TRUE(call("set_setting", {{"key", "ui.theme"}, {"value", {{"b", 1}, {"a", 2}}}}).ok());
    EXPECT_EQ(call("get_setting", {{"key", "ui.theme"}}).value().dump(), R"({"a":2,"b":1})");
    EXPECT_EQ(call("get_setting", {{"key", "ui.absent"}}).value(), nullptr);
}

TEST(CommandTable, AboutRecordKeepsItsMembersInOrder) {
    fakes::FakeHost host;
    const Value about = find_command("about_info")->handler({}, host.context).value();
    std::vector<std::string> keys;
    for (const auto& [k, v] : about.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"app", "version", "suiteVersion", "release", "build",
                                              "commit", "commitDate", "modified", "gitState",
                                              "built", "target", "profile", "shellVersion"}));
    EXPECT_EQ(about["app"], "Track");
    EXPECT_EQ(about["version"], "0.8.0");
    EXPECT_TRUE(about["modified"].is_boolean());
    // The commit is a 10-character abbreviation unless version control could not answer.
    if (!about["gitState"].get<std::string>().starts_with("git failed")) {
        EXPECT_EQ(about["commit"].get<std::string>().size(), 10u);
    }
}

TEST(WorkerPool, ASlowJobDoesNotHoldUpTheNext) {
    WorkerPool pool(4);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::promise<void> second_ran;
    pool.submit([gate] { gate.wait(); });
    pool.submit([&] { second_ran.set_value(); });
    EXPECT_EQ(second_ran.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    release.set_value();
}

TEST(WorkerPool, OneThreadRunsJobsOneAtATimeInTheOrderAsked) {
    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    {
        WorkerPool lane(1);
        for (int i = 0; i < 50; ++i)
            lane.submit([&, i] {
                overlapped = overlapped || ++running > 1;
                std::this_thread::sleep_for(std::chrono::microseconds(i % 3 == 0 ? 200 : 0));
                order.push_back(i);
                --running;
            });
    }
    std::vector<int> want(50);
    std::iota(want.begin(), want.end(), 0);
    EXPECT_EQ(order, want);
    EXPECT_FALSE(overlapped);
}

TEST(WorkerPool, JobsBeyondTheBoundWaitTheirTurnAndAllRun) {
    std::atomic<int> ran{0};
    {
        WorkerPool pool(2);
        for (int i = 0; i < 50; ++i)
            pool.submit([&] { ++ran; });
    } // the destructor runs what was queued
    EXPECT_EQ(ran.load(), 50);
}

TEST(CommandTable, SignInRowsReachTheSignInService) {
    elvo::testing::TempConfig config;
    fakes::FakeHost host;
    const auto call = [&](const char* name, const Value& args = Value::object()) {
        return find_command(name)->handler(args, host.context);
    };
    EXPECT_EQ(call("account_signed_in").value(), false);
    const Value whoami = call("account_whoami").value();
    EXPECT_EQ(whoami["status"], 0);
    EXPECT_EQ(whoami["body"], nullptr);

    const Value port = call("begin_sign_in").value();
    ASSERT_TRUE(port.is_number_integer());
    EXPECT_GT(port.get<int>(), 0);
    EXPECT_TRUE(call("cancel_sign_in").value().is_null());
    EXPECT_EQ(call("await_sign_in").error(), "the sign-in was not started");

    config.write_settings(R"({"accountToken":"tok","accountSite":"http://example.org"})");
    EXPECT_EQ(call("account_signed_in").value(), true);
    EXPECT_EQ(call("account_exchange", {{"code", "c"}, {"verifier", "v"}}).error(),
              "The account site is not a secure address, so nothing was sent.");
}

TEST(CommandTable, NotificationsGoToTheDesktopWithTheirTarget) {
    fakes::FakeHost host;
    const Command& row = *find_command("send_notification");
    EXPECT_EQ(row.runs, Runs::Window);
    const Value args = {{"id", "board-7"},
                        {"title", "“Deploy” is blocked"},
                        {"body", "Website: Waiting for review"},
                        {"target", R"({"boardId":"7","itemId":"9"})"}};
    EXPECT_EQ(argument_refusal(row, args), std::nullopt);
    EXPECT_EQ(argument_refusal(row, {{"id", "x"}, {"title", "t"}, {"body", "b"}}),
              "The command send_notification is missing its argument target");
    ASSERT_TRUE(row.handler(args, host.context).ok());
    ASSERT_EQ(host.desktop.notices.size(), 1u);
    const Notice& sent = host.desktop.notices[0];
    EXPECT_EQ(sent.id, "board-7");
    EXPECT_EQ(sent.title, "“Deploy” is blocked");
    EXPECT_EQ(sent.body, "Website: Waiting for review");
    EXPECT_EQ(sent.target, R"({"boardId":"7","itemId":"9"})");

    // Refused before the desktop is asked: too long, an unusable name, no title.
    const auto with = [&](const char* name, std::string value) {
        Value changed = args;
        changed[name] = std::move(value);
        return changed;
    };
    const struct {
        Value args;
        std::string_view refusal;
    } refused[] = {
        {with("body", std::string(MAX_NOTICE_BYTES, 'x')), NOTICE_TOO_LONG},
        {with("id", ""), NOTICE_BAD_ID},
        {with("id", std::string(MAX_NOTICE_ID_BYTES + 1, 'b')), NOTICE_BAD_ID},
        {with("id", "board 7"), NOTICE_BAD_ID},
        {with("id", "board/7"), NOTICE_BAD_ID},
        {with("id", "board-\xc3\xa9"), NOTICE_BAD_ID},
        {with("title", " \n "), NOTICE_UNTITLED},
    };
    for (const auto& c : refused)
        EXPECT_EQ(row.handler(c.args, host.context).error(), c.refusal) << c.args.dump();
    EXPECT_EQ(host.desktop.notices.size(), 1u);
    EXPECT_TRUE(notice_id_allowed(std::string(MAX_NOTICE_ID_BYTES, 'b')));

    // Other people's titles reach the desktop as text: no tag a notification server could read
    // as markup, no control character; the body keeps its lines.
    host.desktop.notices.clear();
    const Value hostile = with("body", "Blocked: <img src=\"http://127.0.0.1:9/x.png\"/>\n"
                                       "Failed: <a href='http://127.0.0.1:9/'>go</a> & \x07"
                                       "bell");
    ASSERT_TRUE(row.handler(with("title", "\t<b>Deploy</b>\r\n"), host.context).ok());
    ASSERT_TRUE(row.handler(hostile, host.context).ok());
    ASSERT_EQ(host.desktop.notices.size(), 2u);
    EXPECT_EQ(host.desktop.notices[0].title, "＜b＞Deploy＜/b＞");
    EXPECT_EQ(host.desktop.notices[1].body,
              "Blocked: ＜img src=\"http://127.0.0.1:9/x.png\"/＞\n"
              "Failed: ＜a href='http://127.0.0.1:9/'＞go＜/a＞ &  bell");

    // The desktop's own failure is the answer.
    host.desktop.notify_result = elvo::fail("Notifications are not available on this desktop");
    EXPECT_EQ(row.handler(args, host.context).error(),
              "Notifications are not available on this desktop");
}
