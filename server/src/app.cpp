#include "app.hpp"

#include "services/errors.hpp"

#include <iostream>

namespace track {

namespace {
// Only loopback names: a page elsewhere that rebinds its own name to this machine gets nothing.
bool loopback_host(const std::string& host) {
    std::string name = host;
    if (!name.empty() && name.front() == '[') {
        name = name.substr(0, name.find(']') + 1);
    } else if (const auto colon = name.rfind(':'); colon != std::string::npos) {
        name = name.substr(0, colon);
    }
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}
} // namespace

App::App(Storage& storage, Mode mode, NowFn now)
    : env_{storage, std::move(now), mode}, services_(env_) {
    add_track_api(router_, services_);
    add_session_pages(router_, services_);
    add_account_site(router_, services_);
}

Response App::handle(const Request& req) {
    Exchange ex = make_exchange(req);
    if (!loopback_host(ex.header(http::field::host)))
        return json_response(req, http::status::bad_request, {{"detail", "Unknown host."}});
    try {
        if (ex.path == "/" || ex.path == "/track")
            return redirect(req, "/track/", http::status::found);
        if (ex.path.rfind("/track/", 0) == 0) return serve_web_build(ex);
        return router_.dispatch(ex);
    } catch (const ApiError& e) {
        return json_response(req, static_cast<http::status>(e.status), e.body);
    } catch (const StorageError& e) {
        std::cerr << "elvotrack-server: storage: " << e.what() << "\n";
        return json_response(req, http::status::service_unavailable,
                             {{"detail", "The server could not reach its storage. Try again."}});
    }
}

void App::chores() {
    try {
        services_.boards.archive_idle();
        services_.team.sample_all();
    } catch (const std::exception& e) {
        std::cerr << "elvotrack-server: daily chores: " << e.what() << "\n";
    }
}

} // namespace track
