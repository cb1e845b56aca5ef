#pragma once
// Ids travel as texts; agents may send numbers. Anything else is no id.

#include "storage/records.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace track {

std::optional<Id> parse_id(std::string_view text);
std::optional<Id> json_id(const nlohmann::json& value);
inline std::string id_text(Id id) {
    return std::to_string(id);
}

} // namespace track
