#pragma once
// A desktop for command tests: records what the commands asked of it and answers as told.

#include "desktop.hpp"

#include <optional>
#include <string>
#include <vector>

namespace elvo::host::fakes {

class FakeDesktop : public Desktop {
public:
    std::vector<std::string> opened;                       // addresses given to open_url
    std::vector<std::string> suggested;                    // names shown in the save dialog
    SaveChoice save_choice = std::optional<std::string>(); // cancelled unless set
    Status caption_result;
    std::optional<double> scale = 1.0;
    std::vector<Notice> notices; // what notify was asked to show
    Status notify_result;

    Status open_url(const std::string& url) override {
        opened.push_back(url);
        return {};
    }
    SaveChoice choose_save_path(const std::string& name) override {
        suggested.push_back(name);
        return save_choice;
    }
    Status install_caption() override { return caption_result; }
    std::optional<double> scale_factor() override { return scale; }
    Status notify(const Notice& notice) override {
        notices.push_back(notice);
        return notify_result;
    }
};

struct FakeHost {
    FakeDesktop desktop;
    CaptionState caption;
    signin::PendingSignIn pending;
    Context context{desktop, caption, pending};
};

} // namespace elvo::host::fakes
