#include "services/errors.hpp"

namespace track {

void refuse(int status, const std::string& code, const std::string& detail, const json& extra) {
    json error = {{"code", code}, {"detail", detail}};
    error.update(extra);
    throw ApiError(status, {{"error", std::move(error)}});
}

void refuse_detail(int status, const std::string& detail) {
    throw ApiError(status, {{"detail", detail}});
}

void refuse_field(const std::string& field, const std::string& sentence) {
    throw ApiError(400, {{field, json::array({sentence})}});
}

} // namespace track
