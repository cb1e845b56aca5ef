#include "services/items.hpp"

#include "services/boards.hpp"
#include "services/errors.hpp"
#include "services/ids.hpp"
#include "services/journal.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace track {

namespace {
using nlohmann::json;

constexpr std::size_t kTitleMax = 500;
constexpr std::size_t kDescriptionMax = 100000;
constexpr std::size_t kReasonMax = 1000;
constexpr const char* kNotesNoSubtasks = "Notes cannot have subtasks.";
constexpr const char* kUnlinkFirst = "Unlink the ElvoList item to add subtasks.";
constexpr const char* kReopenFirst = "Reopen this task to add a subtask.";

struct Fields {
    std::map<std::string, std::vector<std::string>> errors;
    void add(const std::string& field, const std::string& sentence) {
        errors[field].push_back(sentence);
    }
    void raise() const {
        if (errors.empty()) return;
        json body = json::object();
        for (const auto& [k, v] : errors)
            body[k] = v;
        throw ApiError(400, body);
    }
};

// A title is one trimmed line; notes and reasons keep their tabs and line breaks as typed.
enum class Lines { one, many };

std::optional<std::string> text_field(const json& v, std::size_t max, Lines lines, Fields& f,
                                      const std::string& name, const std::string& what) {
    if (!v.is_string()) {
        f.add(name, what + " must be text.");
        return std::nullopt;
    }
    std::string s = lines == Lines::one ? trim(v.get<std::string>()) : v.get<std::string>();
    if (code_points(s) > max) {
        f.add(name, what + " can be at most " + std::to_string(max) + " characters.");
        return std::nullopt;
    }
    if (has_control_chars(s, lines == Lines::many)) {
        f.add(name, what + (lines == Lines::one ? kNoControls : kOnlyTabsAndBreaks));
        return std::nullopt;
    }
    return s;
}

// Everything beneath an item, breadth first, the item itself first.
std::vector<Id> subtree(const std::vector<Item>& items, Id root) {
    std::vector<Id> ids{root};
    for (std::size_t k = 0; k < ids.size(); ++k)
        for (const auto& i : items)
            if (i.parent_id == ids[k] && std::find(ids.begin(), ids.end(), i.id) == ids.end())
                ids.push_back(i.id);
    return ids;
}

const Item* find(const std::vector<Item>& items, Id id) {
    for (const auto& i : items)
        if (i.id == id) return &i;
    return nullptr;
}

// Why `parent` cannot take a child in `category_id`, or empty.
std::string parent_refusal(const Item& parent, Id category_id) {
    if (parent.kind != "task") return kNotesNoSubtasks;
    if (parent.todo_id) return kUnlinkFirst;
    if (finished_status(parent.status)) return kReopenFirst;
    if (parent.category_id != category_id) return "A subtask must be in its parent's category.";
    return {};
}

void require_manager(const BoardView& view, const Item& item, const Caller& caller) {
    if (view.role == "moderator") return;
    if (item.creator && item.creator->account_id == caller.account.id) return;
    forbidden();
}

std::pair<Item, BoardView> member_item(Repo& repo, const Caller& caller, Id item_id) {
    auto item = repo.item(item_id);
    if (!item) not_found();
    auto view = repo.board_of(caller.account.id, item->board_id);
    if (!view) not_found(); // other people's records are never visible
    return {*item, *view};
}

std::optional<double> progress_of(Repo& repo, const Item& item) {
    return effective_progress(repo.items_of_board(item.board_id)).at(item.id);
}

bool builtin_icon(const std::string& name) {
    return std::find(kBuiltinIcons.begin(), kBuiltinIcons.end(), name) != kBuiltinIcons.end();
}

// Reads `iconId` / `iconName` from a body into the item; true when either was present.
bool read_icon(Repo& repo, const Caller& caller, const json& body, Item& item, Fields& f) {
    bool touched = false;
    if (body.contains("iconId")) {
        touched = true;
        const auto& v = body["iconId"];
        if (v.is_null()) {
            item.icon_id.reset();
        } else if (const auto id = json_id(v);
                   id && repo.icon(*id) && repo.icon_visible(*id, caller.account.id)) {
            item.icon_id = id;
            item.icon_name.clear();
        } else {
            f.add("iconId", "That image is not available.");
        }
    }
    if (body.contains("iconName")) {
        touched = true;
        const auto& v = body["iconName"];
        if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) {
            item.icon_name.clear();
        } else if (v.is_string() && builtin_icon(v.get<std::string>())) {
            item.icon_name = v.get<std::string>();
            item.icon_id.reset();
        } else {
            f.add("iconName", "That is not one of the built-in icons.");
        }
    }
    return touched;
}

