// The SQLite implementation of the storage interface: one writer connection, a few readers (WAL).

#include "storage/sqlite/repo.hpp"
#include "storage/sqlite/schema.hpp"

#include <mutex>

namespace track {
namespace sqlite {

std::string SqliteRepo::instance() {
    Stmt s(db_, "SELECT value FROM meta WHERE key = 'instance'");
    // An absent row yields an empty string rather than an error.
    return s.step() ? s.text(0) : std::string();
}

namespace {

// Runs one transaction on a connection: commit when `fn` returns, roll back when it throws.
void transact(Db& db, const char* begin, const std::function<void(Repo&)>& fn) {
    // Outside the try: if this fails, no transaction was opened and there is nothing to roll back.
    db.exec(begin);
    try {
        SqliteRepo repo(db);
        fn(repo);
        // Inside the try, so a failed commit also reaches the rollback.
        db.exec("COMMIT");
    } catch (...) {
        db.exec("ROLLBACK");
        throw;
    }
}

class SqliteStorage final : public Storage {
public:
    explicit SqliteStorage(std::string path) : path_(std::move(path)), writer_(path_) {
        // The schema is brought up to date before read() can open a connection.
        migrate(writer_);
    }

    void read(const std::function<void(Repo&)>& fn) override {
        std::unique_ptr<Db> db = take_reader();
        // Declared after db, so it is destroyed first and hands the connection back while db is
        // still alive, even when fn throws.
        struct Return {
            SqliteStorage& self;
            std::unique_ptr<Db>& db;
            ~Return() { self.give_back(std::move(db)); }
        } give_back_on_exit{*this, db};
        transact(*db, "BEGIN", fn);
    }

    void write(const std::function<void(Repo&)>& fn) override {
        const std::lock_guard lock(write_mutex_);
        // IMMEDIATE takes the write lock at the start, so the transaction need not upgrade from
        // reading to writing partway through.
        transact(writer_, "BEGIN IMMEDIATE", fn);
    }

private:
    std::unique_ptr<Db> take_reader() {
        {
            const std::lock_guard lock(pool_mutex_);
            if (!readers_.empty()) {
                auto db = std::move(readers_.back());
                readers_.pop_back();
                return db;
            }
        }
        auto db = std::make_unique<Db>(path_);
        // query_only makes a write through a pooled reader fail.
        db->exec("PRAGMA foreign_keys=ON; PRAGMA query_only=ON;");
        return db;
    }
    void give_back(std::unique_ptr<Db> db) {
        const std::lock_guard lock(pool_mutex_);
        // With eight already idle, the returned connection is closed instead.
        if (readers_.size() < kMaxIdleReaders) readers_.push_back(std::move(db));
    }

    static constexpr std::size_t kMaxIdleReaders = 8;
    std::string path_;
    std::mutex write_mutex_;
    Db writer_;
    std::mutex pool_mutex_;
    std::vector<std::unique_ptr<Db>> readers_;
};

} // namespace
} // namespace sqlite

std::unique_ptr<Storage> open_sqlite_storage(const std::string& path) {
    return std::make_unique<sqlite::SqliteStorage>(path);
}

} // namespace track
