#pragma once
// The storage interface the services use. Each implementation keeps one file per concept group
// below (storage/sqlite/accounts.cpp, ...). Every call of a Repo runs inside the transaction it
// was given.

#include "storage/records.hpp"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace track {

// The database failed or could not be reached; the request may be tried again.
struct StorageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Repo {
public:
    virtual ~Repo() = default;

    // Accounts, sessions, device tokens, sign-in codes.
    virtual Id insert_account(const Account& a) = 0;
    virtual std::optional<Account> account(Id id) = 0;
    virtual std::optional<Account> account_by_name(const std::string& name) = 0;
    virtual void update_account(const Account& a) = 0;
    virtual void insert_session(const Session& s) = 0;
    virtual std::optional<Session> session(const std::string& token_hash) = 0;
    virtual void delete_session(const std::string& token_hash) = 0;
    // Sessions, sign-in codes and throttles whose time is over.
    virtual void delete_expired(const std::string& now) = 0;
    virtual void insert_token(const std::string& token_hash, const DeviceToken& t) = 0;
    virtual std::optional<DeviceToken> token(const std::string& token_hash) = 0;
    virtual void touch_token(Id id, const std::string& at) = 0;
    virtual std::vector<DeviceToken> tokens_of(Id account_id) = 0;
    virtual bool delete_token(Id account_id, Id token_id) = 0;
    virtual void insert_code(const AuthCode& c) = 0;
    virtual std::optional<AuthCode> code(const std::string& code_hash) = 0;
    virtual void mark_code_used(const std::string& code_hash) = 0;
    // Ends every sign-in of the account: browser sessions, device tokens, unused sign-in codes.
    virtual void end_sign_ins(Id account_id) = 0;
    virtual std::optional<Throttle> throttle(const std::string& key) = 0;
    virtual void put_throttle(const Throttle& t) = 0;
    virtual void delete_throttle(const std::string& key) = 0;

    // Boards and members.
    virtual Id insert_board(const Board& b) = 0;
    virtual std::optional<Board> board(Id id) = 0;
    virtual void update_board(const Board& b) = 0; // also moves its seq
    virtual void touch_board(Id id, const std::string& at) = 0;
    virtual std::vector<BoardView> boards_of(Id account_id) = 0;
    virtual std::optional<BoardView> board_of(Id account_id, Id board_id) = 0;
    virtual std::optional<Board> system_board(Id owner_id) = 0;
    virtual std::vector<Board> all_active_boards() = 0;
    // Both move the board's seq, so the member's board list changes.
    virtual void set_member(Id board_id, Id account_id, const std::string& role) = 0;
    // The person stays listed as a former member (their work and activity remain).
    virtual void remove_member(Id board_id, Id account_id) = 0;
    virtual std::vector<Member> members(Id board_id) = 0;
    virtual void bump_boards_moderated_by(Id account_id) = 0;

    // Categories.
    virtual Id insert_category(const Category& c) = 0;
    virtual std::optional<Category> category(Id id) = 0;
    virtual std::vector<Category> categories_of_account(Id account_id) = 0;
    virtual std::vector<Category> categories_of_board(Id board_id) = 0;
    virtual void update_category(const Category& c) = 0;
    virtual void delete_category(Id id) = 0;

    // Items.
    virtual Id insert_item(const Item& i) = 0;
    virtual std::optional<Item> item(Id id) = 0;
    virtual std::vector<Item> items_of_board(Id board_id) = 0;
    // The item and everything beneath it on its board, ordered by id: all a roll-up of the item
    // depends on. Nothing when the item is not on the board.
    virtual std::vector<Item> item_tree(Id board_id, Id root_id) = 0;
    virtual void update_item(const Item& i) = 0;
    virtual void delete_item(Id id) = 0;
    // ElvoList to-dos (linked to items).
    virtual Id insert_todo(const Todo& t) = 0;
    virtual std::optional<Todo> todo(Id id) = 0;
    virtual std::vector<Todo> todos_of(Id account_id) = 0;
    virtual void set_todo_completed(Id id, bool completed) = 0;

    // Icons.
    virtual int icons_in_use(Id owner_id) = 0;
    // Whether a task the account made, on a board it is still a member of, shows the icon.
    virtual bool icon_in_own_use(Id icon_id, Id account_id) = 0;
    virtual Id insert_icon(const Icon& i) = 0;
    virtual std::optional<Icon> icon(Id id) = 0;
    virtual std::vector<Icon> icons_of(Id owner_id, int limit) = 0; // newest first, no bytes
    // Deletes the icon and takes it off every item that shows it (their boards' lists change).
    virtual void withdraw_icon(Id id) = 0;
    virtual bool icon_visible(Id icon_id, Id account_id) = 0;
    virtual void prune_unused_icons(Id owner_id, int keep) = 0;

    // Reports: activity and daily samples.
    virtual void insert_event(const Event& e) = 0;
    virtual std::vector<Event> item_events(Id item_id) = 0;
    virtual std::vector<Event> board_events(Id board_id, int limit) = 0;
    virtual std::vector<ActivityMark> activity_marks(Id board_id) = 0;
    // Per week (Monday's date) the number of changes to Done on a board since `from`.
    virtual std::vector<std::pair<std::string, int>> completions(Id board_id,
                                                                 const std::string& from) = 0;

    virtual void put_sample(Id board_id, const Sample& s) = 0;
    virtual std::vector<Sample> samples(Id board_id, const std::string& from,
                                        const std::string& to) = 0;

    // A text that changes whenever the database is created anew (part of entity tags).
    virtual std::string instance() = 0;
};

class Storage {
public:
    virtual ~Storage() = default;
    // Runs `fn` in a read transaction (a consistent snapshot).
    virtual void read(const std::function<void(Repo&)>& fn) = 0;
    // Runs `fn` in one write transaction; any exception rolls everything back. `fn` may run more
    // than once, when the database asks for a transaction that collided with another to be run
    // again, so it sets (never accumulates) what it hands out.
    virtual void write(const std::function<void(Repo&)>& fn) = 0;
};

std::unique_ptr<Storage> open_sqlite_storage(const std::string& path);
std::unique_ptr<Storage> open_postgres_storage(const std::string& address);
// A postgresql:// (or postgres://) address names a PostgreSQL database; anything else is the path
// of a SQLite file.
bool is_postgres_address(std::string_view database);
std::unique_ptr<Storage> open_storage(const std::string& database);

} // namespace track
