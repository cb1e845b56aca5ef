// The pure parts: text and time helpers, the redirect and challenge rules, icon checks, and the
// progress roll-up.

#include "routes/loopback.hpp"
#include "routes/site.hpp"
#include "services/icons.hpp"
#include "services/progress.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

#include <gtest/gtest.h>

using namespace track;

TEST(Text, Utf8Validity) {
    const std::vector<std::pair<std::string, bool>> cases = {{"plain", true},
                                                             {"caf\xC3\xA9", true},
                                                             {"\xF0\x9F\x98\x80", true},
                                                             {"\xC3", false},
                                                             {"\xC0\xAF", false},
                                                             {"\xED\xA0\x80", false},
                                                             {"\xF4\x90\x80\x80", false},
                                                             {"a\xFF"
                                                              "b",
                                                              false},
                                                             {"\xE2\x82", false}};
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(valid_utf8(text), valid) << text;
    EXPECT_EQ(code_points("\xF0\x9F\x98\x80x"), 2u);
}

TEST(Text, FormDecodingSkipsBrokenPairs) {
    const auto form = parse_form("a=1&b=%zz&c=x+y&d=%C3%A9&e=%FF&=skip&a=2");
    EXPECT_EQ(form.at("a"), "2");
    EXPECT_EQ(form.at("c"), "x y");
    EXPECT_EQ(form.at("d"), "\xC3\xA9");
    EXPECT_FALSE(form.count("b"));
    EXPECT_FALSE(form.count("e")); // not UTF-8
}

