// elvotrack-server: the local Track server.

#include "app.hpp"
#include "http/server.hpp"
#include "options.hpp"
#include "services/errors.hpp"
#include "services/members.hpp"
#include "services/seed.hpp"
#include "storage/copy.hpp"
#include "util/crypto.hpp"

#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

namespace fs = std::filesystem;
namespace asio = boost::asio;
using namespace track;

namespace {
constexpr auto kChoresEvery = std::chrono::minutes(10);

std::unique_ptr<Storage> open_data(const Options& o) {
    if (o.database.empty()) {
        fs::create_directories(o.data_dir);
        fs::permissions(o.data_dir, fs::perms::owner_all, fs::perm_options::replace);
    }
    return open_storage(database_of(o));
}

// Where the data is, for the start-up line; a PostgreSQL address without its password.
std::string data_place(const Options& o) {
    const std::string db = database_of(o);
    if (!is_postgres_address(db)) return db;
    const auto scheme = db.find("://") + 3;
    const auto at = db.find('@', scheme);
    return at == std::string::npos ? db : db.substr(0, scheme) + db.substr(at + 1);
}

std::string read_password(const Options& o) {
    if (!o.password_stdin) return random_token(12);
    std::string line;
    std::getline(std::cin, line);
    return line;
}

int account_command(const Options& o) {
    auto storage = open_data(o);
    Env env{*storage, system_now, o.mode};
    Accounts accounts(env);
    const std::string password = read_password(o);
    if (o.command == "create-account")
        accounts.create(o.name, password, o.email, o.display_name);
    else
        accounts.set_password(o.name, password);
    if (o.command == "create-account")
        std::cout << "Created the account \"" << o.name << "\".\n";
    else
        std::cout << "Changed the password of the account \"" << o.name
                  << "\" and signed it out everywhere.\n";
    if (!o.password_stdin) std::cout << "Password: " << password << "\n";
    return 0;
}

int member_command(const Options& o) {
    auto storage = open_data(o);
    Env env{*storage, system_now, o.mode};
    Members members(env);
    if (o.command == "add-member") {
        const auto placed = members.add_by_name(o.board, o.name, o.role);
        std::cout << "Added \"" << placed.member.account << "\" to the board \""
                  << placed.board.title << "\" (id " << placed.board.id << ") as "
                  << placed.member.role << ".\n";
    } else {
        const auto placed = members.remove_by_name(o.board, o.name);
        std::cout << "Removed \"" << placed.member.account << "\" from the board \""
                  << placed.board.title << "\" (id " << placed.board.id << ").\n";
    }
    return 0;
}

int copy_command(const Options& o) {
    const auto counts = copy_to_postgres(o.copy_from, o.copy_to);
    long long total = 0;
    std::string listed;
    for (const auto& [table, n] : counts) {
        total += n;
        listed += (listed.empty() ? "" : ", ") + std::to_string(n) + " " + table;
    }
    std::cout << "Copied " << total << " rows from " << o.copy_from
              << " into PostgreSQL: " << listed << ".\n";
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
    auto storage = open_data(o);
    App app(*storage, o.mode, system_now,
            SiteOptions{o.public_origin, o.trusted_proxies, o.open_signup});
    if (!o.seed_file.empty()) {
        std::ifstream in(o.seed_file);
        const auto seed = nlohmann::json::parse(in, nullptr, false);
        if (!in || seed.is_discarded())
            throw std::runtime_error("could not read the seed file " + o.seed_file);
        std::cout << "seeded " << load_seed(app.services().env, seed).dump() << std::endl;
    }
    if (o.demo) {
        const std::string password = random_token(12);
        if (ensure_demo(app.services().env, password))
            std::cout << "Created the demo account. User name: demo  Password: " << password
                      << std::endl;
    }
    app.chores();

    asio::io_context ioc(static_cast<int>(o.threads));
    Limits limits;
    if (o.timeouts) limits.idle = limits.write = *o.timeouts;
    HttpServer server(
        ioc, {asio::ip::make_address(o.listen_address), o.port},
        [&app](const Request& req, const std::string& peer) { return app.handle(req, peer); },
        limits);
    server.start();
    // The chores' timer and the signals share a strand, so stopping never races a chore's rearm.
    const auto control = asio::make_strand(ioc);
    asio::steady_timer chores(control);
    schedule_chores(chores, app);
    asio::signal_set signals(control, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code&, int) {
        server.stop();
        chores.cancel();
        ioc.stop();
    });
    const bool v6 = o.listen_address.find(':') != std::string::npos;
    std::cout << "ElvoTrack server (" << (o.mode == Mode::older ? "older" : "current")
              << " mode), data in " << data_place(o) << "\n";
    if (!o.public_origin.empty()) std::cout << "public at " << o.public_origin << "/track/\n";
    std::cout << "listening on http://" << (v6 ? "[" : "") << o.listen_address << (v6 ? "]" : "")
              << ":" << server.port() << "/track/" << std::endl;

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
        if (o.command == "serve") return serve(o);
        if (o.command == "copy-data") return copy_command(o);
        if (o.command == "add-member" || o.command == "remove-member") return member_command(o);
        return account_command(o);
    } catch (const ApiError& e) {
        std::cerr << "elvotrack-server: " << sentences(e) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "elvotrack-server: " << e.what() << "\n";
    }
    return 1;
}
