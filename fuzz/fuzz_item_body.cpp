// The server's handling of an item's create and patch bodies, through the whole request handler
// over a real SQLite database. Any body is answered: a refusal (4xx) or a change, never a storage
// failure, a server error or an escaping exception. Input: a selector byte, then the body.

#include "track_world.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace track;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& world = fuzzing::world();
    if (size == 0) return 0;
    std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool patch = data[0] & 1;
    const unsigned status =
        patch ? world.send(http::verb::patch, "/api/track/items/$ITEM/", std::move(body))
              : world.send(http::verb::post, "/api/track/items/", std::move(body));
    if (status >= 500 || status < 200) std::abort();
    return 0;
}
