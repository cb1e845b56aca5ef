#include "http/server.hpp"

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <chrono>
#include <iostream>
#include <list>
#include <mutex>
#include <sys/resource.h>

namespace track {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;

namespace {
// Waits of the accept loop when it cannot accept (out of file descriptors, at the cap).
constexpr auto kFirstPause = std::chrono::milliseconds(50);
constexpr auto kLongestPause = std::chrono::seconds(1);
// Descriptors left for the database, the data folder and the process itself.
constexpr rlim_t kSpareDescriptors = 64;

// One connection; its stream is only used from its strand, `idle_since` also by the accept loop.
struct Connection {
    explicit Connection(tcp::socket socket) : stream(std::move(socket)) {}
    beast::tcp_stream stream;
    // When it began waiting for its next request (steady clock ticks); 0 while it serves one.
    std::atomic<std::chrono::steady_clock::rep> idle_since{0};
    // Chosen to be closed; cleared again if a request began before the close ran.
    std::atomic<bool> doomed{false};
};

std::size_t connection_cap(std::size_t wanted) {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return wanted;
    const rlim_t room = files.rlim_cur > 2 * kSpareDescriptors ? files.rlim_cur - kSpareDescriptors
                                                               : files.rlim_cur / 2;
    return std::clamp<std::size_t>(room, 1, std::max<std::size_t>(wanted, 1));
}
} // namespace

struct HttpServer::State {
    State(asio::io_context& io, RequestHandler h, Limits l)
        : ioc(io), handler(std::move(h)), limits(l), cap(connection_cap(l.connections)),
          acceptor(asio::make_strand(io)), pause(acceptor.get_executor()) {}
    asio::io_context& ioc;
    const RequestHandler handler;
    const Limits limits;
    const std::size_t cap;
    tcp::acceptor acceptor;   // on its own strand, with the accept loop
    asio::steady_timer pause; // the accept loop's wait, on the same strand

    std::mutex mutex;
    std::list<std::shared_ptr<Connection>> open; // guarded by mutex

