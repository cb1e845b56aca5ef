/*
 * Builds the JSON bodies of refusals and throws them as ApiError, and flattens such a body back
 * into one line of text.
 */
#include "services/errors.hpp"

namespace track {

void refuse(int status, const std::string& code, const std::string& detail, const json& extra) {
    json error = {{"code", code}, {"detail", detail}};
    // Extra keys land beside `code` and `detail`, and replace them if they have the same name.
    error.update(extra);
    throw ApiError(status, {{"error", std::move(error)}});
}

void refuse_detail(int status, const std::string& detail) {
    throw ApiError(status, {{"detail", detail}});
}

std::string sentences(const ApiError& e) {
    std::string text;
    const auto add = [&](const json& value) {
        // A lone value is wrapped in an array so both shapes share one loop; anything but a string
        // is printed as JSON.
        for (const auto& sentence : value.is_array() ? value : json::array({value}))
            text += (text.empty() ? "" : " ") +
                    (sentence.is_string() ? sentence.get<std::string>() : sentence.dump());
    };
    for (const auto& [field, value] : e.body.items())
        // Coded refusals carry their sentence inside: {"error": {"code", "detail"}}.
        add(value.is_object() && value.contains("detail") ? value["detail"] : value);
    return text;
}

void refuse_field(const std::string& field, const std::string& sentence) {
    throw ApiError(400, {{field, json::array({sentence})}});
}

} // namespace track
