/*
 * Checks one text value against a rule, and turns collected refusals into a single 400 answer.
 * read_text only reports a refusal; require_text throws it at once.
 */
#include "services/fields.hpp"

#include "services/errors.hpp"
#include "util/text.hpp"

namespace track {

TextRead read_text(const nlohmann::json& value, const TextRule& rule) {
    if (!value.is_string())
        return {std::nullopt,
                rule.not_text ? rule.not_text : std::string(rule.what) + " must be text."};
    std::string s = rule.trim ? trim(value.get<std::string>()) : value.get<std::string>();
    // Tested after trimming, so a name of spaces counts as empty. A rule without an `empty`
    // sentence lets empty text through.
    if (s.empty() && rule.empty) return {std::nullopt, rule.empty};
    if (code_points(s) > rule.max)
        return {std::nullopt, std::string(rule.what) + " can be at most " +
                                  std::to_string(rule.max) + " characters."};
    // With many lines allowed, tabs and line breaks pass, and the refusal names that exception.
    if (has_control_chars(s, rule.lines == Lines::many))
        return {std::nullopt,
                rule.what +
                    std::string(rule.lines == Lines::one ? kNoControls : kOnlyTabsAndBreaks)};
    return {std::move(s), {}};
}

std::string require_text(const nlohmann::json& value, const TextRule& rule,
                         const std::string& field) {
    auto read = read_text(value, rule);
    if (!read.text) refuse_field(field, read.refusal);
    return std::move(*read.text);
}

void Fields::raise() const {
    // Returns normally when nothing was refused, so callers can go on after it.
    if (errors.empty()) return;
    nlohmann::json body = nlohmann::json::object();
    for (const auto& [field, sentences] : errors)
        body[field] = sentences;
    throw ApiError(400, body);
}

} // namespace track
