/*
 * Builds the SQLite database and brings older ones up to date by running a list of SQL scripts in
 * order. The number of scripts already applied is kept in the database as user_version, which
 * doubles as the index of the next script to run. An empty database starts at 0 and gets them all,
 * while a current one only has its connection settings applied. migrate has to run before queries
 * that rely on the tables. A schema change is made by appending a script and raising the array
 * size.
 */
#include "storage/sqlite/schema.hpp"

#include <array>
#include <string>

namespace track {

namespace {
// Each entry moves the database one version up; entries are never edited once released.
constexpr std::array<const char*, 3> kMigrations = {R"sql(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE accounts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  display_name TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  password_hash TEXT NOT NULL,
  auto_archive INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  csrf TEXT NOT NULL,
  expires_at TEXT NOT NULL);
CREATE TABLE device_tokens (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  token_hash TEXT NOT NULL UNIQUE,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  device TEXT NOT NULL,
  created_at TEXT NOT NULL,
  last_used_at TEXT NOT NULL);
CREATE TABLE auth_codes (
  code_hash TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  challenge TEXT NOT NULL,
  redirect TEXT NOT NULL,
  device TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE boards (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES accounts(id),
  title TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  system INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  archived_at TEXT,
  archive_source TEXT NOT NULL DEFAULT '',
  archived_by_name TEXT NOT NULL DEFAULT '',
  keep_active INTEGER NOT NULL DEFAULT 0,
  last_change_at TEXT NOT NULL,
  seq INTEGER NOT NULL DEFAULT 1);
CREATE UNIQUE INDEX boards_one_system ON boards(owner_id) WHERE system = 1;
CREATE TABLE board_members (
  board_id INTEGER NOT NULL REFERENCES boards(id),
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  role TEXT NOT NULL,
  member INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY (board_id, account_id));
CREATE INDEX board_members_account ON board_members(account_id);
CREATE TABLE categories (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  board_id INTEGER NOT NULL REFERENCES boards(id),
  name TEXT NOT NULL,
  position INTEGER NOT NULL,
  created_at TEXT NOT NULL);
CREATE INDEX categories_board ON categories(board_id);
CREATE TABLE icons (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES accounts(id),
  filename TEXT NOT NULL,
  content_type TEXT NOT NULL,
  bytes BLOB NOT NULL,
  created_at TEXT NOT NULL);
CREATE INDEX icons_owner ON icons(owner_id);
CREATE TABLE todos (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  title TEXT NOT NULL,
  completed INTEGER NOT NULL DEFAULT 0);
CREATE TABLE items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  board_id INTEGER NOT NULL REFERENCES boards(id),
  category_id INTEGER NOT NULL REFERENCES categories(id),
  parent_id INTEGER REFERENCES items(id),
  kind TEXT NOT NULL,
  title TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL,
  status_reason TEXT NOT NULL DEFAULT '',
  percent REAL,
  priority INTEGER NOT NULL,
  due_at TEXT,
  flagged INTEGER NOT NULL DEFAULT 0,
  icon_id INTEGER REFERENCES icons(id),
  icon_name TEXT NOT NULL DEFAULT '',
  todo_id INTEGER UNIQUE REFERENCES todos(id),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  creator_id INTEGER REFERENCES accounts(id),
  creator_override TEXT NOT NULL DEFAULT '',
  updated_by_id INTEGER REFERENCES accounts(id),
  updated_by_override TEXT NOT NULL DEFAULT '',
  revision INTEGER NOT NULL DEFAULT 1,
  v_title INTEGER NOT NULL DEFAULT 1,
  v_description INTEGER NOT NULL DEFAULT 1,
  v_state INTEGER NOT NULL DEFAULT 1,
  v_flag INTEGER NOT NULL DEFAULT 1,
  v_priority INTEGER NOT NULL DEFAULT 1,
  v_due INTEGER NOT NULL DEFAULT 1,
  v_icon INTEGER NOT NULL DEFAULT 1,
  v_lifecycle INTEGER NOT NULL DEFAULT 1);
CREATE INDEX items_board ON items(board_id);
CREATE INDEX items_icon ON items(icon_id);
CREATE TABLE events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  board_id INTEGER NOT NULL REFERENCES boards(id),
  item_id INTEGER,
  item_title TEXT NOT NULL DEFAULT '',
  action TEXT NOT NULL,
  detail TEXT NOT NULL DEFAULT '',
  actor_id INTEGER REFERENCES accounts(id),
  actor_override TEXT NOT NULL DEFAULT '',
  source TEXT NOT NULL DEFAULT '',
  at TEXT NOT NULL);
CREATE INDEX events_item ON events(item_id, id);
CREATE INDEX events_board ON events(board_id, id);
CREATE TABLE samples (
  board_id INTEGER NOT NULL REFERENCES boards(id),
  date TEXT NOT NULL,
  progress REAL,
  total INTEGER NOT NULL,
  done INTEGER NOT NULL,
  PRIMARY KEY (board_id, date));
INSERT INTO meta (key, value) VALUES ('instance', lower(hex(randomblob(6))));
)sql",
                                                    R"sql(
CREATE TABLE throttles (
  key TEXT PRIMARY KEY,
  failures INTEGER NOT NULL,
  blocked_until TEXT NOT NULL DEFAULT '',
  forget_at TEXT NOT NULL);
)sql",
                                                    R"sql(
CREATE INDEX items_parent ON items(parent_id);
)sql"};
} // namespace

// Each script has its own transaction, so a database at version 1 runs the entries at index 1 and
// 2 and ends at 3. If the last one fails, version 2 stays committed and the next start resumes
// there.
void migrate(sql::Db& db) {
    // This has to come before the transactions below, since SQLite ignores a change to
    // foreign_keys inside one. That setting belongs to the connection and is not saved in the
    // file, so without it the REFERENCES clauses may go unenforced. WAL lets readers continue
    // during a write; with synchronous=NORMAL a power cut can lose the latest commits but does not
    // corrupt the database.
    db.exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;");
    // SQLite keeps this number in the file header, and it is 0 in a new database.
    sql::Stmt version(db, "PRAGMA user_version");
    version.step();
    // A negative version would turn into a huge unsigned number here and be refused by the check
    // below.
    auto current = static_cast<std::size_t>(version.int64(0));
    // Stops before any script runs, because this program does not know what a later schema looks
    // like. An equal version passes, and the loop then has nothing to do.
    if (current > kMigrations.size())
        throw sql::Error("the database was made by a newer server (schema version " +
                         std::to_string(current) + ")");
    for (; current < kMigrations.size(); ++current) {
        // IMMEDIATE takes the write lock at once, so a lock held elsewhere shows up before any
        // table is changed. It stands outside the try because a failed BEGIN leaves no transaction
        // to roll back.
        db.exec("BEGIN IMMEDIATE");
        try {
            // The script runs inside the open transaction, so it must not contain a BEGIN or
            // COMMIT of its own.
            db.exec(kMigrations[current]);
            db.exec("PRAGMA user_version = " + std::to_string(current + 1));
            db.exec("COMMIT");
        } catch (...) {
            // SQLite rolls back table creation as well as data, so a script that fails halfway
            // leaves neither tables nor a new version behind.
            db.exec("ROLLBACK");
            // Passing the error on also ends the loop, so later scripts never run on top of a
            // missing one.
            throw;
        }
    }
}

} // namespace track
