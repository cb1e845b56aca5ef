// elvotrack-server: the local Track server.

#include "app.hpp"
#include "http/server.hpp"
#include "options.hpp"
#include "services/errors.hpp"
#include "services/seed.hpp"
#include "util/crypto.hpp"

#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

namespace fs = std::filesystem;
namespace asio = boost::asio;
using namespace track;

namespace {
constexpr auto kChoresEvery = std::chrono::minutes(10);

std::unique_ptr<Storage> open_data(const std::string& dir, bool& fresh) {
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    const std::string path = dir + "/track.sqlite3";
    fresh = !fs::exists(path);
    return open_sqlite_storage(path);
}

std::string read_password(const Options& o) {
    if (!o.password_stdin) return random_token(12);
    std::string line;
    std::getline(std::cin, line);
    return line;
}

int account_command(const Options& o) {
    bool fresh = false;
    auto storage = open_data(o.data_dir, fresh);
    Env env{*storage, system_now, o.mode};
    Accounts accounts(env);
    const std::string password = read_password(o);
    if (o.command == "create-account")
        accounts.create(o.name, password, o.email, o.display_name);
    else
        accounts.set_password(o.name, password);
    std::cout << (o.command == "create-account" ? "Created" : "Changed the password of")
              << " the account \"" << o.name << "\".\n";
    if (!o.password_stdin) std::cout << "Password: " << password << "\n";
    return 0;
}

void schedule_chores(asio::steady_timer& timer, App& app) {
    timer.expires_after(kChoresEvery);
    timer.async_wait([&timer, &app](const boost::system::error_code& ec) {
        if (ec) return;
        app.chores();
        schedule_chores(timer, app);
    });
}

int serve(const Options& o) {
    bool fresh = false;
    auto storage = open_data(o.data_dir, fresh);
    App app(*storage, o.mode);
    if (!o.seed_file.empty()) {
        std::ifstream in(o.seed_file);
        const auto seed = nlohmann::json::parse(in, nullptr, false);
        if (!in || seed.is_discarded())
            throw std::runtime_error("could not read the seed file " + o.seed_file);
        std::cout << "seeded " << load_seed(app.services().env, seed).dump() << std::endl;
    }
    if (o.demo && fresh) {
        const std::string password = random_token(12);
        load_seed(app.services().env, demo_seed(system_now(), password));
        std::cout << "Created the demo account. User name: demo  Password: " << password
                  << std::endl;
    }
    app.chores();

    asio::io_context ioc(static_cast<int>(o.threads));
    HttpServer server(ioc, {asio::ip::make_address("127.0.0.1"), o.port},
                      [&app](const Request& req) { return app.handle(req); });
    server.start();
    asio::steady_timer chores(ioc);
    schedule_chores(chores, app);
    asio::signal_set signals(ioc, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code&, int) {
        server.stop();
        chores.cancel();
        ioc.stop();
    });
    std::cout << "ElvoTrack server (" << (o.mode == Mode::older ? "older" : "current")
              << " mode), data in " << o.data_dir << "\n"
              << "listening on http://127.0.0.1:" << server.port() << "/track/" << std::endl;

    std::vector<std::thread> workers;
    for (unsigned t = 1; t < o.threads; ++t)
        workers.emplace_back([&ioc] { ioc.run(); });
    ioc.run();
    for (auto& w : workers)
        w.join();
    std::cout << "stopped" << std::endl;
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    Options o;
    if (const auto problem = parse_options(argc, argv, o)) {
        std::cerr << "elvotrack-server: " << *problem << "\n\n" << usage();
        return 2;
    }
    if (o.help) {
        std::cout << usage();
        return 0;
    }
    try {
        return o.command == "serve" ? serve(o) : account_command(o);
    } catch (const ApiError& e) {
        // Field refusals are {"field": ["sentence"]}; show the sentences themselves.
        std::string text;
        for (const auto& [field, value] : e.body.items())
            for (const auto& sentence : value.is_array() ? value : nlohmann::json::array({value}))
                text += (text.empty() ? "" : " ") +
                        (sentence.is_string() ? sentence.get<std::string>() : sentence.dump());
        std::cerr << "elvotrack-server: " << text << "\n";
    } catch (const std::exception& e) {
        std::cerr << "elvotrack-server: " << e.what() << "\n";
    }
    return 1;
}
