// The loopback listener's request-line parser: any line a local program sends gives a callback
// whose texts are valid UTF-8 (they go to the page as JSON), and nothing reads past the line.

#include "elvo/signin.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so AddressSanitizer sees any read beyond the line.
    const std::string line(reinterpret_cast<const char*>(data), size);
    const auto callback = elvo::signin::parse_request_line(line);
    try {
        const std::string json = elvo::signin::to_json(callback).dump();
        if (json.empty()) std::abort();
    } catch (const std::exception&) {
        std::abort(); // a text that is not UTF-8 would fail the answer to the page
    }
    // A field can only come from a query: no "?" means no parameters.
    if (line.find('?') == std::string::npos && (callback.code || callback.state || callback.error))
        std::abort();
    return 0;
}
