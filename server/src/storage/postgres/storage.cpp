// The PostgreSQL implementation of the storage interface: a pool of connections, reads in a
// read-only snapshot, writes in serializable transactions that are run again when the database
// reports a collision with another transaction (of this or any other server instance).

#include "storage/postgres/repo.hpp"
#include "storage/postgres/schema.hpp"

#include <chrono>
#include <mutex>
#include <random>
#include <thread>

namespace track {
namespace postgres {

std::string PgRepo::instance() {
    Stmt s(db_, "SELECT value FROM meta WHERE key = 'instance'");
    return s.step() ? s.text(0) : std::string();
}

namespace {

constexpr int kWriteAttempts = 30;
constexpr std::size_t kMaxIdle = 16;

// A short random pause that grows with each attempt, so colliding writers spread out.
void back_off(int attempt) {
    thread_local std::minstd_rand random(std::random_device{}());
    const int ceiling_ms = std::min(2 << std::min(attempt, 6), 100);
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(1, ceiling_ms)(random)));
}

class PgStorage final : public Storage {
public:
    explicit PgStorage(std::string address) : address_(std::move(address)) {
        auto conn = connect();
        migrate(*conn);
        give_back(std::move(conn));
    }

    void read(const std::function<void(Repo&)>& fn) override {
        auto conn = begin("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        Return give_back_on_exit{*this, conn};
        try {
            PgRepo repo(*conn);
            fn(repo);
            conn->exec("COMMIT");
        } catch (...) {
            pg::rollback(*conn);
            throw;
        }
    }

    void write(const std::function<void(Repo&)>& fn) override {
        for (int attempt = 1;; ++attempt) {
            auto conn = begin("BEGIN ISOLATION LEVEL SERIALIZABLE");
            Return give_back_on_exit{*this, conn};
            try {
                PgRepo repo(*conn);
                fn(repo);
                conn->exec("COMMIT");
                return;
            } catch (const pg::Error& e) {
                pg::rollback(*conn);
                if (!e.retryable() || attempt == kWriteAttempts) throw;
            } catch (...) {
                pg::rollback(*conn);
                throw;
            }
            back_off(attempt);
        }
    }

private:
    struct Return {
        PgStorage& self;
        std::unique_ptr<pg::Conn>& conn;
        ~Return() { self.give_back(std::move(conn)); }
    };

    std::unique_ptr<pg::Conn> connect() { return std::make_unique<pg::Conn>(address_); }

    // A pooled connection with a transaction begun. A pooled connection may have broken while
    // it waited (the database restarted); nothing was sent in the transaction yet, so a fresh
    // connection takes its place.
    std::unique_ptr<pg::Conn> begin(const char* sql) {
        auto conn = take();
        try {
            conn->exec(sql);
            return conn;
        } catch (const pg::Error&) {
            if (conn->ok()) throw;
        }
        conn = connect();
        conn->exec(sql);
        return conn;
    }

    std::unique_ptr<pg::Conn> take() {
        {
            const std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                auto conn = std::move(idle_.back());
                idle_.pop_back();
                return conn;
            }
        }
        return connect();
    }

    void give_back(std::unique_ptr<pg::Conn> conn) {
        if (!conn || !conn->ok()) return;
        const std::lock_guard lock(mutex_);
        if (idle_.size() < kMaxIdle) idle_.push_back(std::move(conn));
    }

    std::string address_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<pg::Conn>> idle_;
};

} // namespace
} // namespace postgres

std::unique_ptr<Storage> open_postgres_storage(const std::string& address) {
    return std::make_unique<postgres::PgStorage>(address);
}

} // namespace track
