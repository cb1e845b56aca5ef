#include "http_client.hpp"

#include "elvo/account.hpp"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace elvo::account {
namespace {

// Account answers are small; a site streaming more than this is cut off.
constexpr std::size_t kBodyLimit = 16 * 1024 * 1024;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

CURLcode global_init() {
    static std::once_flag once;
    static CURLcode outcome = CURLE_OK;
    std::call_once(once, [] { outcome = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return outcome;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
    auto& body = *static_cast<std::string*>(target);
    std::size_t bytes = size * count;
    if (body.size() + bytes > kBodyLimit) return 0; // makes curl fail the transfer
    body.append(data, bytes);
    return bytes;
}

bool has_control_char(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

bool add_header(HeaderList& list, const std::string& header) {
    curl_slist* grown = curl_slist_append(list.get(), header.c_str());
    if (grown == nullptr) return false;
    list.release();
    list.reset(grown);
    return true;
}

} // namespace

std::variant<HttpAnswer, HttpError> send_request(const HttpRequest& request) {
    if (CURLcode init = global_init(); init != CURLE_OK)
        return HttpError{HttpFailure::CouldNotStart, curl_easy_strerror(init)};
    Easy easy(curl_easy_init());
    if (!easy) return HttpError{HttpFailure::CouldNotStart, "the HTTP client could not be made"};
    // A token that would split the header is never sent.
    if (request.bearer && has_control_char(*request.bearer))
        return HttpError{HttpFailure::Unreachable, {}};

    HeaderList headers;
    bool built = true;
    if (request.bearer) built = add_header(headers, "Authorization: Bearer " + *request.bearer);
    if (request.json_body) built = built && add_header(headers, "Content-Type: application/json");
    if (!built) return HttpError{HttpFailure::CouldNotStart, "out of memory"};

    HttpAnswer answer;
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectLimit.count() * 1000));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.limit.count() * 1000));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer.body);
    if (request.post) {
        const std::string& body = request.json_body ? *request.json_body : std::string();
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.c_str());
    }

    CURLcode outcome = curl_easy_perform(h);
    if (outcome == CURLE_OPERATION_TIMEDOUT) return HttpError{HttpFailure::TimedOut, {}};
    if (outcome != CURLE_OK) return HttpError{HttpFailure::Unreachable, {}};
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}

} // namespace elvo::account
