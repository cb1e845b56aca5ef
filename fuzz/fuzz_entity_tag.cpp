// The entity-tag checks of track_request: an accepted If-None-Match value and a kept ETag header
// are always visible ASCII, so neither can add or split a header line.

#include "api_rules.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace elvo::host;

namespace {
bool visible(std::string_view text) {
    for (const char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view tag(reinterpret_cast<const char*>(data), size);
    if (is_valid_entity_tag(tag)) {
        if (tag.size() < 2 || tag.size() > 200 || !visible(tag) || tag.back() != '"') std::abort();
        const std::string_view opaque = tag.starts_with("W/") ? tag.substr(2) : tag;
        if (opaque.size() < 2 || opaque.front() != '"') std::abort();
    }
    if (const auto kept = visible_etag(tag)) {
        if (*kept != tag || !visible(*kept)) std::abort();
    } else if (visible(tag)) {
        std::abort();
    }
    return 0;
}
