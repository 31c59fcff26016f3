#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/engine.hpp"
#include "platform/engine/settings.hpp"
#include "state/GlobalVariablesState.hpp"
#include "support/shared_state.hpp"
#include "world/BuildingData.hpp"
#include "world/LastTarget.hpp"

using namespace engine;
using G = GlobalVariablesState;

namespace {

// A hub's "Last target" control and the panel it opens, on a device whose settings outlive the runs.
struct LastTargetTest : ::testing::Test {
    Settings settings{""};
    std::unique_ptr<Engine> engine;
    GameObject* control = nullptr;
    BuildingData* panel = nullptr;

    void SetUp() override {
        Settings::setCurrent(&settings);
        testsupport::resetSharedState();
    }
    void TearDown() override {
        engine.reset();
        Settings::setCurrent(nullptr);
        testsupport::resetSharedState();
    }
    // A new start of the game (the shared state empty), or another hub of the same run.
    void openHub(bool restart) {
        engine.reset();
        if (restart) testsupport::resetSharedState();
        engine = std::make_unique<Engine>();
        GameObject& page = createObject("WorldPage");
        control = &createObject("LastTargetButton", &page);
        panel = &createObject("OwnerPanel", &page).addComponent<BuildingData>();
        panel->buildingIDText = Handle<Text>(&createObject("BuildingID", &panel->gameObject()).addComponent<Text>());
        panel->buildingNameText =
            Handle<Text>(&createObject("BuildingName", &panel->gameObject()).addComponent<Text>());
        auto& last = page.addComponent<LastTarget>();
        last.control = Handle<GameObject>(*control);
        engine->step(1.0f / 60);
    }
    void choose(const std::string& id, const std::string& name) {
        G::buildingIDattack = id;
        G::buildingName = name;
        G::buildingType = "cafe";
        G::ownerProperty = "rival1";
        engine->step(1.0f / 60);
    }
};

}  // namespace

TEST_F(LastTargetTest, should_show_the_kept_building_after_a_restart_or_hide_when_none_is_kept) {
    openHub(true);  // a device that has chosen nothing yet
    EXPECT_FALSE(control->activeSelf());

    choose("w52538639", "Esther's Orbit Room");
    EXPECT_TRUE(control->activeSelf());
    EXPECT_EQ(panel->buildingNameText->text, "Esther's Orbit Room");

    openHub(true);  // the game starts again
    EXPECT_TRUE(control->activeSelf());
    EXPECT_EQ(panel->buildingIDText->text, "w52538639");
    EXPECT_EQ(panel->buildingNameText->text, "Esther's Orbit Room");
    EXPECT_EQ(G::buildingType, "cafe");
    EXPECT_EQ(G::ownerProperty, "rival1");

    // A building chosen in this run stands over the kept one, in this hub and after the next restart.
    choose("w1", "Retail 1");
    openHub(false);
    EXPECT_EQ(panel->buildingIDText->text, "w1");
    openHub(true);
    EXPECT_EQ(panel->buildingIDText->text, "w1");
    EXPECT_EQ(panel->buildingNameText->text, "Retail 1");
}
