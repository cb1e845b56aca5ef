#include "track_request.hpp"

#include "api_rules.hpp"
#include "elvo/http_client.hpp"
#include "elvo/settings.hpp"
#include "elvo/token_store.hpp"
#include "utf8.hpp"

namespace elvo::host {

Value answer_body(const std::string& bytes) {
    if (bytes.empty()) return nullptr;
    Value parsed = Value::parse(bytes, nullptr, false);
    if (!parsed.is_discarded()) return parsed;
    return Value{{"detail", elvo::text::utf8_lossy(bytes)}};
}

namespace {

std::string text_arg(const Value& args, const char* name) {
    const auto it = args.find(name);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

Answer track_request(const Value& args) {
    const std::string path = text_arg(args, "path");
    if (!api_path_allowed(path)) return fail(std::string(PATH_REFUSED));

    const auto token = token::read_token();
    if (!token) return fail(std::string(SIGN_IN_FIRST));

    const std::string method = text_arg(args, "method");
    if (const auto refusal = method_refusal(method)) return fail(std::string(*refusal));

    auto client = HttpClient::create();
    if (!client) return fail(client.error());

    const auto base =
        resolve_api_base(settings::read_key(settings::kTrackApiBase).value_or(nullptr));
    if (!base) return fail(base.error());
    auto url = api_url(*base, path);
    if (!url) return fail(url.error());

    HttpRequest request{method, std::move(*url), {"Authorization: Bearer " + *token}, {}, 30'000};
    const std::string tag = text_arg(args, "ifNoneMatch");
    if (!tag.empty()) {
        if (!is_valid_entity_tag(tag)) return fail(std::string(ETAG_REFUSED));
        request.headers.push_back("If-None-Match: " + tag);
    }
    if (const auto body = args.find("body"); body != args.end() && !body->is_null()) {
        request.body = body->dump();
        request.headers.emplace_back("Content-Type: application/json");
    }

    auto outcome = client->send(request);
    if (auto* failure = std::get_if<HttpFailure>(&outcome)) {
        if (failure->stage == HttpStage::Send)
            return fail(std::string(COULD_NOT_REACH) + failure->text);
        return fail(failure->text);
    }
    auto& response = std::get<HttpResponse>(outcome);
    Value etag = nullptr;
    if (response.etag)
        if (auto visible = visible_etag(*response.etag)) etag = *visible;
    return Value{{"status", response.status}, {"body", answer_body(response.body)}, {"etag", etag}};
}

} // namespace elvo::host
