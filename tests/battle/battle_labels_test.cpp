// The attacked building's name on the battle screen: over the field and on the win panel it stays on
// one line inside its label, however long the map's name for it is.
#include <gtest/gtest.h>

#include "battle_fixture.hpp"
#include "content/BattleOutcome.hpp"
#include "platform/engine/input_driver.hpp"
#include "state/GlobalVariablesState.hpp"
#include "world/OneLineText.hpp"

using namespace battletest;
using G = GlobalVariablesState;

TEST_F(BattleWorld, should_keep_a_long_building_name_on_one_line_inside_its_labels) {
    // The longest building name of the shipped map.
    G::buildingName = "Western Service Workers Association Building";
    G::buildingType = "retail";
    loadBattle(content::buildGameBattleScene);
    seconds(3);
    engine::destroy(engine::findWithTag("Don"));
    seconds(1);
    for (const char* name : {"Target", "BuildingName", "BuildingType"}) {
        SCOPED_TRACE(name);
        engine::GameObject* o = engine::InputDriver::findShown(name);
        ASSERT_TRUE(o);
        auto* label = o->getComponent<engine::Text>();
        EXPECT_FALSE(label->wrap);
        EXPECT_LE(OneLineText::widthOf(label->text, label->fontSize), engine::RectTransform::of(*o).size().x);
    }
    // The win panel's labels are read back for the transfer: shrunk, never cut.
    EXPECT_EQ(engine::InputDriver::findShown("BuildingName")->getComponent<engine::Text>()->text, G::buildingName);
}
