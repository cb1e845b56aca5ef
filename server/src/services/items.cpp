/*
 * Serves a board's items and changes them, telling the client what a change did to the list it
 * already holds. A write does its access checks, its change and its journal event inside one
 * storage write. create, patch and move also take the affected tree first (tree_state), rebuild it
 * from the stored records afterwards (list_after) and compare the two (list_change), so the first
 * step has to come before any record is stored. That comparison is skipped when env_.older()
 * holds. Progress is worked out from the items each time by effective_progress, so a change to one
 * item can alter the figures of those above it.
 */
#include "services/items.hpp"

#include "services/boards.hpp"
#include "services/errors.hpp"
#include "services/fields.hpp"
#include "services/ids.hpp"
#include "services/item_fields.hpp"
#include "services/journal.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace track {

namespace {
using nlohmann::json;

constexpr const char* kNeedsTitle = "Give the task a title";
constexpr const char* kNotesNoSubtasks = "Notes cannot have subtasks.";
constexpr const char* kUnlinkFirst = "Unlink the ElvoList item to add subtasks.";
constexpr const char* kReopenFirst = "Reopen this task to add a subtask.";

// Everything beneath an item, breadth first, the item itself first.
std::vector<Id> subtree(const std::vector<Item>& items, Id root) {
    std::unordered_map<Id, std::vector<Id>> children;
    for (const auto& i : items)
        if (i.parent_id) children[*i.parent_id].push_back(i.id);
    // This vector is both the result and the queue: the loop reads its size again on each pass
    // while children are appended. With 2 and 3 under 1, and 4 under 2, it grows to 1, 2, 3, 4.
    std::vector<Id> ids{root};
    // Keeps the walk finite if parent links form a loop, since an id is queued once only.
    std::unordered_set<Id> seen{root};
    for (std::size_t k = 0; k < ids.size(); ++k)
        for (const Id c : children[ids[k]])
            if (seen.insert(c).second) ids.push_back(c);
    return ids;
}

// Where `id` is, or would go, in items ordered by id.
template <class Items> auto place(Items& items, Id id) {
    // Needs items sorted by id. The result may be the end or a neighbour with a higher id, so a
    // caller that isn't sure the id is there must compare ids before using it.
    return std::lower_bound(items.begin(), items.end(), id,
                            [](const Item& i, Id key) { return i.id < key; });
}

// Why `parent` cannot take a child in `category_id`, or empty.
std::string parent_refusal(const Item& parent, Id category_id) {
    // The first reason found is the one reported. create shows the text against parentId.
    if (parent.kind != "task") return kNotesNoSubtasks;
    if (parent.todo_id) return kUnlinkFirst;
    // Done, cancelled, skipped and abandoned parents refuse; a failed one still takes subtasks,
    // because finished_status leaves it out.
    if (finished_status(parent.status)) return kReopenFirst;
    if (parent.category_id != category_id) return "A subtask must be in its parent's category.";
    return {};
}

// Guards move and remove. A moderator may manage any item on the board, others only what they
// created, so an item without a recorded creator is left to moderators.
void require_manager(const BoardView& view, const Item& item, const Caller& caller) {
    if (view.role == "moderator") return;
    if (item.creator && item.creator->account_id == caller.account.id) return;
    forbidden();
}

// A missing item and a board without a view for this caller get the same answer, so the reply
// doesn't tell them apart. Callers use the pair without further checks.
std::pair<Item, BoardView> member_item(Repo& repo, const Caller& caller, Id item_id) {
    auto item = repo.item(item_id);
    if (!item) not_found();
    auto view = repo.board_of(caller.account.id, item->board_id);
    if (!view) not_found(); // other people's records are never visible
    return {*item, *view};
}

// An item's roll-up depends on what is beneath it alone.
std::optional<double> progress_of(Repo& repo, const Item& item) {
    // at() throws if the tree lacks the item itself, so item_tree has to include its root.
    return effective_progress(repo.item_tree(item.board_id, item.id)).at(item.id);
}

// The topmost item above `item` on its board, or the item itself.
Id root_of(Repo& repo, const Item& item) {
    // Climbs one stored record at a time. From 9 under 5 under 2 it returns 2; if 3 and 5 name
    // each other as parent, starting at 3 it stops at 5.
    Id root = item.id;
    std::unordered_set<Id> seen{root}; // a broken chain that loops ends where it meets itself
    for (auto parent = item.parent_id; parent && seen.insert(*parent).second;) {
        const auto above = repo.item(*parent);
        // A parent that is gone or sits on another board ends the climb, and the last item found
        // on this board counts as the top.
        if (!above || above->board_id != item.board_id) break;
        root = above->id;
        parent = above->parent_id;
    }
    return root;
}

// The item list's entity tag: the board's change counter, and the database it came from.
std::string list_tag(Repo& repo, const Board& board) {
    // The quotes belong to the value, as HTTP entity tags require. Without the instance part, two
    // databases with the same board id and counter would share a tag.
    return "\"i" + repo.instance() + "-" + id_text(board.id) + "-" + std::to_string(board.seq) +
           "\"";
}

// The part of a board's item list a write can change, as a read would give it (ordered by id),
// with the whole list's entity tag.
struct ListState {
    // Must stay ordered by id, because place searches it by halves.
    std::vector<Item> items;
    // Has an entry for each of the items, which the at() calls in list_change rely on.
    ProgressMap progress;
    std::string tag;
};

ListState list_state(std::vector<Item> items, std::string tag) {
    // The items are moved into the state first; progress must then be computed from state.items,
    // as the parameter no longer holds them.
    ListState state{std::move(items), {}, std::move(tag)};
    state.progress = effective_progress(state.items);
    return state;
}

// What a write to the tree that holds `member` can change: that whole tree, from its topmost item
// down. A roll-up depends only on what is beneath an item, so no record outside it moves. Without
// a member (a new top-level task) nothing of the list before matters.
ListState tree_state(Repo& repo, const Board& board, const Item* member) {
    // Starts from the topmost item because a change below can alter the roll-up of every ancestor.
    auto items = member ? repo.item_tree(board.id, root_of(repo, *member)) : std::vector<Item>{};
    return list_state(std::move(items), list_tag(repo, board));
}

// The part after a write, from the part before it and the records the write left, read back:
// each takes its place by id, or leaves the list when it went to another board.
ListState list_after(Repo& repo, const ListState& before, Id board_id,
                     const std::vector<Item>& written) {
    // Works on a copy, since list_change still needs the state from before.
    std::vector<Item> items = before.items;
    for (const Item& w : written) {
        const auto at = place(items, w.id);
        // place also answers for an id that isn't listed. Among 2, 5 and 9, looking up 7 gives the
        // position of 9, so 7 counts as not listed and is inserted there, which keeps the order.
        const bool listed = at != items.end() && at->id == w.id;
        if (w.board_id != board_id) {
            if (listed) items.erase(at);
        } else if (listed) {
            *at = w;
        } else {
            items.insert(at, w);
        }
    }
    // The board is read again because the one in the caller's view was loaded before the write and
    // carries the old counter.
    return list_state(std::move(items), list_tag(repo, *repo.board(board_id)));
}

// The records of `after` that are new or differ from `before` (progress included), and the ids
// that left. Both hold the same part of the list, so this is what changed in the whole list.
Items::ListChange list_change(Id board_id, const ListState& before, const ListState& after) {
    Items::ListChange change{board_id, before.tag, after.tag, {}, {}};
    // Points into before.items. Records also found in the new state are struck out below, so what
    // remains at the end are the ones that left.
    std::unordered_map<Id, const Item*> old;
    for (const auto& i : before.items)
        old.emplace(i.id, &i);
    for (const auto& i : after.items) {
        const auto found = old.find(i.id);
        const auto progress = after.progress.at(i.id);
        // Progress is compared separately because a parent's own record stays the same when a
        // subtask changes. If one of two subtasks goes from 0 to 100 while the other is at 100,
        // the parent goes from 50 to 100 and has to be sent too.
        if (found == old.end() || !(*found->second == i) || before.progress.at(i.id) != progress)
            change.items.emplace_back(i, progress);
        if (found != old.end()) old.erase(found);
    }
    // Walks the old list rather than the map so that the removed ids come out in list order.
    for (const auto& i : before.items)
        if (old.count(i.id)) change.removed.push_back(i.id);
    return change;
}

// A task needs a title; only one made from an ElvoList item may take that item's.
bool untitled(const SentFields& sent) {
    // True only for a title that was sent and is empty; an absent one gives false, which lets a
    // patch leave the title alone. get_ref throws on anything but a string, so the sent title must
    // already be known to be one.
    const auto* title = sent_value(sent, kTitleField);
    return title && title->get_ref<const std::string&>().empty();
}
} // namespace