std::string list_tag(Repo& repo, Id board_id, std::int64_t seq) {
    return "\"i" + repo.instance() + "-" + id_text(board_id) + "-" + std::to_string(seq) + "\"";
}

// A board's item list as a read would give it (ordered by id), with its entity tag.
struct ListState {
    std::vector<Item> items;
    ProgressMap progress;
    std::string tag;
};

ListState list_state(std::vector<Item> items, std::string tag) {
    ListState state{std::move(items), {}, std::move(tag)};
    state.progress = effective_progress(state.items);
    return state;
}

// The list after a write that changed one record of it (or added it), from the list before the
// write: only that record is read again, not the whole list.
ListState list_after(Repo& repo, const ListState& before, const Item& written) {
    std::vector<Item> items = before.items;
    const auto at = std::lower_bound(items.begin(), items.end(), written.id,
                                     [](const Item& i, Id id) { return i.id < id; });
    if (at != items.end() && at->id == written.id)
        *at = written;
    else
        items.insert(at, written);
    return list_state(std::move(items),
                      list_tag(repo, written.board_id, repo.board(written.board_id)->seq));
}

// The records of `after` that are new or differ from `before` (progress included), and the ids
// that left.
Items::ListChange list_change(Id board_id, const ListState& before, const ListState& after) {
    Items::ListChange change{board_id, before.tag, after.tag, {}, {}};
    std::unordered_map<Id, const Item*> old;
    for (const auto& i : before.items)
        old.emplace(i.id, &i);
    for (const auto& i : after.items) {
        const auto found = old.find(i.id);
        const auto progress = after.progress.at(i.id);
        if (found == old.end() || !(*found->second == i) || before.progress.at(i.id) != progress)
            change.items.emplace_back(i, progress);
        if (found != old.end()) old.erase(found);
    }
    for (const auto& i : before.items)
        if (old.count(i.id)) change.removed.push_back(i.id);
    return change;
}

int priority_floor(const Env& env) {
    return env.older() ? 1 : 0;
}
int priority_ceiling(const Env& env) {
    return env.older() ? 3 : 4;
}
} // namespace

std::string Items::etag(const Caller& caller, Id board_id) {
    std::string tag;
    env_.storage.read([&](Repo& repo) {
        const auto view = Boards::member_board(repo, caller, board_id);
        tag = list_tag(repo, board_id, view.board.seq);
    });
    return tag;
}

Items::Listing Items::list(const Caller& caller, Id board_id) {
    Listing out;
    env_.storage.read([&](Repo& repo) {
        const auto view = Boards::member_board(repo, caller, board_id);
        out.items = repo.items_of_board(board_id);
        out.etag = list_tag(repo, board_id, view.board.seq);
    });
    out.progress = effective_progress(out.items);
    return out;
}