TEST(Time, ParsesInstantsWithZonesOnly) {
    const std::vector<std::pair<std::string, std::string>> good = {
        {"2026-10-28T16:00:00.000Z", "2026-10-28T16:00:00.000Z"},
        {"2026-10-28T17:00:00+01:00", "2026-10-28T16:00:00.000Z"},
        {"2026-10-28T16:00Z", "2026-10-28T16:00:00.000Z"},
        {"2026-10-28T16:00:05.5Z", "2026-10-28T16:00:05.500Z"},
        {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00.000Z"}};
    for (const auto& [in, want] : good) {
        const auto t = parse_iso(in);
        ASSERT_TRUE(t) << in;
        EXPECT_EQ(iso(*t), want);
    }
    for (const char* bad :
         {"2026-10-28T16:00:00", "2026-13-01T00:00Z", "2025-02-29T00:00Z", "2026-10-28T24:00Z",
          "yesterday", "", "2026-10-28T16:00:00.Z", "2026-10-28T16:00:00Zjunk"})
        EXPECT_FALSE(parse_iso(bad)) << bad;
    EXPECT_EQ(iso_date(week_start(*parse_iso("2026-10-28T12:00Z"))), "2026-10-26"); // a Wednesday
    EXPECT_EQ(iso_date(week_start(*parse_iso("2026-11-01T23:59Z"))), "2026-10-26"); // a Sunday
}

TEST(Crypto, StrictBase64AndPasswords) {
    EXPECT_EQ(base64_decode("aGk="), "hi");
    EXPECT_EQ(base64_decode(""), "");
    for (const char* bad : {"aGk", "aG=k", "a*k=", "aGk==a==", "aG\nk="})
        EXPECT_FALSE(base64_decode(bad)) << bad;
    const std::string stored = hash_password("correct horse");
    EXPECT_TRUE(verify_password("correct horse", stored));
    EXPECT_FALSE(verify_password("correct horsE", stored));
    EXPECT_FALSE(verify_password("x", "garbage"));
    EXPECT_EQ(stored.find("correct"), std::string::npos);
}

TEST(Loopback, OnlyThisMachinesListenerMayReceiveACode) {
    for (const char* ok : {"http://127.0.0.1:1", "http://127.0.0.1:65535/callback",
                           "http://127.0.0.1:8080/a/b_c.d-e~"})
        EXPECT_TRUE(loopback_redirect(ok)) << ok;
    for (const char* bad :
         {"http://127.0.0.1", "http://127.0.0.1:0/", "http://127.0.0.1:65536/",
          "http://127.0.0.1:080/", "https://127.0.0.1:80/", "http://localhost:80/",
          "http://127.0.0.1:80@evil.example/", "http://127.0.0.1:80/cb?x=1",
          "http://127.0.0.1:80/cb#f", "http://127.0.0.1:80/%2e%2e",
          "http://127.0.0.1.evil.example:80/", "http://127.0.0.1:80\\@evil/", ""})
        EXPECT_FALSE(loopback_redirect(bad)) << bad;
    EXPECT_TRUE(valid_challenge(base64url(sha256("v"))));
    EXPECT_FALSE(valid_challenge("short"));
    EXPECT_FALSE(valid_challenge(std::string(42, 'a') + "="));
}

TEST(PublicSite, OriginsHostsAndForwardedAddresses) {
    for (const auto& [given, want] : std::vector<std::pair<std::string, std::string>>{
             {"https://Track.Example.org", "https://track.example.org"},
             {"https://track.example.org:443/", "https://track.example.org"},
             {"https://track.example.org:8443", "https://track.example.org:8443"},
             {"http://intranet:80", "http://intranet"}})
        EXPECT_EQ(public_origin(given), want) << given;
    for (const char* bad :
         {"track.example.org", "ftp://x", "https://", "https://a/b", "https://a:0",
          "https://a:65536", "https://user@a", "https://a:x", "https://-a", "https://a b"})
        EXPECT_FALSE(public_origin(bad)) << bad;

    const SiteOptions site{"https://track.example.org", {"10.0.0.2", "127.0.0.1"}, false};
    const std::vector<std::pair<std::string, std::optional<std::string>>> hosts = {
        {"track.example.org", "https://track.example.org"},
        {"TRACK.example.org:443", "https://track.example.org"},
        {"127.0.0.1:8765", "http://127.0.0.1:8765"}, // loopback names stay for local use
        {"localhost:1", "http://localhost:1"},
        {"track.example.org:8443", std::nullopt},
        {"evil.example", std::nullopt},
        {"track.example.org.evil.example", std::nullopt}};
    for (const auto& [host, want] : hosts)
        EXPECT_EQ(served_origin(site, host), want) << host;
    EXPECT_EQ(served_origin(SiteOptions{}, "track.example.org"), std::nullopt);

    // Forwarded addresses count only through trusted proxies, read from the nearest hop.
    const std::vector<std::tuple<std::string, std::string, std::string>> clients = {
        {"203.0.113.9", "198.51.100.1", "203.0.113.9"}, // not a proxy: its header is ignored
        {"127.0.0.1", "198.51.100.1", "198.51.100.1"},
        {"127.0.0.1", "6.6.6.6, 198.51.100.1", "198.51.100.1"}, // the client may forge the rest
        {"127.0.0.1", "198.51.100.1, 10.0.0.2", "198.51.100.1"},
        {"127.0.0.1", "", "127.0.0.1"}};
    for (const auto& [peer, forwarded, want] : clients)
        EXPECT_EQ(client_address(site, peer, forwarded), want) << peer << " / " << forwarded;
}

TEST(Icons, KindsAreToldByContent) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string("\x89PNG\r\n\x1a\n", 8) + "data", "image/png"},
        {"\xFF\xD8\xFF\xE0rest", "image/jpeg"},
        {"GIF89a....", "image/gif"},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
        {std::string("\0\0\1\0\1\0", 6) + "icon", "image/x-icon"},
        {"<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<svg "
         "xmlns=\"http://www.w3.org/2000/svg\"/>",
         "image/svg+xml"},
        {"\xEF\xBB\xBF<svg viewBox=\"0 0 1 1\"></svg>", "image/svg+xml"},
        {"<html><svg></svg></html>", ""},
        {"just text", ""},
        {"%PDF-1.7", ""}};
    for (const auto& [bytes, type] : cases)
        EXPECT_EQ(check_icon(bytes).content_type, type) << bytes;
    EXPECT_EQ(check_icon("plain").code, "iconFormat");
    EXPECT_EQ(
        check_icon(std::string("\x89PNG\r\n\x1a\n", 8) + std::string(kIconMaxBytes, 'x')).code,
        "iconTooLarge");
    EXPECT_EQ(check_icon("<svg>" + std::string(kSvgMaxBytes, ' ') + "</svg>").code, "iconTooLarge");
}

