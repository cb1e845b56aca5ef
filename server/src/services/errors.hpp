#pragma once
// A refusal a service raises; the HTTP layer sends `body` with `status` as JSON.

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace track {

using json = nlohmann::json;

struct ApiError : std::runtime_error {
    ApiError(int status, json body)
        : std::runtime_error("refused with status " + std::to_string(status)), status(status),
          body(std::move(body)) {}
    int status;
    json body;
};

inline constexpr const char* kNotFound = "Not found.";
inline constexpr const char* kForbidden = "You do not have permission to perform this action.";
inline constexpr const char* kArchived =
    "This board is archived. Restore it to change anything on it.";
// Endings of the field refusal for a text with control characters ("A title" + kNoControls).
inline constexpr const char* kNoControls = " cannot contain control characters.";
inline constexpr const char* kOnlyTabsAndBreaks =
    " cannot contain control characters other than tabs and line breaks.";

// {"error": {"code": ..., "detail": ..., extra...}}
[[noreturn]] void refuse(int status, const std::string& code, const std::string& detail,
                         const json& extra = json::object());
// {"detail": ...}
[[noreturn]] void refuse_detail(int status, const std::string& detail);
// {"field": ["sentence"]}
[[noreturn]] void refuse_field(const std::string& field, const std::string& sentence);
// The sentences of a refusal as one line, for a page or a terminal.
std::string sentences(const ApiError& e);

[[noreturn]] inline void not_found() {
    refuse_detail(404, kNotFound);
}
[[noreturn]] inline void forbidden() {
    refuse_detail(403, kForbidden);
}

} // namespace track
