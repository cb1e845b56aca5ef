/*
 * Holds one table row for each item field a client may send, and the loops that run those rows.
 * read_fields parses the body into normalised values without touching storage, then apply_fields
 * asks storage about availability where a row needs it and sets the values on an item. Comparing
 * copies from before and after with field_changes gives the version groups and activity records.
 * Refusals gather in the Fields object, so the caller has to raise them before keeping the item.
 */
#include "services/item_fields.hpp"

#include "services/ids.hpp"
#include "services/items.hpp"
#include "services/progress.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace track {

namespace {
using nlohmann::json;

// None of these three rules has an `empty` sentence, so empty text passes here.
constexpr TextRule kTitleText{.what = "A title", .max = 500};
constexpr TextRule kNotesText{.what = "Notes", .max = 100000, .lines = Lines::many, .trim = false};
constexpr TextRule kReasonText{
    .what = "A reason", .max = 1000, .lines = Lines::many, .trim = false};
constexpr const char* kNotADate = "The due date is not a date and time.";
constexpr const char* kNoImage = "That image is not available.";

Parsed accepted(json value) {
    return {std::move(value), {}};
}
Parsed refused(std::string sentence) {
    return {std::nullopt, std::move(sentence)};
}

Parsed text(const json& sent, const TextRule& rule) {
    auto read = read_text(sent, rule);
    if (!read.text) return refused(read.refusal);
    return accepted(*read.text);
}

// Together with priority_ceiling this gives the accepted range: 1 to 3 in older mode, 0 to 4
// otherwise. The refusal sentence is built from the same two functions.
int priority_floor(const Env& env) {
    return env.older() ? 1 : 0;
}
int priority_ceiling(const Env& env) {
    return env.older() ? 3 : 4;
}

bool builtin_icon(const std::string& name) {
    return std::find(kBuiltinIcons.begin(), kBuiltinIcons.end(), name) != kBuiltinIcons.end();
}

// Compares both ways of naming an icon, because setting one clears the other. The iconId and
// iconName rows share it, so a change of icon shows up in both.
bool same_icon(const Item& a, const Item& b) {
    return a.icon_id == b.icon_id && a.icon_name == b.icon_name;
}

// In the order a patch's changes are recorded (its keys' order, the image last).
const std::array<ItemField, 10> kFields{{
    {.key = "descriptionMarkdown",
     .group = kDescription,
     .at_create = false,
     .parse = [](const json& v, const Env&) { return text(v, kNotesText); },
     .apply = [](Item& i, const json& v) { i.description = v.get<std::string>(); },
     .same = [](const Item& a, const Item& b) { return a.description == b.description; },
     .action = "description"},
    {.key = "dueAt",
     .group = kDueDate,
     .at_create = false,
     .parse =
         [](const json& v, const Env&) {
             if (v.is_null()) return accepted(nullptr);
             if (!v.is_string()) return refused(kNotADate);
             const auto t = parse_iso(v.get<std::string>());
             // The date is written back in the form iso gives it, not as sent. The `same` test
             // compares strings, so one moment sent in two spellings should not depend on how it
             // was typed.
             return t ? accepted(iso(*t)) : refused(kNotADate);
         },
     .apply =
         [](Item& i, const json& v) {
             i.due_at = v.is_null() ? std::nullopt : std::optional(v.get<std::string>());
         },
     .same = [](const Item& a, const Item& b) { return a.due_at == b.due_at; },
     .action = "due"},
    {.key = "flagged",
     .group = kFlag,
     .at_create = false,
     .parse =
         [](const json& v, const Env&) {
             return v.is_boolean() ? accepted(v) : refused("Flagged is true or false.");
         },
     .apply = [](Item& i, const json& v) { i.flagged = v.get<bool>(); },
     .same = [](const Item& a, const Item& b) { return a.flagged == b.flagged; },
     .action = "flag"},
    {.key = "percentComplete",
     .group = kState,
     .at_create = false,
     .parse =
         [](const json& v, const Env&) {
             // Null is accepted and clears the percentage. Fractions such as 12.5 pass, and both 0
             // and 100 are included.
             if (v.is_null() || (v.is_number() && std::isfinite(v.get<double>()) &&
                                 v.get<double>() >= 0 && v.get<double>() <= 100))
                 return accepted(v);
             return refused("Percent complete is a number from 0 to 100.");
         },
     .apply =
         [](Item& i, const json& v) {
             i.percent = v.is_null() ? std::nullopt : std::optional(v.get<double>());
         },
     .same = [](const Item& a, const Item& b) { return a.percent == b.percent; },
     .action = "percent"},
    {.key = "priority",
     .group = kPriority,
     .at_create = false,
     .parse =
         [](const json& v, const Env& env) {
             // The type test runs first so that get is reached only for integers; 2.0 is refused
             // because JSON holds it as a float.
             if (!v.is_number_integer() || v.get<long long>() < priority_floor(env) ||
                 v.get<long long>() > priority_ceiling(env))
                 return refused("Priority is a whole number from " +
                                std::to_string(priority_floor(env)) + " to " +
                                std::to_string(priority_ceiling(env)) + ".");
             return accepted(v);
         },
     .apply = [](Item& i, const json& v) { i.priority = v.get<int>(); },
     .same = [](const Item& a, const Item& b) { return a.priority == b.priority; },
     .action = "priority"},
    {.key = "status",
     .group = kState,
     .at_create = false,
     .parse =
         [](const json& v, const Env&) {
             if (!v.is_string() || !known_status(v.get<std::string>()))
                 return refused("That is not a status.");
             return accepted(v);
         },
     .apply = [](Item& i, const json& v) { i.status = v.get<std::string>(); },
     .same = [](const Item& a, const Item& b) { return a.status == b.status; },
     .action = "status",
     .detail = [](const Item& before, const Item& after) -> json {
         // The only row with a detail: a status change records both the old and the new value.
         return {{"from", before.status}, {"to", after.status}};
     }},
    {.key = "statusReason",
     .group = kState,
     .at_create = false,
     .parse = [](const json& v, const Env&) { return text(v, kReasonText); },
     .apply = [](Item& i, const json& v) { i.status_reason = v.get<std::string>(); },
     .same = [](const Item& a, const Item& b) { return a.status_reason == b.status_reason; },
     .action = "reason"},
    {.key = kTitleField,
     .group = kTitle,
     .at_create = true,
     .parse = [](const json& v, const Env&) { return text(v, kTitleText); },
     .apply = [](Item& i, const json& v) { i.title = v.get<std::string>(); },
     .same = [](const Item& a, const Item& b) { return a.title == b.title; },
     .action = "title"},
    {.key = "iconId",
     .group = kIcon,
     .at_create = true,
     .parse =
         [](const json& v, const Env&) {
             if (v.is_null()) return accepted(nullptr);
             const auto id = json_id(v);
             // Ids may arrive as text, but the accepted value is a number: "42" becomes 42, which
             // apply and unavailable read with get<Id>.
             return id ? accepted(*id) : refused(kNoImage);
         },
     .apply =
         [](Item& i, const json& v) {
             // Null clears only the uploaded image and leaves a built-in name alone. A real id
             // also clears the name, so an item does not hold both. If a body sends both, the
             // iconName row runs later and its non-null name wins.
             if (v.is_null()) {
                 i.icon_id.reset();
             } else {
                 i.icon_id = v.get<Id>();
                 i.icon_name.clear();
             }
         },
     .same = same_icon,
     .action = "icon",
     .unavailable = [](const json& v, Repo& repo, const Caller& caller) -> const char* {
         // Clearing the icon needs no lookup. A missing image and one the caller may not see get
         // the same sentence.
         if (v.is_null()) return nullptr;
         const Id id = v.get<Id>();
         return repo.icon(id) && repo.icon_visible(id, caller.account.id) ? nullptr : kNoImage;
     }},
    {.key = "iconName",
     .group = kIcon,
     .at_create = true,
     .parse =
         [](const json& v, const Env&) {
             // An empty string means the same as null here: no built-in icon.
             if (v.is_null() || (v.is_string() && v.get<std::string>().empty()))
                 return accepted(nullptr);
             if (v.is_string() && builtin_icon(v.get<std::string>())) return accepted(v);
             return refused("That is not one of the built-in icons.");
         },
     .apply =
         [](Item& i, const json& v) {
             if (v.is_null()) {
                 i.icon_name.clear();
             } else {
                 i.icon_name = v.get<std::string>();
                 i.icon_id.reset();
             }
         },
     .same = same_icon,
     .action = "icon"},
}};

// The pointer leads into the constant table, so SentField can keep it without owning it.
const ItemField* find_field(const std::string& key) {
    for (const auto& row : kFields)
        if (key == row.key) return &row;
    return nullptr;
}
} // namespace

