// The server's handling of an item's create and patch bodies, through the whole request handler
// over a real SQLite database. Any body is answered: a refusal (4xx) or a change, never a storage
// failure, a server error or an escaping exception. Input: a selector byte, then the body.

#include "app.hpp"
#include "services/seed.hpp"
#include "storage/storage.hpp"
#include "util/crypto.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

using namespace track;
using nlohmann::json;

namespace {

struct World {
    std::filesystem::path dir;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<App> app;
    std::string token, board, category, item;

    World() {
        const std::filesystem::path shm = "/dev/shm";
        dir = (std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path()) /
              ("elvo-fuzz-items-" + std::to_string(::getpid()));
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
        const auto ann = app->services().accounts.authenticate("ann", "ann-password");
        const std::string verifier = random_token(32);
        const std::string code = app->services().accounts.issue_code(
            ann->id, base64url(sha256(verifier)), "http://127.0.0.1:9/callback", "fuzz");
        token = app->services().accounts.exchange_code(code, verifier);
    }
    ~World() {
        app.reset();
        storage.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    unsigned send(http::verb method, const std::string& target, std::string body) {
        Request req{method, target, 11};
        req.set(http::field::host, "127.0.0.1");
        req.set(http::field::authorization, "Bearer " + token);
        req.set(http::field::content_type, "application/json");
        req.body() = std::move(body);
        req.prepare_payload();
        return app->handle(req).result_int();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    if (size == 0) return 0;
    std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Seeds name the fixture's records by placeholder, so they stay valid in any database.
    for (const auto& [name, id] : {std::pair{"$BOARD", &world.board},
                                   {"$CATEGORY", &world.category},
                                   {"$ITEM", &world.item}})
        for (auto at = body.find(name); at != std::string::npos; at = body.find(name, at))
            body.replace(at, std::string_view(name).size(), *id);

    const bool patch = data[0] & 1;
    const unsigned status =
        patch
            ? world.send(http::verb::patch, "/api/track/items/" + world.item + "/", std::move(body))
            : world.send(http::verb::post, "/api/track/items/", std::move(body));
    if (status >= 500 || status < 200) std::abort();
    return 0;
}
