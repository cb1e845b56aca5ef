#pragma once
// Uploaded task icons: checked by their content (never by the name or a claimed type), with
// size limits and an SVG check that refuses anything that could run or load something.

#include "services/context.hpp"
#include "services/svg_check.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace track {

inline constexpr std::size_t kIconMaxBytes = 1024 * 1024;
inline constexpr std::size_t kSvgMaxBytes = 256 * 1024;
inline constexpr int kIconsInUseLimit = 100;
inline constexpr int kRecentIcons = 50;

struct IconCheck {
    std::string content_type; // set when the bytes are an accepted image
    std::string code;         // iconFormat, iconTooLarge, iconUnsafe... when refused
    std::string detail;
};

// Pure: what the bytes are, and whether they may be kept.
IconCheck check_icon(const std::string& bytes);

class Icons {
public:
    explicit Icons(Env& env) : env_(env) {}
    std::vector<Icon> recent(const Caller& caller);
    Icon upload(const Caller& caller, const nlohmann::json& body);
    Icon get(const Caller& caller, Id icon_id);
    void remove(const Caller& caller, Id icon_id);

private:
    Env& env_;
};

} // namespace track
