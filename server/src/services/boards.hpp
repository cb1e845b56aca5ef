#pragma once
// Boards: the caller's list with its entity tag, creation, rename, keep-active, archive, restore,
// and the access checks every other service uses.

#include "services/context.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace track {

inline constexpr const char* kCurrentTitle = "Current";
inline constexpr auto kIdleDaysBeforeArchive = 7;

class Boards {
public:
    explicit Boards(Env& env) : env_(env) {}

    struct Listing {
        std::vector<BoardView> boards;
        std::string etag;
    };
    Listing list(const Caller& caller);
    BoardView create(const Caller& caller, const nlohmann::json& body);
    BoardView update(const Caller& caller, Id board_id, const nlohmann::json& body);
    BoardView archive(const Caller& caller, Id board_id);
    BoardView restore(const Caller& caller, Id board_id);
    // Archives every board idle past its archive time; returns how many it archived.
    int archive_idle();

    // When the server will archive the board on its own, if it will.
    std::optional<std::string> archives_at(const BoardView& view) const;

    // The account's Current board, made when missing.
    static void ensure_current(Repo& repo, const Account& account, const std::string& now);
    // The board as the caller sees it; 404 when the caller is not a member.
    static BoardView member_board(Repo& repo, const Caller& caller, Id board_id);
    static void require_moderator(const BoardView& view);
    static void require_writable(const BoardView& view);

private:
    BoardView reread(Repo& repo, const Caller& caller, Id board_id);
    Env& env_;
};

} // namespace track
