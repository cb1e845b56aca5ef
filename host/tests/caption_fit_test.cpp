#include "caption.hpp"
#include "fake_desktop.hpp"
#include "window_fit.hpp"

#include <gtest/gtest.h>

using namespace elvo::host;

TEST(MaxButtonRect, ScalesRoundsAndWithdraws) {
    const struct {
        double x, y, w, h, scale;
        CaptionState want;
    } cases[] = {
        {100, 0, 46, 32, 1.5, {150, 0, 219, 48}},
        {100, 0, 46, 32, 1.0, {100, 0, 146, 32}},
        {10.4, 0.5, 46, 32, 2.0, {21, 1, 113, 65}},
        {100, 0, 0, 32, 1.0, {}}, // no width: withdrawn
        {100, 0, 46, -1, 1.0, {}},
        {3e9, 0, 46, 32, 1.0, {2147483647, 0, 2147483647, 32}}, // limited to 32 bits
        {-3e9, 0, 46, 32, 1.0, {-2147483648, 0, -2147483648, 32}},
    };
    for (const auto& c : cases) {
        const CaptionState got = max_button_rect(c.x, c.y, c.w, c.h, c.scale);
        EXPECT_EQ(std::tie(got.left, got.top, got.right, got.bottom),
                  std::tie(c.want.left, c.want.top, c.want.right, c.want.bottom))
            << c.x << "," << c.w << "@" << c.scale;
    }
}

TEST(CaptionCommands, StoreTheRectangleAtTheWindowScale) {
    fakes::FakeHost host;
    host.desktop.scale = 1.5;
    const Value button{{"x", 100}, {"y", 0}, {"width", 46}, {"height", 32}};
    ASSERT_TRUE(titlebar_set_max_button(button, host.context).ok());
    EXPECT_EQ(host.caption.left, 150);
    EXPECT_EQ(host.caption.right, 219);

    host.desktop.scale.reset(); // scale unknown: 1
    ASSERT_TRUE(titlebar_set_max_button(button, host.context).ok());
    EXPECT_EQ(host.caption.right, 146);

    const Value withdrawn{{"x", 0}, {"y", 0}, {"width", 0}, {"height", 0}};
    ASSERT_TRUE(titlebar_set_max_button(withdrawn, host.context).ok());
    EXPECT_EQ(host.caption.right, 0);
    EXPECT_EQ(titlebar_max_hovered({}, host.context).value(), false);
}

TEST(CaptionCommands, DefaultAppearanceAndInstall) {
    fakes::FakeHost host;
    EXPECT_EQ(titlebar_default({}, host.context).value(), true);
    const Value look = titlebar_appearance({}, host.context).value();
    EXPECT_EQ(look["platform"], "linux");
    EXPECT_EQ(look["style"], "system");
    EXPECT_TRUE(titlebar_install({}, host.context).ok());
    host.desktop.caption_result = elvo::fail("The window could not be had");
    EXPECT_EQ(titlebar_install({}, host.context).error(), "The window could not be had");
}

TEST(CaptionDrawn, OnlyAStoredSystemKeepsTheSystemFrame) {
    using elvo::Result;
    const struct {
        Result<nlohmann::json> stored;
        bool drawn;
    } cases[] = {
        {nlohmann::json("system"), false},
        {nlohmann::json("integrated"), true},
        {nlohmann::json(nullptr), true},  // nothing stored: the platform default
        {nlohmann::json("System"), true}, // not one of the two words
        {nlohmann::json(1), true},
        {elvo::fail("unreadable folder"), true}, // the page cannot read it either
    };
    for (const auto& c : cases)
        EXPECT_EQ(caption_drawn(c.stored), c.drawn)
            << (c.stored.ok() ? c.stored->dump() : c.stored.error());
}

TEST(FitToWorkArea, Table) {
    const struct {
        Size inner, outer;
        Rect work;
        double scale;
        std::optional<Placement> want;
    } cases[] = {
        // Shrinks to the work area less the frame, centred.
        {{1440, 900}, {1456, 939}, {0, 0, 1366, 728}, 1.0, Placement{{1350, 689}, 0, 0}},
        // The height stops at the minimum.
        {{1440, 900}, {1456, 939}, {0, 0, 1280, 600}, 1.0, Placement{{1264, 640}, 0, 0}},
        // A window that fits keeps its size.
        {{1440, 900}, {1456, 939}, {0, 0, 1920, 1040}, 1.0, std::nullopt},
        // Work area offset by a panel, at scale 2: minimum 860 x 1280.
        {{2880, 1800}, {2880, 1800}, {100, 50, 2000, 1200}, 2.0, Placement{{2000, 1280}, 100, 50}},
        // A smaller window below the minimum is never grown.
        {{400, 500}, {400, 500}, {0, 0, 300, 300}, 1.0, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = fit_to_work_area(c.inner, c.outer, c.work, c.scale);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got) continue;
        EXPECT_EQ(got->inner, c.want->inner);
        EXPECT_EQ(got->x, c.want->x);
        EXPECT_EQ(got->y, c.want->y);
    }
}

TEST(FrameEdge, SidesAndBottomResizeTheTopBelongsToThePage) {
    using enum FrameEdge;
    const struct {
        double x, y;
        std::optional<FrameEdge> want;
    } cases[] = {
        {2, 300, West},         {797, 300, East},         {400, 597, South},
        {13, 597, SouthWest},   {787, 597, SouthEast},    {15, 597, South}, // past the corner
        {2, 2, std::nullopt},   {797, 2, std::nullopt},   {400, 2, std::nullopt},
        {6, 300, std::nullopt}, {400, 593, std::nullopt}, // just inside the band
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame_edge(c.x, c.y, 800, 600), c.want) << c.x << "," << c.y;
}
