/*
 * Reads and changes the categories of a board for a caller. Where a request body comes along, its
 * shape is checked before storage is opened. The rest of a change runs inside one storage write:
 * access to the board, the rules that depend on stored rows, the row updates and the touch of the
 * board. Refusals are thrown out of that write, and results leave it through variables captured by
 * reference, so a rerun of the transaction must set them again.
 */
#include "services/categories.hpp"

#include "services/boards.hpp"
#include "services/errors.hpp"
#include "services/fields.hpp"
#include "services/ids.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <set>

namespace track {

namespace {
// Text is trimmed before the empty test, so a missing name, a number and "   " all get the same
// sentence.
constexpr TextRule kCategoryName{.what = "A category name",
                                 .max = 80,
                                 .not_text = "Give the category a name",
                                 .empty = "Give the category a name"};

std::string category_name(const nlohmann::json& body) {
    // A missing name becomes JSON null, which the rule refuses as not text. The body must be a
    // JSON object, since value() throws on other types.
    return require_text(body.value("name", nlohmann::json()), kCategoryName, "name");
}

// One name per board whatever the letter case.
void check_unique(Repo& repo, Id board_id, const std::string& name, Id except) {
    for (const auto& c : repo.categories_of_board(board_id)) {
        // `except` keeps a category from clashing with itself, so "work" can be renamed to "Work".
        // Create passes 0 because its category has no id yet.
        if (c.id != except && fold_case(c.name) == fold_case(name))
            refuse_field("name",
                         "This board already has a category named \u201c" + c.name + "\u201d.");
    }
}

// Callers here drop the view and want only the checks, made on the same `repo` as the change that
// follows.
BoardView writable_board(Repo& repo, const Caller& caller, Id board_id) {
    auto view = Boards::member_board(repo, caller, board_id);
    Boards::require_writable(view);
    return view;
}
} // namespace

std::vector<Category> Categories::list(const Caller& caller) {
    std::vector<Category> out;
    env_.storage.read([&](Repo& repo) { out = repo.categories_of_account(caller.account.id); });
    return out;
}

Category Categories::create(const Caller& caller, const nlohmann::json& body) {
    const auto board_id = json_id(body.value("boardId", nlohmann::json()));
    if (!board_id) refuse_field("boardId", "Choose a board.");
    const std::string name = category_name(body);
    Category c;
    env_.storage.write([&](Repo& repo) {
        writable_board(repo, caller, *board_id);
        check_unique(repo, *board_id, name, 0);
        const auto existing = repo.categories_of_board(*board_id);
        std::int64_t position = 0;
        // One past the largest position, not the count, because remove leaves gaps: positions 0
        // and 2 give 3. An empty board gives 0.
        for (const auto& e : existing)
            position = std::max(position, e.position + 1);
        const std::string now = iso(env_.now());
        c = {0, *board_id, name, position, now};
        c.id = repo.insert_category(c);
        repo.touch_board(*board_id, now);
    });
    return c;
}

Category Categories::rename(const Caller& caller, Id category_id, const nlohmann::json& body) {
    const std::string name = category_name(body);
    Category c;
    env_.storage.write([&](Repo& repo) {
        auto found = repo.category(category_id);
        // A missing category and one on a board not found for this account get the same 404, so
        // the answer does not tell them apart.
        if (!found || !repo.board_of(caller.account.id, found->board_id)) not_found();
        writable_board(repo, caller, found->board_id);
        check_unique(repo, found->board_id, name, found->id);
        c = *found;
        // Leaves only the lambda: the stored category is still returned, but nothing is written
        // and the board is not touched.
        if (c.name == name) return;
        c.name = name;
        repo.update_category(c);
        repo.touch_board(c.board_id, iso(env_.now()));
    });
    return c;
}

void Categories::order(const Caller& caller, Id board_id, const nlohmann::json& body) {
    const auto ids = body.value("categoryIds", nlohmann::json());
    if (!ids.is_array()) refuse_field("categoryIds", "Send every category id of the board once.");
    std::vector<Id> wanted;
    for (const auto& v : ids) {
        const auto id = json_id(v);
        if (!id) refuse_field("categoryIds", "Send every category id of the board once.");
        wanted.push_back(*id);
    }
    env_.storage.write([&](Repo& repo) {
        writable_board(repo, caller, board_id);
        auto current = repo.categories_of_board(board_id);
        std::set<Id> have, got(wanted.begin(), wanted.end());
        for (const auto& c : current)
            have.insert(c.id);
        // Comparing the sets finds missing and foreign ids; comparing sizes finds repeats. For a
        // board of 1 and 2, the list 1, 2, 2 makes an equal set but has three entries.
        if (got != have || got.size() != wanted.size())
            refuse(409, "categoryOrderStale",
                   "The categories of this board changed. Reload and try again.");
        for (auto& c : current) {
            // The index in the sent list becomes the position: for 7, 5 category 7 gets 0 and 5
            // gets 1. The search finds each id because the sets were equal.
            const auto at = std::find(wanted.begin(), wanted.end(), c.id) - wanted.begin();
            if (c.position == at) continue;
            c.position = at;
            repo.update_category(c);
        }
        repo.touch_board(board_id, iso(env_.now()));
    });
}

Categories::Deleted Categories::remove(const Caller& caller, Id category_id,
                                       std::optional<Id> move_to) {
    Deleted out;
    out.category_id = category_id;
    env_.storage.write([&](Repo& repo) {
        out.moved_items = 0; // counted afresh if the transaction runs again
        const auto found = repo.category(category_id);
        if (!found || !repo.board_of(caller.account.id, found->board_id)) not_found();
        writable_board(repo, caller, found->board_id);
        // A wrong target is refused even when the category is empty and nothing would move.
        if (move_to) {
            const auto target = repo.category(*move_to);
            if (!target || target->board_id != found->board_id || target->id == found->id)
                refuse_field("moveTo", "Choose another category of the same board.");
        }
        const std::string now = iso(env_.now());
        int tasks = 0, notes = 0;
        auto items = repo.items_of_board(found->board_id);
        for (const auto& i : items)
            if (i.category_id == category_id) ++(i.kind == "note" ? notes : tasks);
        if ((tasks + notes) > 0 && !move_to)
            refuse(409, "categoryNotEmpty", "This category still holds work. Choose where it goes.",
                   {{"taskCount", tasks}, {"noteCount", notes}});
        for (auto& i : items) {
            if (i.category_id != category_id) continue;
            // `move_to` has a value here: an item in this category makes the count above zero, and
            // that was refused without a target.
            i.category_id = *move_to;
            ++i.versions[kLifecycle];
            ++i.revision;
            repo.update_item(i);
            ++out.moved_items;
        }
        // Comes after the moves, so no item of the board still names the category when its row
        // goes.
        repo.delete_category(category_id);
        repo.touch_board(found->board_id, now);
        out.categories = repo.categories_of_board(found->board_id);
    });
    return out;
}

} // namespace track
