/*
 * Turns service records into the JSON objects the API sends. Each function takes finished data and
 * builds a new value without touching storage, so rights and derived figures such as progress have
 * to be settled by the caller. Optional values mostly go out as an explicit null, while an event
 * leaves its optional keys out. The `older` flag picks the shape that servers of an earlier kind
 * send, for boards and items alone.
 */
#include "routes/wire.hpp"

#include "services/ids.hpp"

namespace track::wire {

namespace {
// Keeps the key in the object with a null value, so a reader can tell "not set" from a field this
// server does not know.
json opt(const std::optional<std::string>& v) {
    return v ? json(*v) : json(nullptr);
}
} // namespace

// An absent actor becomes null as a whole, never an object with empty fields; item and event both
// rely on this.
json actor(const std::optional<Actor>& a) {
    if (!a) return nullptr;
    return {{"account", a->account},
            {"override", a->override_name},
            {"accountId", id_text(a->account_id)}};
}

json board(const BoardView& v, const std::optional<std::string>& archives_at, bool older) {
    const Board& b = v.board;
    json out = {{"boardId", id_text(b.id)},
                {"title", b.title},
                {"description", b.description},
                {"archivedAt", opt(b.archived_at)},
                {"archivedByName", b.archived_by_name},
                {"memberRole", v.role},
                {"createdAt", b.created_at},
                {"updatedAt", b.updated_at}};
    // With `older` set these four keys are missing altogether, not null, and `archives_at` is
    // ignored.
    if (!older) {
        out["archiveSource"] = b.archive_source;
        out["keepActive"] = b.keep_active;
        out["lastChangeAt"] = b.last_change_at;
        out["archivesAt"] = opt(archives_at);
    }
    return out;
}

json category(const Category& c) {
    return {{"categoryId", id_text(c.id)},
            {"boardId", id_text(c.board_id)},
            {"name", c.name},
            {"position", c.position}};
}

json item(const Item& i, const std::optional<double>& progress, bool older) {
    json versions = json::object();
    // The position ties each name to its counter, so kGroupNames and the item's versions must keep
    // the same order.
    for (std::size_t g = 0; g < kGroups; ++g)
        versions[kGroupNames[g]] = i.versions[g];
    json icon = nullptr;
    // An uploaded image wins over a built-in name when both are set; with neither, the icon stays
    // null.
    if (i.icon_id)
        icon = {{"kind", "image"},
                {"iconId", id_text(*i.icon_id)},
                {"url", std::string(kIconPath) + id_text(*i.icon_id) + "/"}};
    else if (!i.icon_name.empty())
        icon = {{"kind", "builtin"}, {"name", i.icon_name}};
    json out = {{"itemId", id_text(i.id)},
                {"kind", i.kind},
                {"categoryId", id_text(i.category_id)},
                {"parentId", i.parent_id ? json(id_text(*i.parent_id)) : json(nullptr)},
                {"titleMarkdown", i.title},
                {"descriptionMarkdown", i.description},
                {"status", i.status},
                {"statusReason", i.status_reason},
                {"percentComplete", i.percent ? json(*i.percent) : json(nullptr)},
                {"effectiveProgressPercent", progress ? json(*progress) : json(nullptr)},
                {"priority", i.priority},
                {"dueAt", opt(i.due_at)},
                {"flagged", i.flagged},
                {"icon", icon},
                {"elvoListLinked", i.todo_id.has_value()},
                {"fieldVersions", versions},
                {"entityRevision", i.revision},
                {"createdAt", i.created_at},
                {"updatedAt", i.updated_at},
                {"updatedBy", actor(i.updated_by)}};
    // Older servers name the creator only, as text.
    if (older)
        out["createdBy"] = i.creator ? i.creator->account : "";
    else
        out["creator"] = actor(i.creator);
    return out;
}

json event(const Event& e, bool with_title) {
    json out = {{"at", e.at}, {"action", e.action}, {"actor", actor(e.actor)}};
    // The detail is stored as JSON text and parsed here so that it nests: stored text {"a":1} goes
    // out as an object, not as a quoted string.
    if (!e.detail.empty()) out["detail"] = json::parse(e.detail, nullptr, false);
    // The source stands in for a missing actor only; when an actor is known it is left out.
    if (!e.actor && !e.source.empty()) out["source"] = e.source;
    if (e.item_id) out["itemId"] = id_text(*e.item_id);
    if (with_title) out["itemTitle"] = e.item_title;
    return out;
}

json person(const Person& p) {
    json overrides = json::array();
    for (const auto& [name, at] : p.overrides)
        overrides.push_back({{"name", name}, {"lastActivityAt", at}});
    return {{"accountId", id_text(p.member.account_id)},
            {"account", p.member.account},
            {"role", p.member.role},
            {"member", p.member.member},
            {"lastActivityAt", opt(p.last_activity_at)},
            {"overrides", overrides}};
}

json report(const Report& r) {
    // Both start as arrays because a default json value is null: a report without samples must
    // still send [].
    json samples = json::array(), completions = json::array();
    // A day without a progress figure sends null, which keeps it distinct from a real 0 percent.
    for (const auto& s : r.samples)
        samples.push_back({{"date", s.date},
                           {"progressPercent", s.progress ? json(*s.progress) : json(nullptr)},
                           {"total", s.total},
                           {"done", s.done}});
    for (const auto& [week, count] : r.completions)
        completions.push_back({{"weekStart", week}, {"count", count}});
    return {{"from", r.from}, {"to", r.to}, {"samples", samples}, {"completions", completions}};
}

// Builds the address just as item does for an uploaded image, closing slash included: id text 7
// gives /api/track/icons/7/.
json icon(const Icon& i) {
    return {{"iconId", id_text(i.id)}, {"url", std::string(kIconPath) + id_text(i.id) + "/"}};
}

json todo(const Todo& t) {
    return {{"todoId", t.id}, {"title", t.title}, {"completed", t.completed}};
}

} // namespace track::wire
