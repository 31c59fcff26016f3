#pragma once
// A battle scene reduced to what the outcome recording needs, against a real wijk-cloud: the loading
// screen, the attacked building's labels, the win panel's recorder and returns, and a hub to go back to.

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "battle/UIScript.hpp"
#include "outcome/GetDataWinBuilding.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "startup/BackToMenu.hpp"
#include "support/cloud_fixture.hpp"

namespace outcometest {

using G = GlobalVariablesState;
using nlohmann::json;

// A cloud fixture that can make its cloud refuse the game's requests and accept them again, with a
// hub scene to return to.
struct WriteFixture : testsupport::CloudFixture {
    void SetUp() override {
        CloudFixture::SetUp();
        engine->scenes().add("VODERURAV", [](engine::Scene&) { engine::createObject("HubMarker"); },
                             {"4. Scenes/VODERURAV"});
    }

    // Cloud given by options of its own (a cloud that refuses requests without a token).
    // rules: a rules document in force instead of the shipped one [opt].
    void restartCloud(bool requireAuth, const std::string& rules = "") {
        server->stop();
        cloud::ServerOptions o;
        o.dataDir = dir.path();
        o.threads = 4;
        o.requireAuth = requireAuth;
        if (!rules.empty()) {
            o.rulesFile = dir.path() + "/rules.json";
            std::ofstream(o.rulesFile) << rules;
        }
        server = std::make_unique<cloud::Server>(o);
        server->start();
        G::firebaseLinkBeta = G::firebaseLinkToBeUsed = server->baseUrl();
    }

    // Signs a new player up with the cloud; returns its user id and keeps its ID token for useToken().
    std::string signUp() {
        std::string uid;
        http::Request r{http::Method::Post,
                        server->baseUrl() + "v1/accounts:signUp",
                        "{}",
                        "application/json",
                        http::Delivery::MainThread,
                        "key=K"};
        client->send(
            std::move(r),
            [&](const http::Response& a) {
                json answer = json::parse(a.body);
                uid = answer.value("localId", "");
                token_ = answer.value("idToken", "");
            },
            [](const std::string& e) { ADD_FAILURE() << e; });
        client->waitForAnswers(std::chrono::seconds(5));
        client->deliver(1e9);
        EXPECT_FALSE(token_.empty());
        return uid;
    }
    // From now on the game's requests carry the token of the player signed up last.
    void useToken() { client->setAuthToken(token_); }
    std::string token_;

    json stored(const std::string& path) { return json::parse(get(path)); }
    bool hubOpen() { return engine->scenes().byName("VODERURAV") != nullptr; }
    bool errorShown(const std::string& part) {
        auto* t = engine->find(RetryingWrite::kErrorTextName);
        auto* b = engine->find(RetryingWrite::kBackButtonName);
        return t && b && t->getComponent<engine::Text>()->text.find(part) != std::string::npos;
    }
    // Steps until the battle clock runs (the defence placed, the opening over); at most 10 s.
    void untilTheClockRuns() {
        for (int i = 0; i < 600 && !(UIScript::instance && UIScript::instance->checkStart); ++i) frames(1);
        ASSERT_TRUE(UIScript::instance && UIScript::instance->checkStart) << "the battle clock never ran";
    }
    void pressBack() {
        engine->find(RetryingWrite::kBackButtonName)->getComponent<engine::Button>()->press();
    }
};

struct OutcomeFixture : WriteFixture {
    engine::GameObject* loadingPanel = nullptr;
    engine::GameObject* winPanel = nullptr;
    engine::GameObject* dataPanel = nullptr;
    GetDataWinBuilding* win = nullptr;

    void SetUp() override {
        WriteFixture::SetUp();
        G::userName = "attacker";
        engine->scenes().add("Aanval30", [this](engine::Scene&) { buildBattle(); });
    }

    void chooseBuilding(const std::string& id, const std::string& ownerLabel) {
        G::buildingIDattack = id;
        G::buildingName = "Cafe " + id;
        G::buildingType = "cafe";
        G::ownerProperty = ownerLabel;
    }

    static engine::Text& label(engine::GameObject& parent, const char* name, const std::string& text) {
        auto& t = engine::createObject(name, &parent).addComponent<engine::Text>();
        t.text = text;
        return t;
    }

    void buildBattle() {
        auto& holder = engine::createObject("LoadingScreen");
        holder.tag = "loadingScreen";
        loadingPanel = &engine::createObject("LoadingPanel", &holder);
        auto& bar = engine::createObject("Bar", loadingPanel).addComponent<engine::Image>();
        bar.gameObject().tag = "progressBar";
        loadingPanel->setActive(false);

        winPanel = &engine::createObject("WinPanel");
        win = &winPanel->addComponent<GetDataWinBuilding>();
        dataPanel = &engine::createObject("InfoPanel", winPanel);
        win->dataPanel = engine::Handle<engine::GameObject>(dataPanel);
        win->buildingID = engine::Handle<engine::Text>(&label(*dataPanel, "ID", G::buildingIDattack));
        win->buildingName = engine::Handle<engine::Text>(&label(*dataPanel, "Name", G::buildingName));
        win->buildingType = engine::Handle<engine::Text>(&label(*dataPanel, "Type", G::buildingType));
        win->backToMenu = engine::Handle<BackToMenu>(&winPanel->addComponent<BackToMenu>());
        win->backWithoutBuilding =
            engine::Handle<BackToMenuAfterLoss>(&winPanel->addComponent<BackToMenuAfterLoss>());
    }

    void openBattle() { engine->scenes().loadNow("Aanval30", engine::LoadMode::Single); }
};

}  // namespace outcometest