SentFields read_fields(const json& body, FieldUse use, const Env& env, Fields& f) {
    // Unknown keys are refused only for a patch, all under "changes". On create they are ignored
    // here, as are known fields whose row is not marked `at_create`.
    if (use == FieldUse::patch)
        for (const auto& [key, value] : body.items())
            if (!find_field(key)) f.add("changes", "Unknown field \u201c" + key + "\u201d.");
    SentFields sent;
    for (const auto& row : kFields) {
        if (!body.contains(row.key) || (use == FieldUse::create && !row.at_create)) continue;
        // A refused value is noted and left out of the result, and the loop goes on, so one pass
        // reports every bad field.
        auto parsed = row.parse(body[row.key], env);
        if (parsed.value)
            sent.push_back({&row, std::move(*parsed.value)});
        else
            f.add(row.key, parsed.refusal);
    }
    return sent;
}

const json* sent_value(const SentFields& sent, const char* key) {
    // Null comes back both for a field that was not sent and for one that was refused. A field
    // sent as JSON null gives a pointer to that null value. The pointer lasts only as long as
    // `sent` is left unchanged.
    for (const auto& s : sent)
        if (std::string_view(s.field->key) == key) return &s.value;
    return nullptr;
}

void apply_fields(const SentFields& sent, Item& item, Repo& repo, const Caller& caller, Fields& f) {
    for (const auto& [field, value] : sent) {
        // A refused value does not stop the others from being set, so the item may be partly
        // changed when `f` holds errors.
        const char* why = field->unavailable ? field->unavailable(value, repo, caller) : nullptr;
        if (why)
            f.add(field->key, why);
        else
            field->apply(item, value);
    }
}

FieldChanges field_changes(const Item& before, const Item& after) {
    FieldChanges out;
    for (const auto& row : kFields) {
        if (row.same(before, after)) continue;
        // Groups are listed once, in table order. If status and percentComplete both change,
        // kState appears once, but each leaves its own record.
        if (std::find(out.groups.begin(), out.groups.end(), row.group) == out.groups.end())
            out.groups.push_back(row.group);
        const auto recorded = [&](const auto& e) { return e.first == row.action; };
        // Swapping a built-in icon for an uploaded one differs in both icon rows, yet leaves one
        // "icon" record. A row without a detail function records JSON null.
        if (std::none_of(out.events.begin(), out.events.end(), recorded))
            out.events.emplace_back(row.action, row.detail ? row.detail(before, after) : json());
    }
    return out;
}

} // namespace track
