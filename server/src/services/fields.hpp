#pragma once
// The checks of sent text fields that every service shares (names, titles, notes), and refusals
// collected field by field so one answer names every fault of a body.

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace track {

// A title or name is one line; notes keep their tabs and line breaks.
enum class Lines { one, many };

struct TextRule {
    const char* what; // how refusals begin: "A title"
    std::size_t max;  // in code points
    Lines lines = Lines::one;
    bool trim = true;               // a task's notes keep their spaces as typed
    const char* not_text = nullptr; // the refusal of a value that is not text, if not `what`'s
    const char* empty = nullptr;    // the refusal of empty text; without it empty text is taken
};

// The text `rule` takes from `value`, or the sentence that refuses it.
struct TextRead {
    std::optional<std::string> text;
    std::string refusal;
};
TextRead read_text(const nlohmann::json& value, const TextRule& rule);

// The text, or a 400 refusal of `field` at once.
std::string require_text(const nlohmann::json& value, const TextRule& rule,
                         const std::string& field);

struct Fields {
    std::map<std::string, std::vector<std::string>> errors;
    void add(const std::string& field, const std::string& sentence) {
        errors[field].push_back(sentence);
    }
    bool has(const std::string& field) const { return errors.count(field) > 0; }
    // A 400 answer naming every refused field, when there is one.
    void raise() const;
};

} // namespace track
