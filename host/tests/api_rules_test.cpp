#include "api_rules.hpp"

#include <gtest/gtest.h>

using namespace elvo::host;

TEST(ApiPath, RuleTable) {
    const struct {
        const char* path;
        bool allowed;
    } cases[] = {
        {"track/boards/", true},
        {"track/boards/?includeArchived=1", true},
        {"track//boards/", true},   // doubled slash stays under the service
        {"track/items/%41/", true}, // harmless escapes decode to themselves
        {"track/", true},
        {"track", false},                      // shorter than "track/"
        {"boards/", false},                    // not under track/
        {"/track/boards/", false},             // leading slash
        {"Track/boards/", false},              // case-sensitive
        {"track/../accounts/", false},         // plain traversal
        {"track/%2e%2e/accounts/", false},     // encoded once
        {"track/%252e%252e/accounts/", false}, // encoded twice
        {"track/%25252e%25252e/x/", false},    // encoded three times
        {"track/a\\b/", false},                // backslash
        {"track/%5c/", false},                 // encoded backslash
        {"track/x?next=https://evil/", false}, // scheme
        {"track/a\nb/", false},                // line break
        {"track/%0a/", false},                 // encoded line break
        {"track/\x7f/", false},                // DEL
        {"track/\xc2\x85/", false},            // C1 control (NEL)
        {"track/%c2%85/", false},              // encoded C1 control
    };
    for (const auto& c : cases)
        EXPECT_EQ(api_path_allowed(c.path), c.allowed) << c.path;
}

TEST(ApiPath, FourTimesEncodedTraversalIsBeyondTheThreeDecodings) {
    // Three decodings leave "%2e%2e", which is not ".." itself; the server sees it undecoded too.
    EXPECT_TRUE(api_path_allowed("track/%2525252e%2525252e/"));
}

TEST(HttpMethod, Checks) {
    const struct {
        const char* method;
        std::optional<std::string_view> refusal;
    } cases[] = {
        {"GET", std::nullopt},
        {"POST", std::nullopt},
        {"PATCH", std::nullopt},
        {"DELETE", std::nullopt},
        {"get", METHOD_NOT_SENT}, // a well-formed token, but not one of
                                  // the four
        {"PUT", METHOD_NOT_SENT},
        {"OPTIONS", METHOD_NOT_SENT},
        {"", METHOD_INVALID},
        {"GE T", METHOD_INVALID},
        {"GET\r\n", METHOD_INVALID},
        {"G(ET", METHOD_INVALID},
    };
    for (const auto& c : cases)
        EXPECT_EQ(method_refusal(c.method), c.refusal) << c.method;
}

TEST(EntityTag, Validity) {
    const std::string longest = "\"" + std::string(198, 'a') + "\"";
    const struct {
        std::string tag;
        bool valid;
    } cases[] = {
        {"\"abc\"", true},
        {"W/\"abc\"", true},
        {"\"\"", true},
        {"\"a\"b\"", true}, // inner quotes allowed
        {"\"with space\"", true},
        {longest, true},                              // 200 bytes
        {longest + "x\"", false},                     // 202 bytes
        {"\"" + std::string(199, 'a') + "\"", false}, // 201 bytes
        {"abc", false},                               // unquoted
        {"\"", false},                                // lone quote
        {"W/\"", false},                              // weak with a lone quote
        {"W/abc", false},
        {"\"a\tb\"", false},        // tab
        {"\"caf\xc3\xa9\"", false}, // non-ASCII
        {"\"abc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_valid_entity_tag(c.tag), c.valid) << c.tag;
}

TEST(EntityTag, AnswerHeaderKeptOnlyWhenVisibleAscii) {
    EXPECT_EQ(visible_etag("W/\"v1\""), std::optional<std::string>("W/\"v1\""));
    EXPECT_EQ(visible_etag("\"caf\xc3\xa9\""), std::nullopt);
    EXPECT_EQ(visible_etag("\"a\x01\""), std::nullopt);
}

TEST(ApiBase, Resolution) {
    using nlohmann::json;
    const struct {
        json setting;
        std::optional<std::string> base; // nothing: refused
    } cases[] = {
        {nullptr, std::string(DEFAULT_API_BASE)},
        {42, std::string(DEFAULT_API_BASE)}, // not a text: the default
        {"https://example.org/api", "https://example.org/api"},
        {"  https://example.org/api//  ", "https://example.org/api"},
        {"https://", std::nullopt}, // its slashes go first, leaving "https:"
        {"http://127.0.0.1:8080/api", "http://127.0.0.1:8080/api"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://localhost:3000/api/", "http://localhost:3000/api"},
        {"http://localhost/api", std::nullopt},    // no port
        {"HTTPS://example.org/api", std::nullopt}, // capitals
        {"http://example.org/api", std::nullopt},  // plain http elsewhere
        {"http://localhost.evil.org:80", std::nullopt},
        {"", std::nullopt},
        {"////", std::nullopt},
        // Each begins like a local address and names another host.
        {"http://127.0.0.1:@evil.example/api", std::nullopt},
        {"http://localhost:3000@evil.example/api", std::nullopt},
        {"http://127.0.0.1:8080\\@evil.example/api", std::nullopt},
        {"http://127.0.0.1:8080.evil.example/api", std::nullopt},
        {"http://localhost:99999/api", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = resolve_api_base(c.setting);
        if (c.base) {
            ASSERT_TRUE(got.ok()) << c.setting.dump();
            EXPECT_EQ(*got, *c.base);
        } else {
            ASSERT_FALSE(got.ok()) << c.setting.dump();
            EXPECT_EQ(got.error(), API_BASE_REFUSED);
        }
    }
}

TEST(ApiUrl, StaysUnderTheBase) {
    const struct {
        const char* base;
        const char* path;
        std::optional<std::string> url;
    } cases[] = {
        {"https://example.org/api", "track/boards/", "https://example.org/api/track/boards/"},
        {"http://127.0.0.1:8080", "track/boards/?x=1", "http://127.0.0.1:8080/track/boards/?x=1"},
        {"https://example.org/api", "track//boards/", "https://example.org/api/track//boards/"},
        {"https://example.org/api", "track/@evil.org/", "https://example.org/api/track/@evil.org/"},
        {"https://", "track/boards/", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = api_url(c.base, c.path);
        if (c.url) {
            ASSERT_TRUE(got.ok()) << c.base << " " << c.path;
            EXPECT_EQ(*got, *c.url);
        } else {
            EXPECT_FALSE(got.ok()) << c.base << " " << c.path;
        }
    }
}