    std::size_t open_count() {
        const std::lock_guard lock(mutex);
        return open.size();
    }
    // Closes the connection idle longest, if any; false when none is idle.
    bool close_an_idle() {
        std::shared_ptr<Connection> oldest;
        {
            const std::lock_guard lock(mutex);
            for (const auto& c : open) {
                const auto since = c->idle_since.load();
                if (since && !c->doomed && (!oldest || since < oldest->idle_since.load()))
                    oldest = c;
            }
            if (!oldest) return false;
            oldest->doomed = true;
        }
        // On its strand, and only if it is still idle: a request may have begun meanwhile.
        asio::post(oldest->stream.get_executor(), [oldest] {
            if (oldest->idle_since.load())
                oldest->stream.close();
            else
                oldest->doomed = false;
        });
        return true;
    }
};

namespace {
using State = HttpServer::State;

// Keeps a connection in State::open while it is served. It holds the state itself: a coroutine
// frame destroyed with the io_context may drop its other copies first.
class Registration {
public:
    Registration(std::shared_ptr<State> s, std::shared_ptr<Connection> c) : s_(std::move(s)) {
        const std::lock_guard lock(s_->mutex);
        at_ = s_->open.insert(s_->open.end(), std::move(c));
    }
    ~Registration() {
        const std::lock_guard lock(s_->mutex);
        s_->open.erase(at_);
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    std::shared_ptr<State> s_;
    std::list<std::shared_ptr<Connection>>::iterator at_;
};

std::chrono::steady_clock::rep now_ticks() {
    return std::max<std::chrono::steady_clock::rep>(
        1, std::chrono::steady_clock::now().time_since_epoch().count());
}

// After a refusal sent before the request was read whole: says no more, then reads and drops
// what the client still sends, within the limits, so its last writes do not turn into a reset
// that destroys the refusal before the client reads it.
asio::awaitable<void> linger(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                             const Limits& limits) {
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) co_return;
    stream.expires_after(std::min(limits.linger, limits.idle));
    std::size_t dropped = buffer.size();
    buffer.clear();
    char sink[64 * 1024];
    while (dropped < limits.linger_bytes) {
        const std::size_t got = co_await stream.async_read_some(
            asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
        dropped += got;
    }
}

// One connection, on its own strand: the socket, the stream and the stream's timers are only
// ever touched from it.
// `registered` is made by the accept loop, so the next look at the cap already counts it.
asio::awaitable<void> serve(std::shared_ptr<State> s, std::shared_ptr<Connection> c,
                            [[maybe_unused]] std::unique_ptr<Registration> registered) {
    beast::tcp_stream& stream = c->stream;
    beast::error_code peer_ec;
    const auto remote = stream.socket().remote_endpoint(peer_ec);
    const std::string peer = peer_ec ? std::string() : remote.address().to_string();
    const Limits& limits = s->limits;
    beast::flat_buffer buffer;
    beast::error_code ec;
    const auto token = [&ec] { return asio::redirect_error(asio::use_awaitable, ec); };
    for (;;) {
        RequestParser parser;
        prepare(parser, limits);
        stream.expires_after(limits.idle);
        // Idle until a request begins; a pipelined one already waiting in the buffer has.
        if (buffer.size() == 0) c->idle_since = now_ticks();
        co_await http::async_read_header(stream, buffer, parser, token());
        c->idle_since = 0;
        if (connection_gone(ec)) break;
        std::optional<Response> early;
        if (ec) {
            early = read_refusal(ec, std::max(limits.body_bytes, limits.upload_bytes));
        } else if (!(early = check_head(parser, limits))) {
            if (parser.get()[http::field::expect] == "100-continue") {
                http::response<http::empty_body> cont{http::status::continue_, 11};
                co_await http::async_write(stream, cont, token());
                if (ec) break;
            }
            co_await http::async_read(stream, buffer, parser, token());
            if (connection_gone(ec)) break;
            if (ec) early = read_refusal(ec, body_limit(parser.get(), limits));
        }
        Response res;
        if (early) {
            res = std::move(*early);
        } else {
            Request req = parser.release();
            try {
                res = s->handler(req, peer);
            } catch (const std::exception& e) {
                std::cerr << "elvotrack-server: " << e.what() << "\n";
                res = refusal(http::status::internal_server_error, "Server error.");
                res.keep_alive(req.keep_alive());
            }
            if (req.method() == http::verb::head) res.body().clear();
        }
        stream.expires_after(limits.write);
        co_await http::async_write(stream, res, token());
        if (ec) break;
        if (early) {
            co_await linger(stream, buffer, limits);
            break;
        }
        if (!res.keep_alive()) break;
    }
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

// Accepting fails when the process or the system is out of file descriptors (or memory), and
// goes on failing until some are freed: the loop then closes an idle connection and waits,
// longer each time, instead of retrying at once. The kernel takes a descriptor before it looks
// for a waiting client, so the failure comes even when nobody waits: room is made only for a
// client that does, or the connection just accepted would be closed for nobody.
bool out_of_resources(const beast::error_code& ec) {
    namespace errc = boost::system::errc;
    return ec == errc::too_many_files_open || ec == errc::too_many_files_open_in_system ||
           ec == errc::no_buffer_space || ec == errc::not_enough_memory;
}

asio::awaitable<void> accept_loop(std::shared_ptr<State> s) {
    beast::error_code ec;
    const auto token = [&ec] { return asio::redirect_error(asio::use_awaitable, ec); };
    auto pause = std::chrono::milliseconds(kFirstPause);
    bool reported = false;
    while (s->acceptor.is_open()) {
        if (s->open_count() >= s->cap) {
            // At the cap, once a client waits in the listen queue: make room by closing the
            // connection idle longest, else wait for one to end.
            co_await s->acceptor.async_wait(tcp::acceptor::wait_read, token());
            if (ec) continue;
            s->close_an_idle();
            s->pause.expires_after(kFirstPause);
            co_await s->pause.async_wait(token());
            continue;
        }
        tcp::socket socket(asio::make_strand(s->ioc));
        co_await s->acceptor.async_accept(socket, token());
        if (out_of_resources(ec)) {
            if (!reported)
                std::cerr << "elvotrack-server: cannot accept connections (" << ec.message()
                          << "); waiting\n";
            reported = true;
            co_await s->acceptor.async_wait(tcp::acceptor::wait_read, token());
            if (ec) continue;
            s->close_an_idle();
            s->pause.expires_after(pause);
            co_await s->pause.async_wait(token());
            pause = std::min<std::chrono::milliseconds>(pause * 2, kLongestPause);
            continue;
        }
        if (ec) continue; // a client that gave up before being accepted, or the end
        pause = kFirstPause;
        reported = false;
        auto c = std::make_shared<Connection>(std::move(socket));
        auto registered = std::make_unique<Registration>(s, c);
        const auto strand = c->stream.get_executor();
        asio::co_spawn(strand, serve(s, std::move(c), std::move(registered)), asio::detached);
    }
}
} // namespace

HttpServer::HttpServer(asio::io_context& ioc, const tcp::endpoint& at, RequestHandler handler,
                       Limits limits)
    : state_(std::make_shared<State>(ioc, std::move(handler), limits)) {
    auto& acceptor = state_->acceptor;
    acceptor.open(at.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(at);
    acceptor.listen(asio::socket_base::max_listen_connections);
    port_ = acceptor.local_endpoint().port();
}

void HttpServer::start() {
    asio::co_spawn(state_->acceptor.get_executor(), accept_loop(state_), asio::detached);
}

void HttpServer::stop() {
    asio::post(state_->acceptor.get_executor(), [s = state_] {
        beast::error_code ec;
        s->acceptor.close(ec);
        s->pause.cancel();
    });
}

} // namespace track
