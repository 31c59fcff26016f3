// Saving the editor's layout in one write of the building node, against a real wijk-cloud, and the
// way back to the hub that waits for it.

#include <gtest/gtest.h>

#include "battle/CharacterSet.hpp"
#include "battle/outcome_fixture.hpp"
#include "defence/CharacterPositionsSave.hpp"

using namespace outcometest;
using namespace engine;

namespace {

// Each test opens the editor scene, places defenders, runs a frame and saves, then compares what
// the cloud holds. The pointers are set by buildEditor and replaced on each load of the scene, so
// they belong to the latest editor only.
struct SaveTest : WriteFixture {
    GameObject* world = nullptr;
    GameObject* loadingPanel = nullptr;
    Image* bar = nullptr;
    CharacterPositionsSave* saver = nullptr;

    void SetUp() override {
        // The base goes first, since the engine pointer and the cloud it prepares are used further
        // down.
        WriteFixture::SetUp();
        G::userName = "owner";
        G::buildingIDattack = G::buildingIDdefence = "b1";
        G::buildingName = "Cafe b1";
        G::buildingType = "cafe";
        G::InDefence = true;
        // The record that says whose building this is. Its owner matches G::userName, which lets
        // the save through; the last test changes just that. The space before b1 is part of the
        // key and has to be the same wherever it is written.
        put("allOwnedProperties/ b1",
            R"({"ownerProperty":"owner","buildingName":"Cafe b1","buildingID":"b1","buildingType":"cafe"})");
        // The scene is registered as a builder, so opening it again gives a fresh editor without
        // the earlier defenders.
        engine->scenes().add("DefenceSceneNew", [this](Scene&) { buildEditor(); });
    }

    void buildEditor() {
        auto& holder = createObject("LoadingScreen");
        holder.tag = "loadingScreen";
        loadingPanel = &createObject("LoadingPanel", &holder);
        bar = &createObject("Bar", loadingPanel).addComponent<Image>();
        bar->gameObject().tag = "progressBar";
        bar->setFillAmount(0);
        // Hidden last, after its bar is in place; saving is expected to show the panel again.
        loadingPanel->setActive(false);
        world = &createObject("World");
        world->tag = "sceneWorld";
        // The offset tells local from world positions: a defender at local x 1.5, z 2.25 stands at
        // 11.5, -1.75 in the world, and the stored values must be the former.
        world->transform().localPosition = {10, 0, -4};  // saved positions are local to it
        saver = &createObject("Saver").addComponent<CharacterPositionsSave>();
    }

    // A placed defender: a root under the world, its kind on the unit object below it.
    void defender(float x, float z, int kind) {
        GameObject& root = createObject("Defender", world);
        root.tag = "SaveDefenceToFirebase";
        // Only x and z appear in the stored layout, so this height must leave no trace there.
        root.transform().localPosition = {x, -6.08999f, z};
        createObject("Unit", &root).addComponent<CharacterSet>().Character = kind;
    }

    void openEditor() {
        engine->scenes().loadNow("DefenceSceneNew", LoadMode::Single);
        frames(1);  // the saver collects what is placed
    }
};

// The save replaces the layout as a whole. If it merged instead, character3 and character4 of the
// first save would survive next to the three new entries.
TEST_F(SaveTest, should_store_exactly_the_three_defenders_placed_after_an_earlier_save_of_five) {
    openEditor();
    for (int i = 0; i < 5; ++i) defender(static_cast<float>(i), 1, i % 3);
    frames(1);
    saver->PostCharacterPositions();
    seconds(1);
    ASSERT_EQ(stored("owner/ownedProperties/b1/characterPositions").size(), 5u);

    // The first save cleared this flag and led away from the editor, so both the flag and the
    // scene are set up anew.
    G::InDefence = true;
    openEditor();
    defender(1.5f, 2.25f, 2);
    defender(-3, 0.5f, 0);
    defender(0, -1, 1);
    frames(1);
    saver->PostCharacterPositions();
    // Checked before another frame runs: the panel and both flags change within the call itself,
    // while the write and the hub come later.
    EXPECT_TRUE(loadingPanel->activeSelf());
    EXPECT_FALSE(G::InDefence);
    EXPECT_TRUE(G::FromDefTemp);
    seconds(1);
    // The complete node is compared, so a leftover or extra field fails too. Entries are numbered
    // from 0 in the order the defenders were placed.
    EXPECT_EQ(
        stored("owner/ownedProperties/b1"),
        json::parse(R"({"buildingID":"b1","buildingName":"Cafe b1","buildingType":"cafe","defenceSet":true,)"
                    R"("characterPositions":{)"
                    R"("character0":{"positionX":1.5,"positionZ":2.25,"characterSet":2},)"
                    R"("character1":{"positionX":-3,"positionZ":0.5,"characterSet":0},)"
                    R"("character2":{"positionX":0,"positionZ":-1,"characterSet":1}}})"));
    EXPECT_TRUE(saver->defencePosted);
    EXPECT_TRUE(hubOpen());
}

// With nothing placed there is no characterPositions key at all, but defenceSet still becomes
// true.
TEST_F(SaveTest, should_store_an_empty_layout_as_the_building_with_its_defence_set_and_open_the_hub) {
    openEditor();
    saver->PostCharacterPositions();
    seconds(1);
    EXPECT_EQ(stored("owner/ownedProperties/b1"),
              json::parse(
                  R"({"buildingID":"b1","buildingName":"Cafe b1","buildingType":"cafe","defenceSet":true})"));
    EXPECT_TRUE(hubOpen());
}

TEST_F(SaveTest, should_hold_the_hub_back_while_the_cloud_refuses_and_let_the_player_go_back_without_saving) {
    // Written before the restart, while the cloud still takes writes without a sign-in. defenceSet
    // is false here, so a save that slipped through would show as true.
    put("owner/ownedProperties/b1",
        R"({"buildingID":"b1","buildingName":"Cafe b1","buildingType":"cafe","defenceSet":false})");
    restartCloud(/*requireAuth=*/true);
    openEditor();
    defender(1, 2, 0);
    frames(1);
    saver->PostCharacterPositions();
    seconds(3);
    EXPECT_TRUE(errorShown("Saving the defence failed: the cloud did not allow it"));  // the raw refusal is logged
    // A full bar together with a closed hub shows that the scene change waits for the write and
    // not for loading.
    EXPECT_EQ(bar->fillAmount(), 1);  // loaded as far as it may go
    EXPECT_FALSE(hubOpen());
    EXPECT_FALSE(saver->defencePosted);
    pressBack();
    seconds(0.5f);
    EXPECT_TRUE(hubOpen());
    signUp();
    useToken();                                                          // to read what is stored
    EXPECT_EQ(stored("owner/ownedProperties/b1")["defenceSet"], false);  // nothing was written
}

TEST_F(SaveTest, should_not_write_back_a_building_that_another_player_has_taken_meanwhile) {
    openEditor();
    defender(1, 2, 0);
    // The owner changes after the editor has opened, so only a check made at saving time can
    // notice it.
    put("allOwnedProperties/ b1",
        R"({"ownerProperty":"thief","buildingName":"Cafe b1","buildingID":"b1","buildingType":"cafe"})");
    frames(1);
    saver->PostCharacterPositions();
    seconds(0.5f);
    EXPECT_TRUE(errorShown("another player"));
    // Nothing was stored under the former owner beforehand, so null means the refused save created
    // nothing.
    EXPECT_TRUE(stored("owner/ownedProperties/b1").is_null());
    EXPECT_FALSE(hubOpen());
}

}  // namespace
