/*
 * Turns request text or JSON into a positive id, or nothing when it is not one.
 */
#include "services/ids.hpp"

#include <charconv>

namespace track {

std::optional<Id> parse_id(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    Id id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    // Parsing must consume the whole text, so "12a" is refused, as are "0" and "-3".
    if (ec != std::errc() || end != text.data() + text.size() || id <= 0) return std::nullopt;
    return id;
}

std::optional<Id> json_id(const nlohmann::json& value) {
    if (value.is_string()) return parse_id(value.get_ref<const std::string&>());
    if (value.is_number_integer() && value.get<long long>() > 0) return value.get<Id>();
    return std::nullopt;
}

} // namespace track
