#pragma once
// One request as the routes see it, and the answers they build.

#include <boost/beast/http.hpp>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace track {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

struct Exchange {
    const Request& req;
    std::string path;                         // the target before "?", undecoded
    std::map<std::string, std::string> query; // decoded
    std::vector<std::string> params;          // path segments matched by "{}"
    std::map<std::string, std::string> cookies;
    std::string origin; // the origin the request is served under (routes/site.hpp)
    std::string client; // the client's address: the peer, or what trusted proxies forwarded

    std::string header(http::field f) const;
    std::string header(const char* name) const;
    bool unsafe() const; // a method that changes something
    // Content-Type names JSON (parameters such as charset aside).
    bool json_type() const;
    // The body parsed as a JSON object; refuses anything else, and nesting too deep, with 400.
    nlohmann::json json_body() const;
};

Exchange make_exchange(const Request& req);

Response json_response(const Request& req, http::status status, const nlohmann::json& body);
// The text json_response sends for `body`, and the answer for a body already in that text.
std::string json_text(const nlohmann::json& body);
Response json_text_response(const Request& req, http::status status, std::string text);
Response html_response(const Request& req, http::status status, std::string html);
Response redirect(const Request& req, const std::string& location,
                  http::status status = http::status::see_other);
// The HTML 404 of a route the server does not have (never JSON, so clients tell it apart).
Response html_not_found(const Request& req);
Response empty_response(const Request& req, http::status status);

// An HTML document in the server's simple page frame; `body` is trusted markup.
std::string html_page(const std::string& title, const std::string& body);

} // namespace track
