#pragma once
// JSON that comes from outside the server.

#include <nlohmann/json.hpp>
#include <string_view>

namespace track {

// Deeper nesting is refused while parsing: copying, comparing or printing a value recurses once per
// level, so a body of a hundred thousand "[" would exhaust a thread's stack. The tracker's own
// bodies nest a few levels.
constexpr int kJsonDepth = 64;

inline constexpr const char* kJsonTooDeep = "JSON parse error: the body is nested too deeply.";

enum class JsonFault { none, invalid, too_deep };

// Parses `text` into `out` (left alone on a fault); arrays and objects may nest kJsonDepth deep.
JsonFault parse_json(std::string_view text, nlohmann::json& out);

} // namespace track
