#include "util/json.hpp"

namespace track {

namespace {
struct TooDeep {};
} // namespace

JsonFault parse_json(std::string_view text, nlohmann::json& out) {
    using nlohmann::json;
    // The callback sees each array and object as it opens, with the number of those around it,
    // so a deep one is refused before anything deeper is built.
    const json::parser_callback_t guard = [](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start ||
             event == json::parse_event_t::array_start) &&
            depth >= kJsonDepth)
            throw TooDeep{};
        return true;
    };
    try {
        json value = json::parse(text, guard, /*allow_exceptions=*/false);
        if (value.is_discarded()) return JsonFault::invalid;
        out = std::move(value);
        return JsonFault::none;
    } catch (const TooDeep&) {
        return JsonFault::too_deep;
    }
}

} // namespace track
