/*
 * Declares the repository that serves Repo calls with SQL on one borrowed connection. PgStorage
 * begins a transaction, makes a PgRepo on that connection and hands it to the caller's function,
 * so the calls made there share one transaction. The item, to-do, event and sample methods build a
 * Stmt on db_, bind their arguments and let the readers in rows.hpp make the records. Errors from
 * a statement should travel up to PgStorage, which rolls back and, for a collision during a write,
 * runs the function again on a new PgRepo.
 */
#pragma once
// The PostgreSQL repository: one file per concept (accounts.cpp, boards.cpp, ...) defines its
// part, beside the SQLite store's files of the same names.

#include "storage/postgres/pg.hpp"
#include "storage/rows.hpp"
#include "storage/storage.hpp"

namespace track::postgres {

using pg::Conn;
using pg::Stmt;

// Must not be kept after the function it was passed to returns: the connection then goes back to
// the pool, where another thread may take it.
class PgRepo final : public Repo {
public:
    explicit PgRepo(Conn& conn) : db_(conn) {}

    // Accounts, sessions, device tokens, sign-in codes.
    Id insert_account(const Account& a) override;
    std::optional<Account> account(Id id) override;
    std::optional<Account> account_by_name(const std::string& name) override;
    void update_account(const Account& a) override;
    void insert_session(const Session& s) override;
    std::optional<Session> session(const std::string& token_hash) override;
    void delete_session(const std::string& token_hash) override;
    void delete_expired(const std::string& now) override;
    void insert_token(const std::string& token_hash, const DeviceToken& t) override;
    std::optional<DeviceToken> token(const std::string& token_hash) override;
    void touch_token(Id id, const std::string& at) override;
    std::vector<DeviceToken> tokens_of(Id account_id) override;
    bool delete_token(Id account_id, Id token_id) override;
    void insert_code(const AuthCode& c) override;
    std::optional<AuthCode> code(const std::string& code_hash) override;
    void mark_code_used(const std::string& code_hash) override;
    void end_sign_ins(Id account_id) override;
    std::optional<Throttle> throttle(const std::string& key) override;
    void put_throttle(const Throttle& t) override;
    void delete_throttle(const std::string& key) override;

    // Boards and members.
    Id insert_board(const Board& b) override;
    std::optional<Board> board(Id id) override;
    void update_board(const Board& b) override;
    void touch_board(Id id, const std::string& at) override;
    std::vector<BoardView> boards_of(Id account_id) override;
    std::optional<BoardView> board_of(Id account_id, Id board_id) override;
    std::optional<Board> system_board(Id owner_id) override;
    std::vector<Board> all_active_boards() override;
    void set_member(Id board_id, Id account_id, const std::string& role) override;
    void remove_member(Id board_id, Id account_id) override;
    std::vector<Member> members(Id board_id) override;
    void bump_boards_moderated_by(Id account_id) override;

    // Categories.
    Id insert_category(const Category& c) override;
    std::optional<Category> category(Id id) override;
    std::vector<Category> categories_of_account(Id account_id) override;
    std::vector<Category> categories_of_board(Id board_id) override;
    void update_category(const Category& c) override;
    void delete_category(Id id) override;

    // Items and the ElvoList to-dos linked to them.
    Id insert_item(const Item& i) override;
    std::optional<Item> item(Id id) override;
    // An unknown board and a board without items both give an empty list.
    std::vector<Item> items_of_board(Id board_id) override;
    // The result includes the root itself.
    std::vector<Item> item_tree(Id board_id, Id root_id) override;
    // Start from an item read in the same transaction, change what is needed and pass all of it
    // back.
    void update_item(const Item& i) override;
    void delete_item(Id id) override;
    Id insert_todo(const Todo& t) override;
    std::optional<Todo> todo(Id id) override;
    // In id order, each with the id of its linked item if there is one.
    std::vector<Todo> todos_of(Id account_id) override;
    void set_todo_completed(Id id, bool completed) override;

    // Icons.
    int icons_in_use(Id owner_id) override;
    bool icon_in_own_use(Id icon_id, Id account_id) override;
    Id insert_icon(const Icon& i) override;
    std::optional<Icon> icon(Id id) override;
    std::vector<Icon> icons_of(Id owner_id, int limit) override;
    void withdraw_icon(Id id) override;
    bool icon_visible(Id icon_id, Id account_id) override;
    void prune_unused_icons(Id owner_id, int keep) override;

    // Activity and daily report samples.
    void insert_event(const Event& e) override;
    // Newest first and without a limit, unlike board_events().
    std::vector<Event> item_events(Id item_id) override;
    // Keeps the newest `limit` events. A limit of 0 gives none, and PostgreSQL refuses a negative
    // one, which surfaces as an Error.
    std::vector<Event> board_events(Id board_id, int limit) override;
    // The same identity can appear twice, once for its events and once for the items it created.
    std::vector<ActivityMark> activity_marks(Id board_id) override;
    // Pairs of a week's Monday and a count, oldest week first.
    std::vector<std::pair<std::string, int>> completions(Id board_id,
                                                         const std::string& from) override;
    // Holds one sample per board and date, so a repeated call replaces the earlier figures.
    void put_sample(Id board_id, const Sample& s) override;
    // Both ends of the range are included.
    std::vector<Sample> samples(Id board_id, const std::string& from,
                                const std::string& to) override;

    // The database itself.
    std::string instance() override;

private:
    // Borrowed, not owned. A libpq connection must not be used by two threads at once, so neither
    // may a repository on it.
    Conn& db_;
};

} // namespace track::postgres
