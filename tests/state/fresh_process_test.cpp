#include <gtest/gtest.h>

#include <cstdlib>

#include "state/GlobalVariablesState.hpp"
#include "state/GoogleLoginFigures.hpp"
#include "support/process.hpp"

// Runs itself again as a new process (other tests in this program change the shared state), where
// the shared state must be as a fresh start leaves it.
TEST(SharedState, should_start_a_fresh_process_with_flags_false_strings_unset_and_no_coins) {
    using G = GlobalVariablesState;
    if (std::getenv("WIJK_FRESH_PROCESS")) {
        for (const std::string* s :
             {&G::firebaseLinkToBeUsed, &G::buildingName, &G::buildingType, &G::buildingIDdefence,
              &G::buildingIDattack, &G::ownerProperty, &G::userName, &GoogleLoginFigures::familyName,
              &GoogleLoginFigures::displayName})
            EXPECT_TRUE(s->empty());
        for (bool b :
             {G::hasCaptured, G::InAttack, G::FromAttackTemp, G::FromEmpty, G::FromDefTemp, G::InDefence})
            EXPECT_FALSE(b);
        EXPECT_EQ(G::coinsUser, 0);
        EXPECT_EQ(GoogleLoginFigures::amountCoins + GoogleLoginFigures::amountGold +
                      GoogleLoginFigures::numberOfHats,
                  0);
        // Before any defence edit the defence address has an empty ID segment.
        EXPECT_EQ("/" + G::userName + "/ownedProperties/" + G::buildingIDdefence + "/characterPositions.json",
                  "//ownedProperties//characterPositions.json");
        return;
    }
    auto r = testsupport::runProcess({"/proc/self/exe",
                                      "--gtest_filter=SharedState.should_start_a_fresh_process_with_flags_"
                                      "false_strings_unset_and_no_coins"},
                                     {{"WIJK_FRESH_PROCESS", "1"}});
    EXPECT_EQ(r.exitCode, 0) << r.output;
}