Items::Written Items::create(const Caller& caller, const json& body) {
    Fields f;
    const auto board_id = json_id(body.value("boardId", json()));
    const auto category_id = json_id(body.value("categoryId", json()));
    if (!board_id) f.add("boardId", "Choose a board.");
    if (!category_id) f.add("categoryId", "Choose a category.");
    std::optional<Id> parent_id;
    if (body.contains("parentId") && !body["parentId"].is_null()) {
        parent_id = json_id(body["parentId"]);
        if (!parent_id) f.add("parentId", "Choose a parent task.");
    }
    std::optional<Id> todo_id;
    if (body.contains("elvoListTodoId") && !body["elvoListTodoId"].is_null()) {
        todo_id = json_id(body["elvoListTodoId"]);
        if (!todo_id) f.add("elvoListTodoId", "Choose an ElvoList item.");
    }
    std::string kind = "task";
    if (body.contains("kind")) {
        const auto& k = body["kind"];
        if (!k.is_string() || (k != "task" && k != "note"))
            f.add("kind", "Kind is task or note.");
        else
            kind = k.get<std::string>();
    }
    std::string title;
    if (body.contains("titleMarkdown"))
        title =
            text_field(body["titleMarkdown"], kTitleMax, Lines::one, f, "titleMarkdown", "A title")
                .value_or("");
    if (title.empty() && !todo_id && !f.errors.count("titleMarkdown"))
        f.add("titleMarkdown", "Give the task a title");
    f.raise();

    Written out;
    const bool tagged = !env_.older();
    env_.storage.write([&](Repo& repo) {
        const auto view = Boards::member_board(repo, caller, *board_id);
        Boards::require_writable(view);
        const auto before = tagged ? list_state(repo.items_of_board(*board_id),
                                                list_tag(repo, *board_id, view.board.seq))
                                   : ListState{};
        const auto category = repo.category(*category_id);
        if (!category || category->board_id != *board_id)
            refuse_field("categoryId", "Choose a category of this board.");
        const std::string now = iso(env_.now());
        Item item;
        item.board_id = *board_id;
        item.category_id = *category_id;
        item.kind = kind;
        item.title = title;
        item.created_at = item.updated_at = now;
        item.creator = item.updated_by = caller.actor();
        if (parent_id) {
            const auto parent = repo.item(*parent_id);
            if (!parent || parent->board_id != *board_id)
                refuse_field("parentId", "Choose a parent task on this board.");
            if (const auto why = parent_refusal(*parent, *category_id); !why.empty())
                refuse_field("parentId", why);
            item.parent_id = parent_id;
        }
        if (todo_id) {
            const auto todo = repo.todo(*todo_id);
            if (!todo || todo->account_id != caller.account.id)
                refuse_field("elvoListTodoId", "That ElvoList item is not available.");
            if (todo->item_id)
                refuse_field("elvoListTodoId", "That ElvoList item is already linked.");
            if (kind != "task") refuse_field("kind", "Only a task can be linked to ElvoList.");
            item.todo_id = todo_id;
            if (item.title.empty()) item.title = todo->title;
            if (todo->completed) item.status = "done";
        }
        Fields icon_errors;
        if (read_icon(repo, caller, body, item, icon_errors) && parent_id &&
            (item.icon_id || !item.icon_name.empty()))
            icon_errors.add("iconId", "Subtasks do not have an icon.");
        icon_errors.raise();
        item.id = repo.insert_item(item);
        record(repo, item, "created", caller.actor(), now);
        out.item = *repo.item(item.id);
        if (tagged) {
            const auto after = list_after(repo, before, out.item);
            out.progress = after.progress.at(item.id);
            out.lists = {list_change(*board_id, before, after)};
        } else {
            out.progress = progress_of(repo, out.item);
        }
    });
    return out;
}

