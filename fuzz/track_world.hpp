#pragma once
// The whole request handler of the Track server over a real SQLite database (in memory when
// /dev/shm exists), with one account signed in by a device token and a board, a category and an
// item to aim at; removed when the process ends. Bodies may name those records by placeholder
// ($BOARD, $CATEGORY, $ITEM), so seeds stay valid in any database.

#include "app.hpp"
#include "services/seed.hpp"
#include "storage/storage.hpp"
#include "util/crypto.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

namespace track::fuzzing {

struct TrackWorld {
    std::filesystem::path dir;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<App> app;
    std::string token, board, category, item;

    TrackWorld() {
        using nlohmann::json;
        const std::filesystem::path shm = "/dev/shm";
        dir = (std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path()) /
              ("elvo-fuzz-track-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        storage = open_sqlite_storage((dir / "track.sqlite3").string());
        app = std::make_unique<App>(*storage, Mode::current);
        const json ids = load_seed(app->services().env, json::parse(R"({
          "accounts": [{"name": "ann", "password": "ann-password"}],
          "boards": [{"title": "Launch", "owner": "ann", "categories": [
            {"name": "Doing", "items": [{"title": "Parent", "ref": "parent"}]}]}]})"));
        board = ids["boards"]["Launch"];
        category = ids["categories"]["Launch/Doing"];
        item = ids["items"]["parent"];
        const auto ann =
            app->services().accounts.sign_in("ann", "ann-password", "127.0.0.1").account;
        const std::string verifier = random_token(32);
        const std::string code = app->services().accounts.issue_code(
            ann->id, base64url(sha256(verifier)), "http://127.0.0.1:9/callback", "fuzz");
        token = app->services().accounts.exchange_code(code, verifier);
    }
    ~TrackWorld() {
        app.reset();
        storage.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    TrackWorld(const TrackWorld&) = delete;
    TrackWorld& operator=(const TrackWorld&) = delete;

    // Replaces the placeholders by the fixture's ids.
    std::string placed(std::string text) const {
        for (const auto& [name, id] :
             {std::pair{"$BOARD", &board}, {"$CATEGORY", &category}, {"$ITEM", &item}})
            for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at))
                text.replace(at, std::string_view(name).size(), *id);
        return text;
    }

    // A JSON request as the device sends it; yields the status.
    unsigned send(http::verb method, const std::string& target, std::string body) {
        Request req{method, placed(target), 11};
        req.set(http::field::host, "127.0.0.1");
        req.set(http::field::authorization, "Bearer " + token);
        req.set(http::field::content_type, "application/json");
        req.body() = placed(std::move(body));
        req.prepare_payload();
        return app->handle(req).result_int();
    }
};

// The one world of a harness. Its setup hashes passwords, which under the sanitizers on a busy
// machine can outlast a unit's time limit: the harnesses build it in LLVMFuzzerInitialize, before
// any unit is timed.
inline TrackWorld& world() {
    static TrackWorld made;
    return made;
}

} // namespace track::fuzzing
