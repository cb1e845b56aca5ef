/*
 * Puts one request handler over the services and turns their failures into JSON answers. The
 * constructor registers the routes, handle settles the served origin and the client before it
 * routes, and chores runs the periodic board and report work.
 */
#include "app.hpp"

#include "services/errors.hpp"

#include <iostream>

namespace track {

// env_ is declared before services_ in the class and must stay so, because the services are built
// over a reference to it.
App::App(Storage& storage, Mode mode, NowFn now, SiteOptions site)
    : env_{storage, std::move(now), mode}, services_(env_), site_(std::move(site)) {
    add_track_api(router_, services_);
    add_session_pages(router_, services_, site_);
    add_account_site(router_, services_);
}

Response App::handle(const Request& req, const std::string& peer) {
    Exchange ex = make_exchange(req);
    const auto origin = served_origin(site_, ex.header(http::field::host));
    if (!origin)
        return json_response(req, http::status::bad_request, {{"detail", "Unknown host."}});
    ex.origin = *origin;
    ex.client = client_address(site_, peer, ex.header("X-Forwarded-For"));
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
        // If archiving throws, sampling is skipped for this run; the failure is logged and goes no
        // further.
        services_.boards.archive_idle();
        services_.team.sample_all();
    } catch (const std::exception& e) {
        std::cerr << "elvotrack-server: daily chores: " << e.what() << "\n";
    }
}

} // namespace track