Items::Written Items::patch(const Caller& caller, Id item_id, const json& body) {
    if (!body.contains("changes") || !body["changes"].is_object())
        refuse_field("changes", "Send the changed fields as an object.");
    const json& changes = body["changes"];
    const json expected = body.value("expectedVersions", json::object());
    if (!expected.is_object())
        refuse_field("expectedVersions", "Send the versions the edit began from.");

    Written out;
    const bool tagged = !env_.older();
    env_.storage.write([&](Repo& repo) {
        auto [item, view] = member_item(repo, caller, item_id);
        Boards::require_writable(view);
        const Item before = item;
        const auto listed = tagged ? list_state(repo.items_of_board(item.board_id),
                                                list_tag(repo, item.board_id, view.board.seq))
                                   : ListState{};
        Fields f;
        std::vector<int> groups; // groups this patch changes
        std::vector<std::pair<std::string, json>> events;
        const auto changed = [&](int group, const char* action, json detail = nullptr) {
            if (std::find(groups.begin(), groups.end(), group) == groups.end())
                groups.push_back(group);
            events.emplace_back(action, std::move(detail));
        };

        for (const auto& [key, v] : changes.items()) {
            if (key == "titleMarkdown") {
                auto t = text_field(v, kTitleMax, Lines::one, f, key, "A title");
                if (t && t->empty())
                    f.add(key, "Give the task a title");
                else if (t && *t != item.title)
                    item.title = *t, changed(kTitle, "title");
            } else if (key == "descriptionMarkdown") {
                auto t = text_field(v, kDescriptionMax, Lines::many, f, key, "Notes");
                if (t && *t != item.description)
                    item.description = *t, changed(kDescription, "description");
            } else if (key == "status") {
                if (!v.is_string() || !known_status(v.get<std::string>()))
                    f.add(key, "That is not a status.");
                else if (v != item.status) {
                    item.status = v.get<std::string>();
                    changed(kState, "status", {{"from", before.status}, {"to", item.status}});
                }
            } else if (key == "statusReason") {
                auto t = text_field(v, kReasonMax, Lines::many, f, key, "A reason");
                if (t && *t != item.status_reason)
                    item.status_reason = *t, changed(kState, "reason");
            } else if (key == "percentComplete") {
                std::optional<double> p;
                if (v.is_number() && std::isfinite(v.get<double>()) && v.get<double>() >= 0 &&
                    v.get<double>() <= 100)
                    p = v.get<double>();
                else if (!v.is_null())
                    f.add(key, "Percent complete is a number from 0 to 100.");
                if ((v.is_null() || p) && p != item.percent)
                    item.percent = p, changed(kState, "percent");
            } else if (key == "priority") {
                if (!v.is_number_integer() || v.get<long long>() < priority_floor(env_) ||
                    v.get<long long>() > priority_ceiling(env_))
                    f.add(key, "Priority is a whole number from " +
                                   std::to_string(priority_floor(env_)) + " to " +
                                   std::to_string(priority_ceiling(env_)) + ".");
                else if (v.get<int>() != item.priority)
                    item.priority = v.get<int>(), changed(kPriority, "priority");
            } else if (key == "dueAt") {
                std::optional<std::string> due;
                if (v.is_string()) {
                    if (const auto t = parse_iso(v.get<std::string>()))
                        due = iso(*t);
                    else
                        f.add(key, "The due date is not a date and time.");
                } else if (!v.is_null()) {
                    f.add(key, "The due date is not a date and time.");
                }
                if ((v.is_null() || due) && due != item.due_at)
                    item.due_at = due, changed(kDueDate, "due");
            } else if (key == "flagged") {
                if (!v.is_boolean())
                    f.add(key, "Flagged is true or false.");
                else if (v.get<bool>() != item.flagged)
                    item.flagged = v.get<bool>(), changed(kFlag, "flag");
            } else if (key == "iconId" || key == "iconName") {
                // Both icon fields are read together below.
            } else {
                f.add("changes", "Unknown field \u201c" + key + "\u201d.");
            }
        }
        json icon_body = json::object();
        for (const char* k : {"iconId", "iconName"})
            if (changes.contains(k)) icon_body[k] = changes[k];
        read_icon(repo, caller, icon_body, item, f);
        if (item.icon_id != before.icon_id || item.icon_name != before.icon_name)
            changed(kIcon, "icon");
        f.raise();

        // Stale groups: every group the patch changes, and the lifecycle, whose version moved.
        json stale = json::array();
        for (int g = 0; g < kGroups; ++g) {
            const char* name = kGroupNames[static_cast<std::size_t>(g)];
            const bool touched = std::find(groups.begin(), groups.end(), g) != groups.end();
            if (!touched && g != kLifecycle) continue;
            const std::string now_v = std::to_string(item.versions[static_cast<std::size_t>(g)]);
            if (!expected.contains(name)) {
                if (touched) stale.push_back(name);
                continue;
            }
            const json& e = expected[name];
            const std::string sent = e.is_string() ? e.get<std::string>() : e.dump();
            if (sent != now_v) stale.push_back(name);
        }
        if (!stale.empty())
            refuse(409, "fieldConflict", "This task changed elsewhere.",
                   {{"conflictingGroups", stale}});

        if (!groups.empty()) {
            const std::string now = iso(env_.now());
            for (int g : groups)
                ++item.versions[static_cast<std::size_t>(g)];
            ++item.revision;
            item.updated_at = now;
            item.updated_by = caller.actor();
            repo.update_item(item);
            for (const auto& [action, detail] : events)
                record(repo, item, action, caller.actor(), now, detail);
            // A linked to-do completes with its task; reopening one never reopens the other.
            if (item.todo_id && item.status == "done" && before.status != "done")
                repo.set_todo_completed(*item.todo_id, true);
        }
        out.item = *repo.item(item.id);
        if (tagged) {
            const auto after = list_after(repo, listed, out.item);
            out.progress = after.progress.at(item.id);
            out.lists = {list_change(item.board_id, listed, after)};
        } else {
            out.progress = progress_of(repo, out.item);
        }
    });
    return out;
}

