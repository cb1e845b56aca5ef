#pragma once
// The fields of an item a client may send, one row each: how the sent value is read and checked,
// how it is set on the item, the version group it belongs to and the record its change leaves.
// Creating a task and patching one both read through these rows.

#include "services/context.hpp"
#include "services/fields.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace track {

inline constexpr const char* kTitleField = "titleMarkdown";

// A sent value as the item keeps it, or the sentence that refuses it.
struct Parsed {
    std::optional<nlohmann::json> value;
    std::string refusal;
};

struct ItemField {
    const char* key;
    Group group;
    bool at_create; // also read when a task is created
    // The value's shape only: nothing here reads the store.
    Parsed (*parse)(const nlohmann::json& sent, const Env& env);
    void (*apply)(Item& item, const nlohmann::json& value);
    bool (*same)(const Item& a, const Item& b);
    const char* action; // the activity record of a change; fields sharing one record it once
    nlohmann::json (*detail)(const Item& before, const Item& after) = nullptr;
    // Why the store cannot give the caller this value (an image), or nullptr.
    const char* (*unavailable)(const nlohmann::json& value, Repo& repo,
                               const Caller& caller) = nullptr;
};

struct SentField {
    const ItemField* field;
    nlohmann::json value;
};
using SentFields = std::vector<SentField>;

enum class FieldUse { create, patch };

// The table's fields found in `body`, read in the table's order, each refusal noted in `f`; a
// patch also refuses the keys the table does not have.
SentFields read_fields(const nlohmann::json& body, FieldUse use, const Env& env, Fields& f);
// The sent value of `key`, if it was sent and accepted.
const nlohmann::json* sent_value(const SentFields& sent, const char* key);
// Every value the store can give the caller set on `item`, every other refused in `f`.
void apply_fields(const SentFields& sent, Item& item, Repo& repo, const Caller& caller, Fields& f);

// The version groups whose fields differ between `before` and `after`, and the activity records
// of those changes.
struct FieldChanges {
    std::vector<int> groups;
    std::vector<std::pair<std::string, nlohmann::json>> events;
};
FieldChanges field_changes(const Item& before, const Item& after);

} // namespace track
