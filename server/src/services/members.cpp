/*
 * Adds and removes board members and changes their roles, for moderators over the API and for the
 * command line by name. Both ways in meet in put and take_off, which hold the shared rules: the
 * board must be active and not a system board, nobody is added twice, and the last moderator can't
 * be taken off. They differ in how the board is found: moderated checks the caller's rights, while
 * find_board looks up an id or title and checks no caller. Checks and change share one storage
 * write.
 */
#include "services/members.hpp"

#include "services/boards.hpp"
#include "services/errors.hpp"
#include "services/ids.hpp"
#include "util/text.hpp"

#include <algorithm>

namespace track {

namespace {
constexpr const char* kChooseRole = "Choose member or moderator.";
constexpr const char* kNoSuchAccount = "No account has that user name.";
constexpr const char* kAlreadyMember = "That person is already on this board.";
constexpr const char* kCurrentIsPersonal = "The Current board belongs to its owner alone.";
constexpr const char* kLastModerator =
    "A board needs a moderator. Make someone else a moderator first.";
constexpr const char* kNoSuchBoard = "No active board has that id or name.";

// A role left out or null means member. change_role therefore tests for the key before calling
// this.
std::string role_of(const nlohmann::json& body) {
    const auto it = body.find("role");
    if (it == body.end() || it->is_null()) return kRoleMember;
    if (!it->is_string()) refuse_field("role", kChooseRole);
    const std::string role = it->get<std::string>();
    if (role != kRoleMember && role != kRoleModerator) refuse_field("role", kChooseRole);
    return role;
}

// For the command line, where the role arrives as plain text and has no default.
void check_role(const std::string& role) {
    if (role != kRoleMember && role != kRoleModerator) refuse_field("role", kChooseRole);
}

// Membership can change on an active board other than someone's Current board.
void require_shareable(const Board& b) {
    // A board that is both archived and a system board is reported as archived.
    if (b.archived_at) refuse(403, "boardArchived", kArchived);
    if (b.system) refuse(400, "systemBoard", kCurrentIsPersonal);
}

std::optional<Member> active_member(Repo& repo, Id board_id, Id account_id) {
    // Rows carry a member flag, and one where it is false counts as not being on the board, so
    // that person can be added again.
    for (auto& m : repo.members(board_id))
        if (m.account_id == account_id && m.member) return m;
    return std::nullopt;
}

// Refuses a change that would leave the board without an active moderator.
void keep_a_moderator(Repo& repo, Id board_id, Id leaving) {
    const auto members = repo.members(board_id);
    // The person leaving is not counted. With moderators 4 and 9, 4 may go because 9 remains; with
    // 4 alone the change is refused.
    const bool another = std::any_of(members.begin(), members.end(), [&](const Member& m) {
        return m.member && m.role == kRoleModerator && m.account_id != leaving;
    });
    if (!another) refuse(400, "lastModerator", kLastModerator);
}

Member put(Repo& repo, const Board& board, const std::string& name, const std::string& role) {
    require_shareable(board);
    const auto account = repo.account_by_name(trim(name));
    if (!account) refuse_field("account", kNoSuchAccount);
    // Adding never changes the role of someone already there; that is left to change_role.
    if (active_member(repo, board.id, account->id)) refuse_field("account", kAlreadyMember);
    repo.set_member(board.id, account->id, role);
    return Member{account->id, account->name, role, true};
}

Member take_off(Repo& repo, const Board& board, Id account_id) {
    require_shareable(board);
    auto member = active_member(repo, board.id, account_id);
    if (!member) not_found();
    // Must come before the removal. Taking off a plain member can't cost the board its moderator,
    // so the check is skipped for them.
    if (member->role == kRoleModerator) keep_a_moderator(repo, board.id, account_id);
    repo.remove_member(board.id, account_id);
    // The returned copy is marked to show the person as no longer on the board.
    member->member = false;
    return *member;
}

Board moderated(Repo& repo, const Caller& caller, Id board_id) {
    const auto view = Boards::member_board(repo, caller, board_id);
    Boards::require_moderator(view);
    return view.board;
}

// A board named on the command line: its id, else its exact name among active shared boards.
Board find_board(Repo& repo, const std::string& text) {
    // Text that reads as an id but matches no board goes on to the title search. A board found by
    // id may be archived or a system board; put and take_off refuse those.
    if (const auto id = parse_id(text)) {
        if (auto b = repo.board(*id)) return *b;
    }
    std::vector<Board> found;
    for (auto& b : repo.all_active_boards())
        if (!b.system && b.title == text) found.push_back(b);
    if (found.empty()) throw std::runtime_error(kNoSuchBoard);
    // Titles can repeat, so instead of picking one this lists the ids to choose from.
    if (found.size() > 1) {
        std::string ids;
        for (const auto& b : found)
            ids += (ids.empty() ? "" : ", ") + id_text(b.id);
        throw std::runtime_error("Several boards are called \"" + text + "\" (ids " + ids +
                                 "). Name the board by its id.");
    }
    return found.front();
}
} // namespace

Member Members::add(const Caller& caller, Id board_id, const nlohmann::json& body) {
    const auto name = body.find("account");
    if (name == body.end() || !name->is_string() || trim(name->get<std::string>()).empty())
        refuse_field("account", "Enter the user name of the person to add.");
    const std::string role = role_of(body);
    Member out;
    env_.storage.write([&](Repo& repo) {
        out = put(repo, moderated(repo, caller, board_id), name->get<std::string>(), role);
    });
    return out;
}

Member Members::change_role(const Caller& caller, Id board_id, Id account_id,
                            const nlohmann::json& body) {
    // role_of reads a missing role as member, which here would turn a moderator into a member
    // unasked.
    if (!body.contains("role")) refuse_field("role", kChooseRole);
    const std::string role = role_of(body);
    Member out;
    env_.storage.write([&](Repo& repo) {
        const Board board = moderated(repo, caller, board_id);
        require_shareable(board);
        auto member = active_member(repo, board_id, account_id);
        if (!member) not_found();
        // Only a step down from moderator can leave the board without one.
        if (member->role == kRoleModerator && role != kRoleModerator)
            keep_a_moderator(repo, board_id, account_id);
        // Giving the role already held succeeds without a write.
        if (member->role != role) repo.set_member(board_id, account_id, role);
        member->role = role;
        out = *member;
    });
    return out;
}

void Members::remove(const Caller& caller, Id board_id, Id account_id) {
    env_.storage.write(
        [&](Repo& repo) { take_off(repo, moderated(repo, caller, board_id), account_id); });
}

Members::Placed Members::add_by_name(const std::string& board, const std::string& name,
                                     const std::string& role) {
    check_role(role);
    Placed out;
    env_.storage.write([&](Repo& repo) {
        // Throws a runtime_error when no single board fits, unlike the refusals used for the other
        // checks.
        out.board = find_board(repo, board);
        out.member = put(repo, out.board, name, role);
    });
    return out;
}

Members::Placed Members::remove_by_name(const std::string& board, const std::string& name) {
    Placed out;
    env_.storage.write([&](Repo& repo) {
        out.board = find_board(repo, board);
        const auto account = repo.account_by_name(trim(name));
        if (!account) refuse_field("account", kNoSuchAccount);
        out.member = take_off(repo, out.board, account->id);
    });
    return out;
}

} // namespace track
