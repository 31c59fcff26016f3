/*
 * Lets a test build the owned and rivals pages, throw them away and build them again while server,
 * client and shared lists live on. Rows are then looked up by list name and read by label, so a
 * test can compare what a second hub shows with the first.
 */
#pragma once
// The hub's lists as a new hub builds them, against a real wijk-cloud, with the shared lists emptied
// before each test.

#include <string>
#include <vector>

#include "content/HubLists.hpp"
#include "content/UiBuilder.hpp"
#include "state/GameDataStats.hpp"
#include "support/cloud_fixture.hpp"
#include "world/ListController.hpp"
#include "world/ListControllerFriends.hpp"
#include "world/ListControllerWaiting.hpp"

namespace worldtest {

struct HubFixture : testsupport::CloudFixture {
    engine::GameObject* hub = nullptr;

    void SetUp() override {
        CloudFixture::SetUp();
        // Has to follow the base SetUp, whose reset clears userName.
        GlobalVariablesState::userName = "me";
        ListController::ownedBuildings.clear();
        ListController::ownedBuildingsNames.clear();
        ListControllerFriends::friendsBuildings.clear();
        ListControllerFriends::friendsBuildingsNames.clear();
        ListControllerWaiting::attackedBuildings.clear();
        ListControllerWaiting::attackedBuildingIDs.clear();
    }
    void TearDown() override {
        // Not covered by the shared reset, so it would carry over into the next test.
        GameDataStats::lv1wsDon = 0;
        CloudFixture::TearDown();
    }

    // The hub's two pages with their lists, as a new hub would build them.
    void buildHub() {
        hub = &content::ui::canvas("HubCanvas");
        content::buildOwnedList(content::ui::stretch(*hub, "OwnedPage"));
        content::buildRivalLists(content::ui::stretch(*hub, "RivalsPage"));
    }
    void unloadHub() {
        // The frame after destroy lets the removal take effect. The hub pointer is not cleared, so
        // call buildHub before using rows again.
        engine::destroy(hub);
        frames(1);
    }
    // Searches depth first, starting with the object itself, and returns the first match or null.
    static engine::GameObject* below(engine::GameObject& o, const std::string& name) {
        if (o.name == name) return &o;
        for (engine::GameObject* c : o.children())
            if (engine::GameObject* f = below(*c, name)) return f;
        return nullptr;
    }
    // A list that is not found gives an empty result, just like a list without rows.
    std::vector<engine::GameObject*> rows(const char* list) {
        engine::GameObject* l = below(*hub, list);
        return l ? l->find("Content")->children() : std::vector<engine::GameObject*>{};
    }
    // The row must have that label with a Text on it; neither lookup is checked for null.
    static std::string text(engine::GameObject* row, const char* label) {
        return row->find(label)->getComponent<engine::Text>()->text;
    }
};

}  // namespace worldtest
