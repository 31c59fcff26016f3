// What a battle leaves behind, on the result panels' controls. After a win: the match record and the
// building's transfer in one write (the hub opens once the cloud has stored it, or when the player
// goes back without it), and, once it is stored, the map building marked as taken. After a loss: the
// map building resting for its cool-down, the building onto the waiting list, and the loss record (the hub opens once it is
// stored, or when the player goes back without it).
#include "content/BattleOutcome.hpp"

#include "content/UiBuilder.hpp"
#include "defence/RetryingWrite.hpp"
#include "outcome/GetDataLostBuilding.hpp"
#include "outcome/GetDataWinBuilding.hpp"
#include "outcome/VERLIES.hpp"
#include "outcome/WINST.hpp"
#include "startup/BackToMenu.hpp"
#include "state/GlobalVariablesState.hpp"
#include "world/ListControllerSurrounding.hpp"
#include "world/ListControllerWaiting.hpp"

namespace content {

using namespace ui;
using engine::Handle;
using engine::Text;
using G = GlobalVariablesState;

namespace {

// The attacked building as a nearby-list row, hidden: what the waiting list takes from a lost battle.
GameObject& attackedBuildingRow() {
    GameObject& row = engine::createObject("AttackedBuildingRow");
    auto& item = row.addComponent<ListItemControllerSurrounding>();
    auto text = [&](const char* name, const std::string& value) {
        auto& t = engine::createObject(name, &row).addComponent<Text>();
        t.text = value;
        return Handle<Text>(&t);
    };
    item.Location = text("Location", G::buildingName);
    item.BuildingID = text("BuildingID", G::buildingIDattack);
    item.BuildingType = text("BuildingType", G::buildingType);
    item.Owner = text("Owner", G::ownerProperty);
    item.Earnings = text("Earnings", "");
    row.setActive(false);
    return row;
}

}  // namespace

void extendBattleScene(BattleSceneParts& parts) {
    GameObject& system = *parts.system;

    // The win panel names the building it records; it is hidden once the record is under way.
    const Color light = Color::rgb(235, 245, 235);
    auto& name = label(*parts.winPanel, "BuildingName", {{0.5f, 0.5f}, {0, -45}, {800, 70}}, G::buildingName,
                       44, light);
    auto& type = label(*parts.winPanel, "BuildingType", {{0.5f, 0.5f}, {0, -95}, {800, 40}}, G::buildingType,
                       30, light);
    // A long name or type is set smaller to stay on its line; never cut, as the transfer reads them.
    oneLine(name, 24);
    oneLine(type, 20);
    auto& id = label(*parts.winPanel, "BuildingID", {{0.5f, 0.5f}, {0, 0}, {10, 10}}, G::buildingIDattack, 1);
    id.gameObject().setActive(false);
    auto& win = system.addComponent<GetDataWinBuilding>();
    win.dataPanel = Handle<GameObject>(parts.winPanel);
    win.buildingName = Handle<Text>(&name);
    win.buildingType = Handle<Text>(&type);
    win.buildingID = Handle<Text>(&id);
    win.backToMenu = Handle<BackToMenu>(&system.addComponent<BackToMenu>());
    auto& backAfterLoss = system.addComponent<BackToMenuAfterLoss>();
    win.backWithoutBuilding = Handle<BackToMenuAfterLoss>(&backAfterLoss);
    auto& taken = system.addComponent<WINST>();
    taken.text = Handle<Text>(&id);
    win.taken = Handle<WINST>(&taken);  // the map building is taken once the cloud holds the transfer
    parts.winButton->onClick.addListener([w = Handle<GetDataWinBuilding>(&win)] {
        if (w) w->GetData();  // goes back to the hub once the building is stored
    });

    // The loss: the waiting list of this scene is hidden; the hub's own reads the settings store.
    GameObject& waiting = engine::createObject("WaitingContent");
    waiting.tag = "WaitingContent";
    waiting.addComponent<ListControllerWaiting>();
    waiting.setActive(false);
    auto& loss = system.addComponent<GetDataLostBuilding>();
    loss.dataPanel = Handle<GameObject>(&attackedBuildingRow());
    loss.backToMenu = Handle<BackToMenuAfterLoss>(&backAfterLoss);  // once the loss record is stored
    // A battle whose defence cannot be read is not fought: back to the hub, nothing recorded.
    parts.defenceFailureButton->onClick.addListener([b = Handle<BackToMenuAfterLoss>(&backAfterLoss)] {
        if (b) b->popupvoid();
    });
    // A loss record the cloud does not take says why on the loss panel, which stays on screen, in place
    // of its line, with the way back without it in place of its control.
    auto& record = system.addComponent<RetryingWrite>();
    Text& why = label(*parts.losePanel, RetryingWrite::kErrorTextName, {{0.5f, 0.5f}, {0, 5}, {800, 260}}, "",
                      34, Color::rgb(255, 215, 205));
    why.gameObject().setActive(false);
    record.errorText = Handle<Text>(&why);
    engine::Button& without =
        button(*parts.losePanel, RetryingWrite::kBackButtonName, {{0.5f, 0}, {0, 120}, {700, 140}},
               RetryingWrite::kBackCaption,
               [r = Handle<RetryingWrite>(&record)] {
                   if (r) r->goBack();
               },
               "button red");
    without.gameObject().setActive(false);
    record.backButton = Handle<engine::Button>(&without);
    loss.record = Handle<RetryingWrite>(&record);
    // While the cloud judges the battle, the panel says so where its line stood.
    auto& message = system.addComponent<OutcomeMessage>();
    Text& waitLine = label(*parts.losePanel, OutcomeMessage::kTextName, {{0.5f, 0.5f}, {0, 5}, {800, 200}}, "",
                           34, Color::rgb(235, 235, 245));
    waitLine.gameObject().setActive(false);
    message.text = Handle<Text>(&waitLine);
    loss.message = Handle<OutcomeMessage>(&message);
    auto& resting = system.addComponent<VERLIES>();
    resting.text = Handle<Text>(&id);
    parts.lossButton->onClick.addListener([l = Handle<GetDataLostBuilding>(&loss), v = Handle<VERLIES>(&resting),
                                           pressed = Handle<GameObject>(&parts.lossButton->gameObject()),
                                           line = Handle<GameObject>(parts.losePanel->find("Line"))] {
        // The control is one-shot: it and the panel's line make room for what the record meets.
        if (pressed) pressed->setActive(false);
        if (line) line->setActive(false);
        if (l) l->GetData();  // goes back to the hub once the loss record is stored
        if (v) v->popupvoid();
    });
}

void buildGameBattleScene(engine::Scene& scene) {
    BattleSceneParts parts = buildBattleScene(scene);
    extendBattleScene(parts);
}

}  // namespace content
