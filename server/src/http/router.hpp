#pragma once
// Method and path patterns to handlers. A "{}" segment matches one non-empty segment and is
// handed to the handler in `Exchange::params`.

#include "http/message.hpp"

#include <functional>

namespace track {

using Handler = std::function<Response(Exchange&)>;

class Router {
public:
    void add(http::verb method, std::string pattern, Handler handler);
    // The matching handler's answer; an HTML 404 for an unknown path, 405 for a known path
    // asked with another method.
    Response dispatch(Exchange& ex) const;

private:
    struct Route {
        http::verb method;
        std::vector<std::string> segments;
        Handler handler;
    };
    std::vector<Route> routes_;
};

} // namespace track