TEST(Icons, UnsafeSvgIsRefused) {
    const std::vector<std::string> unsafe = {
        "<svg><script>alert(1)</script></svg>",
        "<svg><SCRIPT>alert(1)</SCRIPT></svg>",
        "<svg><x:script xmlns:x=\"http://www.w3.org/2000/svg\">1</x:script></svg>",
        "<svg onload=\"alert(1)\"></svg>",
        "<svg><rect ONCLICK='x()'/></svg>",
        "<svg><a xlink:onclick=x></a></svg>",
        "<svg><foreignObject><div/></foreignObject></svg>",
        "<svg><image href=\"https://example.com/a.png\"/></svg>",
        "<svg><use xlink:href=\"other.svg#a\"/></svg>",
        "<svg><use href = ' data:image/svg+xml,1'/></svg>",
        "<svg><a href=javascript:alert(1)>x</a></svg>",
        "<svg><a href=\"&#106;avascript:alert(1)\">x</a></svg>",
        "<svg><rect style=\"fill:url(https://example.com/x)\"/></svg>",
        "<svg><style>@import 'x.css';</style></svg>",
        "<!DOCTYPE svg [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><svg>&x;</svg>",
        "<?xml-stylesheet href=\"x.css\"?><svg/>",
        "<svg><iframe src=\"x\"/></svg>",
        "<svg><rect style=\"fill:u\\72l(https://example.com/x)\"/></svg>",
        "<svg><style>@\\69mport 'x.css';</style></svg>",
        "<svg><style>svg{background:image-set(\"https://example.com/x\" 1x)}</style></svg>",
        "<svg =' <foreignObject>'></svg>",
        "<svg a\x01b='<script>'></svg>",
        // Unquoted and bare attributes: where their values end is a guess a browser may not share.
        "<svg d=g\" x=\"><x:script>1</x:script><a b=\"\"></svg>",
        "<svg hidden x=\"><script>1</script><a b=\"\"></svg>",
        "<svg width=24></svg>",
        // Malformed end tags and instructions: quotes in them pair up differently per parser.
        "<svg></x\"/><path d=\"\"></path><foreignObject>\"</foreignObject></svg>",
        "<svg></></svg>",
        "<?x a=\"?><script>1</script>\"?><svg/>",
        "<?xml version=\"1.0\"<svg/>",
        "<svg><path d=\"<script>\"/></svg>",
        // Character references are read as a browser reads them before anything is judged.
        "<svg><path style=\"fill:&#117;rl(https://example.com/x)\"/></svg>",
        "<svg><path fill=\"u&#x72;l(https://example.com/x)\"/></svg>",
        "<svg><style>@&#105;mport 'x.css';</style></svg>",
        "<svg><style>svg{fill:u&#92;72l(https://example.com/x)}</style></svg>",
        "<svg><use href=\"&#x68;ttps://example.com/a.svg#x\"/></svg>",
        "<svg><text>&x;</text></svg>",
        "<svg><title>&#1;</title></svg>",
        "<svg><title>a & b</title></svg>",
        // Only drawing elements: nothing that animates an address, embeds or is foreign content.
        "<svg><a id=\"l\"><text>y</text></a><animate href=\"#l\" attributeName=\"href\" "
        "to=\"&#106;avascript:alert(1)\"/></svg>",
        "<svg><set attributeName=\"href\" to=\"https://example.com/\"/></svg>",
        "<svg><animateMotion dur=\"1s\"/></svg>",
        "<svg><animateTransform attributeName=\"transform\"/></svg>",
        "<svg><discard/></svg>",
        "<svg><a href=\"#x\"><rect/></a></svg>",
        "<svg><image href=\"#x\"/></svg>",
        "<svg><filter><feImage href=\"#x\"/></filter></svg>",
        "<svg><switch><rect/></switch></svg>",
        "<svg><FOREIGNOBJECT/></svg>",
        "<svg xmlns:h=\"http://www.w3.org/1999/xhtml\"><h:meta http-equiv=\"refresh\" "
        "content=\"0;url=https://example.com/\"/></svg>",
        "<svg xmlns:h=\"http://www.w3.org/1999/xhtml\"><h:img srcset=\"https://example.com/a.png "
        "1x\"/></svg>",
        "<svg><rect srcset=\"https://example.com/a.png 1x\"/></svg>",
        "<svg><use xlink:href=\"https://example.com/x.svg#a\"/></svg>",
        "<svg xml:base=\"https://example.com/\"><use href=\"#a\"/></svg>",
        "<svg><rect style=\"fill:url( 'https://example.com/x')\"/></svg>",
        "<svg><rect style=\"fill:url(/**/'https://example.com/x')\"/></svg>",
        "<svg><rect style=\"background:image('https://example.com/x')\"/></svg>",
        "<svg><rect filter=\"url(https://example.com/f.svg#f)\"/></svg>",
        "<svg><style><![CDATA[@import url(x.css);]]></style></svg>",
        "<svg><rect x=\"1\"y=\"2\"/></svg>",
        "<svg><rect x=\"1\" x=\"2\"/></svg>",
        // Not XML: elements that do not nest, a second root, a foreign root, instructions.
        "<svg><g></svg></g>",
        "<svg/><svg/>",
        "<svg/><script/>",
        "<svg/>text",
        "<html><svg/></html>",
        "<svg><?php echo 1; ?></svg>",
        "<svg><!-- a -- b --></svg>",
        "<svg><rect/>",
    };
    for (const auto& svg : unsafe)
        EXPECT_NE(svg_problem(svg), "") << svg;
    const std::vector<std::string> safe = {
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M0 "
        "0h24v24H0z\"/></svg>",
        "<svg><defs><linearGradient id=\"g\"/></defs><rect fill=\"url(#g)\"/><use "
        "href=\"#g\"/></svg>",
        "<svg><title>online</title><text>one, two</text></svg>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg><g></g ></svg>",
        // What editors and icon sets write: namespaces, their own attributes, styles, filters.
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- made by hand -->\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" width=\"24\" "
        "height=\"24\" viewBox=\"0 0 24 24\" aria-hidden=\"true\" focusable=\"false\" "
        "role=\"img\" data-icon=\"star\" xml:space=\"preserve\"><defs><style "
        "type=\"text/css\"><![CDATA[.a{fill:#f00}]]></style><clipPath id=\"c\"><rect "
        "width=\"24\" height=\"24\"/></clipPath><filter id=\"f\"><feGaussianBlur "
        "stdDeviation=\"1\"/></filter></defs><g clip-path=\"url(#c)\" inkscape:label=\"Layer\" "
        "filter=\"url('#f')\"><use xlink:href=\"#s\"/><path class=\"a\" d=\"M0 0L24 24\" "
        "style=\"stroke:#000;stroke-width:2\"/></g></svg>\n",
        "<svg><text>Tom &amp; Jerry &#x2014; &lt;3 &#60;</text><use href=\"&#x23;g\"/></svg>",
        "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\"><svg:path d=\"M0 0\"/></svg:svg>",
    };
    for (const auto& svg : safe)
        EXPECT_EQ(svg_problem(svg), "") << svg;
    // A long run of letters costs no stack (the scanner is not recursive).
    EXPECT_NE(svg_problem("<svg on" + std::string(200000, 'a') + "=x></svg>"), "");
}