Items::Written Items::move(const Caller& caller, Id item_id, const json& body) {
    const auto board_id = json_id(body.value("boardId", json()));
    const auto category_id = json_id(body.value("categoryId", json()));
    Fields f;
    if (!board_id) f.add("boardId", "Choose a board.");
    if (!category_id) f.add("categoryId", "Choose a category.");
    f.raise();
    Written out;
    const bool tagged = !env_.older();
    env_.storage.write([&](Repo& repo) {
        auto [item, source] = member_item(repo, caller, item_id);
        Boards::require_writable(source);
        require_manager(source, item, caller);
        const auto items = repo.items_of_board(item.board_id);
        const auto listed =
            tagged ? list_state(items, list_tag(repo, source.board.id, source.board.seq))
                   : ListState{};
        const auto target = Boards::member_board(repo, caller, *board_id);
        Boards::require_writable(target);
        const auto category = repo.category(*category_id);
        if (!category || category->board_id != *board_id)
            refuse_field("categoryId", "Choose a category of that board.");
        const std::string now = iso(env_.now());
        // The whole subtree goes along; the moved item becomes a top-level task there.
        for (Id id : subtree(items, item_id)) {
            Item i = *find(items, id);
            i.board_id = *board_id;
            i.category_id = *category_id;
            if (id == item_id) {
                i.parent_id.reset();
                i.updated_at = now;
                i.updated_by = caller.actor();
            }
            ++i.versions[kLifecycle];
            ++i.revision;
            repo.update_item(i);
        }
        Item moved = *repo.item(item_id);
        record(repo, moved, "moved", caller.actor(), now,
               {{"fromBoardId", id_text(source.board.id)}, {"toBoardId", id_text(*board_id)}});
        repo.touch_board(source.board.id, now);
        out.item = moved;
        // The source list only: records moved to another board take their place there by id,
        // which a client holding that list cannot know.
        if (tagged) {
            const auto after =
                list_state(repo.items_of_board(source.board.id),
                           list_tag(repo, source.board.id, repo.board(source.board.id)->seq));
            out.lists = {list_change(source.board.id, listed, after)};
            if (*board_id == source.board.id) out.progress = after.progress.at(item_id);
        }
    });
    return out;
}

void Items::remove(const Caller& caller, Id item_id) {
    env_.storage.write([&](Repo& repo) {
        auto [item, view] = member_item(repo, caller, item_id);
        Boards::require_writable(view);
        require_manager(view, item, caller);
        auto ids = subtree(repo.items_of_board(item.board_id), item_id);
        // Children go before their parents.
        for (auto it = ids.rbegin(); it != ids.rend(); ++it)
            repo.delete_item(*it);
        record(repo, item, "deleted", caller.actor(), iso(env_.now()));
    });
}

void Items::link(const Caller& caller, Id item_id, const json& body) {
    const auto todo_id = json_id(body.value("todoId", json()));
    if (!todo_id) refuse_field("todoId", "Choose an ElvoList item.");
    env_.storage.write([&](Repo& repo) {
        auto [item, view] = member_item(repo, caller, item_id);
        Boards::require_writable(view);
        if (item.kind != "task") refuse_field("todoId", "Only a task can be linked to ElvoList.");
        if (item.todo_id)
            refuse_field("todoId", "This task is already linked to an ElvoList item.");
        for (const auto& i : repo.items_of_board(item.board_id))
            if (i.parent_id == item.id && i.kind == "task")
                refuse_field("todoId",
                             "A task with subtasks cannot be linked to an ElvoList item.");
        const auto todo = repo.todo(*todo_id);
        if (!todo || todo->account_id != caller.account.id)
            refuse_field("todoId", "That ElvoList item is not available.");
        if (todo->item_id) refuse_field("todoId", "That ElvoList item is already linked.");
        const std::string now = iso(env_.now());
        item.todo_id = todo_id;
        ++item.revision;
        ++item.versions[kLifecycle];
        item.updated_at = now;
        item.updated_by = caller.actor();
        repo.update_item(item);
        record(repo, item, "linked", caller.actor(), now);
    });
}

void Items::unlink(const Caller& caller, Id item_id) {
    env_.storage.write([&](Repo& repo) {
        auto [item, view] = member_item(repo, caller, item_id);
        Boards::require_writable(view);
        if (!item.todo_id) return;
        const std::string now = iso(env_.now());
        item.todo_id.reset();
        ++item.revision;
        ++item.versions[kLifecycle];
        item.updated_at = now;
        item.updated_by = caller.actor();
        repo.update_item(item);
        record(repo, item, "unlinked", caller.actor(), now);
    });
}

std::vector<Todo> Items::candidates(const Caller& caller) {
    std::vector<Todo> out;
    env_.storage.read([&](Repo& repo) {
        for (auto& t : repo.todos_of(caller.account.id))
            if (!t.item_id) out.push_back(std::move(t));
    });
    return out;
}

std::vector<Event> Items::activity(const Caller& caller, Id item_id) {
    std::vector<Event> out;
    env_.storage.read([&](Repo& repo) {
        member_item(repo, caller, item_id);
        out = repo.item_events(item_id);
    });
    return out;
}

} // namespace track