// Makes the same membership check and uses the same list_tag as list, so both give equal tags for
// an unchanged board.
std::string Items::etag(const Caller& caller, Id board_id) {
    std::string tag;
    env_.storage.read([&](Repo& repo) {
        const auto view = Boards::member_board(repo, caller, board_id);
        tag = list_tag(repo, view.board);
    });
    return tag;
}

Items::Listing Items::list(const Caller& caller, Id board_id) {
    Listing out;
    env_.storage.read([&](Repo& repo) {
        const auto view = Boards::member_board(repo, caller, board_id);
        out.items = repo.items_of_board(board_id);
        // Taken in the same storage read as the items, so that the tag belongs to the list it is
        // sent with.
        out.etag = list_tag(repo, view.board);
    });
    // Needs nothing but the copied items, so it runs after the storage read has ended.
    out.progress = effective_progress(out.items);
    return out;
}

// Problems with the body are collected in f and raised together before storage is opened; what
// depends on stored records is checked inside the write.
Items::Written Items::create(const Caller& caller, const json& body) {
    Fields f;
    // A missing key becomes JSON null, so absent and malformed ids end in the same message.
    const auto board_id = json_id(body.value("boardId", json()));
    const auto category_id = json_id(body.value("categoryId", json()));
    if (!board_id) f.add("boardId", "Choose a board.");
    if (!category_id) f.add("categoryId", "Choose a category.");
    std::optional<Id> parent_id;
    // An explicit null means no parent. contains has to come first, because reading a missing key
    // of a const JSON object with [] is undefined.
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
    const auto sent = read_fields(body, FieldUse::create, env_, f);
    // Skipped when the title may come from a to-do, and when the title already has an error, so
    // that one field doesn't get two messages.
    if (!todo_id && !f.has(kTitleField) && (!sent_value(sent, kTitleField) || untitled(sent)))
        f.add(kTitleField, kNeedsTitle);
    // The ids are dereferenced below without a test, which holds only because this stops a request
    // that lacks them.
    f.raise();

    Written out;
    const bool tagged = !env_.older();
    env_.storage.write([&](Repo& repo) {
        const auto view = Boards::member_board(repo, caller, *board_id);
        Boards::require_writable(view);
        const auto category = repo.category(*category_id);
        if (!category || category->board_id != *board_id)
            refuse_field("categoryId", "Choose a category of this board.");
        // One time serves the item and its event, so the two agree.
        const std::string now = iso(env_.now());
        Item item;
        item.board_id = *board_id;
        item.category_id = *category_id;
        item.kind = kind;
        item.created_at = item.updated_at = now;
        item.creator = item.updated_by = caller.actor();
        // A second collector for problems that show only against stored records. It is raised
        // after the icon check below, so those are reported together.
        Fields unavailable;
        apply_fields(sent, item, repo, caller, unavailable);
        std::optional<Item> parent;
        if (parent_id) {
            parent = repo.item(*parent_id);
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
            // A to-do belongs to one item at most; link makes the same check.
            if (todo->item_id)
                refuse_field("elvoListTodoId", "That ElvoList item is already linked.");
            if (kind != "task") refuse_field("kind", "Only a task can be linked to ElvoList.");
            item.todo_id = todo_id;
            if (item.title.empty()) item.title = todo->title;
            // A completed to-do makes the new task done, whatever status was sent, so the pair
            // starts out in agreement.
            if (todo->completed) item.status = "done";
        }
        if (parent_id && (item.icon_id || !item.icon_name.empty()))
            unavailable.add("iconId", "Subtasks do not have an icon.");
        unavailable.raise();
        // Has to precede insert_item, or the new item would already be in the old state and not
        // show up as new. Without a parent the old state is empty and the change holds just the
        // new item.
        const auto before =
            tagged ? tree_state(repo, view.board, parent ? &*parent : nullptr) : ListState{};
        // The event needs the new id, so the insert comes before record.
        item.id = repo.insert_item(item);
        record(repo, item, "created", caller.actor(), now);
        // Read back so that the answer is what storage holds, including anything set on insert.
        out.item = *repo.item(item.id);
        if (tagged) {
            // Comes after record, which also touches the board, so the new tag is taken when the
            // write has nothing left to change.
            const auto after = list_after(repo, before, *board_id, {out.item});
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
    // Leaving this out is allowed here, but then each group the patch changes counts as stale
    // below.
    const json expected = body.value("expectedVersions", json::object());
    if (!expected.is_object())
        refuse_field("expectedVersions", "Send the versions the edit began from.");

    Written out;
    const bool tagged = !env_.older();
    env_.storage.write([&](Repo& repo) {
        auto [item, view] = member_item(repo, caller, item_id);
        Boards::require_writable(view);
        // The untouched copy shows which fields really changed and whether the task has only now
        // become done.
        const Item before = item;
        const auto listed = tagged ? tree_state(repo, view.board, &item) : ListState{};
        Fields f;
        const auto sent = read_fields(changes, FieldUse::patch, env_, f);
        if (untitled(sent)) f.add(kTitleField, kNeedsTitle);
        apply_fields(sent, item, repo, caller, f);
        // Raised before the version check, so invalid values are reported ahead of a conflict.
        f.raise();
        const auto [groups, events] = field_changes(before, item);

        // Stale groups: every group the patch changes, and the lifecycle, whose version moved.
        json stale = json::array();
        for (int g = 0; g < kGroups; ++g) {
            const char* name = kGroupNames[static_cast<std::size_t>(g)];
            const bool touched = std::find(groups.begin(), groups.end(), g) != groups.end();
            // The lifecycle group is compared even when the patch leaves it alone, but then only
            // if the client sent a version for it.
            if (!touched && g != kLifecycle) continue;
            const std::string now_v = std::to_string(item.versions[static_cast<std::size_t>(g)]);
            if (!expected.contains(name)) {
                if (touched) stale.push_back(name);
                continue;
            }
            const json& e = expected[name];
            // Versions may come as a string or a number: "3" and 3 both become the text 3 and
            // match a stored version 3.
            const std::string sent_v = e.is_string() ? e.get<std::string>() : e.dump();
            if (sent_v != now_v) stale.push_back(name);
        }
        if (!stale.empty())
            refuse(409, "fieldConflict", "This task changed elsewhere.",
                   {{"conflictingGroups", stale}});

        // A patch that changes nothing stores nothing: no new revision, no event, and the answer
        // is the item as it stands.
        if (!groups.empty()) {
            const std::string now = iso(env_.now());
            // Only the changed groups move on, so edits to different groups of one task don't
            // conflict with each other.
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
            const auto after = list_after(repo, listed, item.board_id, {out.item});
            out.progress = after.progress.at(item.id);
            out.lists = {list_change(item.board_id, listed, after)};
        } else {
            out.progress = progress_of(repo, out.item);
        }
    });
    return out;
}

// Both boards must be writable and the caller needs access to both; managing rights are checked
// for the item on its source board.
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
        // Untagged, the moving subtree is all there is to read.
        const auto listed = tagged ? tree_state(repo, source.board, &item)
                                   : ListState{repo.item_tree(item.board_id, item_id), {}, {}};
        const auto target = Boards::member_board(repo, caller, *board_id);
        Boards::require_writable(target);
        const auto category = repo.category(*category_id);
        if (!category || category->board_id != *board_id)
            refuse_field("categoryId", "Choose a category of that board.");
        const std::string now = iso(env_.now());
        // The whole subtree goes along; the moved item becomes a top-level task there.
        for (const Id id : subtree(listed.items, item_id)) {
            // Dereferenced without a test because subtree took these ids from the same list,
            // starting at the item itself.
            Item i = *place(listed.items, id);
            i.board_id = *board_id;
            i.category_id = *category_id;
            // Only the top of the subtree loses its parent. Those below keep their links, and so
            // the shape survives the move.
            if (id == item_id) {
                i.parent_id.reset();
                i.updated_at = now;
                i.updated_by = caller.actor();
            }
            // Moves on for every item in the subtree, so a patch begun before the move with the
            // old lifecycle version is refused as stale.
            ++i.versions[kLifecycle];
            ++i.revision;
            repo.update_item(i);
        }
        Item moved = *repo.item(item_id);
        // Uses the record as stored after the move, so the event goes to the target board and
        // touches that one.
        record(repo, moved, "moved", caller.actor(), now,
               {{"fromBoardId", id_text(source.board.id)}, {"toBoardId", id_text(*board_id)}});
        // record has touched only the target board, so the source needs its own touch.
        repo.touch_board(source.board.id, now);
        out.item = moved;
        // The source list only: records moved to another board take their place there by id,
        // which a client holding that list cannot know.
        if (tagged) {
            // If item 8 and its child 9 go to another board, both come back with that board's id,
            // drop out of this list and end up in removed. Former ancestors get new roll-ups
            // without them.
            const auto after =
                list_after(repo, listed, source.board.id, repo.item_tree(*board_id, item_id));
            out.lists = {list_change(source.board.id, listed, after)};
            // After a move to another board the item isn't in this state and at() would throw, so
            // progress stays empty.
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
        // Breadth first puts parents ahead of their children, so reading it backwards is a valid
        // order for deletion: 1, 2, 3, 4 goes as 4, 3, 2, 1.
        auto ids = subtree(repo.item_tree(item.board_id, item_id), item_id);
        // Children go before their parents.
        for (auto it = ids.rbegin(); it != ids.rend(); ++it)
            repo.delete_item(*it);
        // Works from the copy loaded earlier, as the record is gone. The whole subtree gets one
        // event, under the title of its top item.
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
        // The counterpart of parent_refusal, which gives a linked task no subtasks. Only direct
        // children that are tasks count.
        for (const auto& i : repo.item_tree(item.board_id, item.id))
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
        // Linking counts as a lifecycle change, so a patch that sends the earlier lifecycle
        // version is refused.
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
        // Unlinking an item without a link succeeds and leaves no trace: no revision, no event.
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
        // Keeps the caller's to-dos that have no item, the same condition that create and link
        // insist on.
        for (auto& t : repo.todos_of(caller.account.id))
            if (!t.item_id) out.push_back(std::move(t));
    });
    return out;
}

std::vector<Event> Items::activity(const Caller& caller, Id item_id) {
    std::vector<Event> out;
    env_.storage.read([&](Repo& repo) {
        // Called only for its refusal. It needs the item to exist, so the events of a deleted item
        // can't be read this way.
        member_item(repo, caller, item_id);
        out = repo.item_events(item_id);
    });
    return out;
}

} // namespace track
