#pragma once
// The fixture most API tests share: the team seed's server with ann (moderator of Launch), bo
// (member) and cy (stranger) signed in.

#include "support.hpp"

#include <gtest/gtest.h>

namespace track::testing {

struct TeamTest : ::testing::Test {
    TestServer server{team_seed()};
    Client ann{server}, bo{server}, cy{server};
    void SetUp() override {
        ann.sign_in("ann", "ann-password");
        bo.sign_in("bo", "bo-password");
        cy.sign_in("cy", "cy-password");
    }
    std::string board(const char* title) const { return server.id("boards", title); }
};

} // namespace track::testing
