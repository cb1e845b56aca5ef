// Addresses are taken apart the way a browser or libcurl would read their host, or refused.

#include "elvo/web_address.hpp"

#include <gtest/gtest.h>

using elvo::web::parse_address;

TEST(WebAddress, PartsOrRefusal) {
    struct Case {
        const char* text;
        bool parsed;
        const char* scheme = "";
        const char* host = "";
        std::optional<int> port = {};
        const char* rest = "";
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/cb?x=1#y", true, "http", "127.0.0.1", 8080, "/cb?x=1#y"},
        {"https://example.org", true, "https", "example.org"},
        {"http://[::1]:80?q", true, "http", "[::1]", 80, "?q"},
        {"HTTP://LOCALHOST:1/", true, "HTTP", "LOCALHOST", 1, "/"},
        {"http://a.example/@b.example", true, "http", "a.example", {}, "/@b.example"},
        {"http://127.0.0.1:@evil.example/", false}, // user info: the host is evil.example
        {"http://user:pw@127.0.0.1:80/", false},
        {"http://127.0.0.1:80\\@evil.example/", false}, // a backslash is a slash to a browser
        {"http://127.0.0.1:80 /", false},
        {"http://127.0.0.1:80\t/", false},
        {"http://127.0.0.1%2eevil.example:80/", false},
        {"http://127.0.0.1:80:81/", false},
        {"http://127.0.0.1:/", false},
        {"http://127.0.0.1:0/", false},
        {"http://127.0.0.1:65536/", false},
        {"http://127.0.0.1:+80/", false},
        {"http://[::1/", false},
        {"http:///path", false},
        {"http:127.0.0.1:80", false},
        {"//127.0.0.1:80/", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const auto got = parse_address(c.text);
        ASSERT_EQ(got.has_value(), c.parsed) << c.text;
        if (!got) continue;
        EXPECT_EQ(got->scheme, c.scheme) << c.text;
        EXPECT_EQ(got->host, c.host) << c.text;
        EXPECT_EQ(got->port, c.port) << c.text;
        EXPECT_EQ(got->rest, c.rest) << c.text;
    }
}