namespace {
Item task(Id id, std::string status, std::optional<Id> parent = {},
          std::optional<double> percent = {}, std::string kind = "task") {
    Item i;
    i.id = id;
    i.status = std::move(status);
    i.parent_id = parent;
    i.percent = percent;
    i.kind = std::move(kind);
    return i;
}
} // namespace

TEST(Progress, RollUpRule) {
    // 1: parent of 2 (todo) and 3 (done) -> 50; 4: cancelled -> none; 5: done -> 100 whatever set;
    // 6: in progress at 40 -> 40; 7: parent of 8 (in progress, nothing set) -> none;
    // 9: parent whose only subtask 10 is skipped -> its own value (30); 11: a note -> none;
    // 12: parent of 13 (done) and a dropped 14 -> 100; 15: blocked, nothing set -> none.
    const std::vector<Item> items = {task(1, "inprogress"),
                                     task(2, "todo", 1),
                                     task(3, "done", 1),
                                     task(4, "cancelled", {}, 80),
                                     task(5, "done", {}, 10),
                                     task(6, "inprogress", {}, 40),
                                     task(7, "todo", {}, 100),
                                     task(8, "inprogress", 7),
                                     task(9, "inprogress", {}, 30),
                                     task(10, "skipped", 9),
                                     task(11, "todo", {}, 0, "note"),
                                     task(12, "inprogress"),
                                     task(13, "done", 12),
                                     task(14, "abandoned", 12),
                                     task(15, "blocked")};
    const auto p = effective_progress(items);
    const std::vector<std::pair<Id, std::optional<double>>> want = {
        {1, 50.0},   {2, 0.0},           {3, 100.0},         {4, std::nullopt},
        {5, 100.0},  {6, 40.0},          {7, std::nullopt},  {8, std::nullopt},
        {9, 30.0},   {10, std::nullopt}, {11, std::nullopt}, {12, 100.0},
        {13, 100.0}, {14, std::nullopt}, {15, std::nullopt}};
    for (const auto& [id, value] : want)
        EXPECT_EQ(p.at(id), value) << "item " << id;

    // A parent chain that loops (never made by the server, but not trusted) ends without a value.
    const auto loop = effective_progress({task(20, "todo", 21), task(21, "todo", 20)});
    EXPECT_FALSE(loop.at(20));

    const Sample s = board_sample(items, "2026-01-01");
    EXPECT_EQ(s.total, 14); // the note is left out
    EXPECT_EQ(s.done, 3);
    // Known values: 50, 0, 100, 100, 40, 30, 100, 100 -> 65.
    EXPECT_EQ(s.progress, 65.0);
}
