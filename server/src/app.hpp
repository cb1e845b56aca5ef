#pragma once
// The whole server behind one request handler: services over storage, and the routes over them.

#include "http/router.hpp"
#include "routes/site.hpp"
#include "services/accounts.hpp"
#include "services/boards.hpp"
#include "services/categories.hpp"
#include "services/icons.hpp"
#include "services/items.hpp"
#include "services/members.hpp"
#include "services/settings.hpp"
#include "services/team.hpp"

namespace track {

struct Services {
    explicit Services(Env& e)
        : env(e), accounts(e), boards(e), categories(e), items(e), members(e), team(e), settings(e),
          icons(e) {}
    Env& env;
    Accounts accounts;
    Boards boards;
    Categories categories;
    Items items;
    Members members;
    Team team;
    Settings settings;
    Icons icons;
};

void add_track_api(Router& router, Services& s);
void add_session_pages(Router& router, Services& s, const SiteOptions& site);
void add_account_site(Router& router, Services& s);
Response serve_web_build(const Exchange& ex);
// Whether the file's name carries the first digits of its content's digest
// ("main.0123456789ab.js"), `etag` being that digest quoted.
bool content_named(std::string_view path, std::string_view etag);

class App {
public:
    App(Storage& storage, Mode mode, NowFn now = system_now, SiteOptions site = {});
    // `peer`: the address the connection came from.
    Response handle(const Request& req, const std::string& peer = {});
    Services& services() { return services_; }
    // The daily chores: automatic archiving and today's report samples.
    void chores();

private:
    Env env_;
    Services services_;
    SiteOptions site_;
    Router router_;
};

} // namespace track
