// JSON bodies of any depth, size and types through the whole request handler, on every route that
// reads one (the token exchange included), over a real SQLite database. Every body is answered:
// a refusal (4xx) or a change, never a server error, an escaping exception or an exhausted stack.
// Input: a byte choosing the route, then the body.

#include "track_world.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace track;

namespace {
struct Route {
    http::verb method;
    const char* target;
};
constexpr Route kRoutes[] = {
    {http::verb::post, "/api/track/boards/"},
    {http::verb::patch, "/api/track/boards/$BOARD/"},
    {http::verb::post, "/api/track/boards/$BOARD/categories/order/"},
    {http::verb::post, "/api/track/categories/"},
    {http::verb::patch, "/api/track/categories/$CATEGORY/"},
    {http::verb::post, "/api/track/items/"},
    {http::verb::patch, "/api/track/items/$ITEM/"},
    {http::verb::post, "/api/track/items/$ITEM/move/"},
    {http::verb::post, "/api/track/items/$ITEM/link-elvo-list/"},
    {http::verb::patch, "/api/track/settings/"},
    {http::verb::post, "/api/track/icons/"},
    {http::verb::post, "/api/token/"},
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& world = fuzzing::world();
    if (size == 0) return 0;
    const Route& route = kRoutes[data[0] % std::size(kRoutes)];
    const unsigned status = world.send(
        route.method, route.target, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (status >= 500 || status < 200) std::abort();
    return 0;
}
