// The API path rule and the method check of track_request: whatever the page sends, an accepted
// path stays under the API base's "/track/" and carries nothing that could change the request line.

#include "api_rules.hpp"
#include "utf8.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace elvo::host;

namespace {
bool has_dot_dot_segment(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = path.find('/', start);
        const auto segment =
            path.substr(start, end == std::string_view::npos ? path.npos : end - start);
        if (segment == "..") return true;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\n');
    const std::string_view method =
        split == input.npos ? std::string_view("GET") : input.substr(0, split);
    const std::string_view path = split == input.npos ? input : input.substr(split + 1);

    const auto refusal = method_refusal(method);
    if (!refusal && method != "GET" && method != "POST" && method != "PATCH" && method != "DELETE")
        std::abort();

    if (!api_path_allowed(path)) return 0;
    if (!path.starts_with("track/")) std::abort();
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\') std::abort();
    // A server that decodes the path must not find a step out of "track/" either (within the
    // decodings the rule promises to look through).
    std::string once = std::string(path);
    for (int round = 0; round < 3; ++round) {
        once = elvo::text::percent_decode_lossy(once, elvo::text::Plus::literal);
        if (has_dot_dot_segment(once) || once.find('\\') != std::string::npos) std::abort();
    }

    // The address check may refuse more (a space, say), but what it lets through stays under the
    // base's "/track/" and cannot split the request line.
    const std::string base(DEFAULT_API_BASE);
    const auto url = api_url(base, path);
    if (url && (!url->starts_with(base + "/track/") || url->find(' ') != std::string::npos))
        std::abort();
    return 0;
}
