/*
 * Sends one HTTP request at a time through a libcurl easy handle and gathers the answer in memory.
 * create sets up libcurl and the handle; send sets the options, lets libcurl call on_header and
 * on_body while the transfer runs, and reads the outcome from the Exchange they fill. Any HTTP
 * status is a response; a failure means the transfer itself did not complete.
 */
#include "elvo/http_client.hpp"

#include <curl/curl.h>
#include <mutex>
#include <strings.h>

namespace elvo {

namespace {

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// curl_global_init runs once per process, even when threads race to be first. Its outcome is kept,
// so a failed start is reported to later callers and not tried again.
CURLcode init_curl_once() {
    static std::once_flag once;
    static CURLcode outcome = CURLE_OK;
    std::call_once(once, [] { outcome = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return outcome;
}

// What the callbacks share with send, which keeps it on its stack for the length of the transfer.
// A body_limit of 0 means no limit.
struct Exchange {
    HttpResponse response;
    bool head_done = false;
    std::size_t body_limit = 0;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const std::size_t bytes = size * count;
    // With a limit of 10 and 8 bytes held, 2 more are taken, but 3 would make 11 and stop the
    // transfer.
    if (ex->body_limit && ex->response.body.size() + bytes > ex->body_limit)
        return 0; // makes libcurl fail the transfer
    ex->response.body.append(data, bytes);
    return bytes;
}

std::string trimmed(std::string_view v) {
    const auto first = v.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = v.find_last_not_of(" \t\r\n");
    return std::string(v.substr(first, last - first + 1));
}

// libcurl passes one header line at a time, line end included and without a terminating NUL, so
// the length has to come from size and count. Returning any other number than that length would
// abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) { // a new answer head (after a 100 Continue, for instance)
        ex->response.etag.reset();
        ex->head_done = false;
    } else if (line == "\r\n" || line == "\n") {
        ex->head_done = true;
    } else if (line.size() >= 5 && ::strncasecmp(line.data(), "etag:", 5) == 0 &&
               !ex->response.etag) {
        // The quotes of the tag are kept; white space and the line end go. The first ETag of a
        // head wins.
        ex->response.etag = trimmed(line.substr(5));
    }
    return size * count;
}

} // namespace

struct HttpClient::Handle {
    std::unique_ptr<CURL, CurlDeleter> curl;
};

HttpClient::HttpClient(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// The moves and the destructor are defaulted here because Handle is incomplete in the header's
// users, and unique_ptr needs the full type to delete it.
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpClient> HttpClient::create() {
    if (const CURLcode init = init_curl_once(); init != CURLE_OK)
        return fail(curl_easy_strerror(init));
    auto handle = std::make_unique<Handle>();
    handle->curl.reset(curl_easy_init());
    if (!handle->curl) return fail("Could not create the HTTP client");
    return HttpClient(std::move(handle));
}

std::variant<HttpResponse, HttpFailure> HttpClient::send(const HttpRequest& request) {
    CURL* c = handle_->curl.get();
    Exchange ex;
    ex.body_limit = request.body_limit;
    char error[CURL_ERROR_SIZE] = {0};

    std::unique_ptr<curl_slist, ListDeleter> headers;
    const auto add_header = [&](const std::string& h) {
        // The list is released before the append: libcurl returns the same head for a list that is
        // not empty, and reset would free it while it is still in use.
        headers.reset(curl_slist_append(headers.release(), h.c_str()));
    };
    for (const auto& h : request.headers)
        add_header(h);
    add_header("Expect:"); // no 100-continue round trip before a large body
    if (!request.body && request.method != "GET")
        add_header("Content-Type:"); // an empty write carries no form content type

    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect comes back as its 3xx answer, so the request's headers are not carried on to
    // another address.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.timeout_ms);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, request.connect_timeout_ms);
    // Keeps libcurl from using signals for timeouts, which would be unsafe with several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Loopback addresses are reached directly even when the environment names a proxy.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &ex);
    if (request.body || request.method != "GET") {
        const std::string& body = request.body ? *request.body : std::string();
        // The size goes first, since COPYPOSTFIELDS copies that many bytes and would otherwise
        // stop at the first NUL. A copy is needed because body ends with this block, before the
        // transfer runs.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, body.c_str());
    }

    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) {
        std::string detail = error[0] ? std::string(error) : curl_easy_strerror(code);
        // A timeout before the blank line that ends the head counts as Send; one while the body
        // comes in counts as Read.
        const HttpStage stage = ex.head_done ? HttpStage::Read : HttpStage::Send;
        return HttpFailure{stage, code == CURLE_OPERATION_TIMEDOUT,
                           detail + " (" + request.url + ")"};
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &ex.response.status);
    return std::move(ex.response);
}

} // namespace elvo
