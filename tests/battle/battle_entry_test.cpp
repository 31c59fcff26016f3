// A battle entered from a map building's panel or from a hub row: the units played belong to the
// battle and go with it, so nothing of it is left on the map, in the hub or in the next battle.
#include <gtest/gtest.h>

#include "battle/AttackingCharController.hpp"
#include "battle/DragGameObject.hpp"
#include "battle_fixture.hpp"
#include "content/BattleScene.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/http/requests.hpp"
#include "server/lib/server.hpp"
#include "startup/ToAanval30.hpp"
#include "state/GlobalVariablesState.hpp"
#include "support/process.hpp"
#include "world/VisibilityMapbox.hpp"

using namespace battletest;
using engine::GameObject;
using engine::Handle;
using engine::InputDriver;
using G = GlobalVariablesState;

namespace {

struct Entry : BattleWorld {
    Handle<ToAanval30> panelAttack, rowAttack;
    Handle<GameObject> map;

    ToAanval30& attackControl(GameObject& on) {
        auto& a = on.addComponent<ToAanval30>();
        auto& id = engine::createObject("BuildingCode", &on).addComponent<engine::Text>();
        id.text = "w1";
        a.buildingID = Handle<engine::Text>(&id);
        return a;
    }

    // The battle opens with its claim: a cloud answers it.
    testsupport::TempDir dir;
    std::unique_ptr<cloud::Server> server;
    std::unique_ptr<http::Client> client;

    void SetUp() override {
        BattleWorld::SetUp();
        cloud::ServerOptions o;
        o.dataDir = dir.path();
        o.threads = 2;
        server = std::make_unique<cloud::Server>(o);
        server->start();
        client = std::make_unique<http::Client>();
        http::setDefaultClient(client.get());
        engine.addQueueStep([this] { client->deliver(engine::Time::time); });
        G::firebaseLinkToBeUsed = server->baseUrl();
        G::userName = "attacker";
        // The hub comes first and the map second, as at start-up: when the hub goes, the map is the
        // scene left to be active.
        engine::scenes().add("VODERURAV",
                             [this](engine::Scene&) {
                                 rowAttack =
                                     Handle<ToAanval30>(attackControl(engine::createObject("OwnersRow")));
                             },
                             {"4. Scenes/VODERURAV"});
        engine::scenes().add("Mapbox", [this](engine::Scene&) {
            GameObject& m = engine::createObject("Map");
            map = Handle<GameObject>(m);
            // The building's panel control lies under the map, which hides once the attack begins.
            panelAttack = Handle<ToAanval30>(attackControl(engine::createObject("Building", &m)));
            engine::createObject("MapSystem").addComponent<VisibilityMapbox>().mapbox = map;
        });
        engine::scenes().add("Aanval30", content::buildBattleScene);
        SpawningDefence::providedLayout = std::vector<CharacterPosition>{};  // the default one, read from nowhere
        engine::scenes().loadNow("VODERURAV", engine::LoadMode::Single);
        engine::scenes().loadNow("Mapbox", engine::LoadMode::Additive);
        frames(2);
    }

    void TearDown() override {
        http::setDefaultClient(nullptr);
        BattleWorld::TearDown();
    }

    // Drags hand card 1 onto the field and lets go; returns the unit it placed (nullptr when none).
    GameObject* playCard() {
        UIScript* ui = UIScript::instance.get();
        ui->progressBar->setFillAmount(1);
        ui->progressBar2->setFillAmount(1);
        frames(1);
        auto& card = *InputDriver::findShown("Card1")->getComponent<DragGameObject>();
        std::vector<Handle<GameObject>> before = deployed();
        auto at = [&] { return InputDriver::screenPointOf(card.gameObject())->x; };
        InputDriver::pointerDown(*InputDriver::screenPointOf(card.gameObject()));
        frames(1);
        for (float y = 200; y <= 600; y += 50) {
            InputDriver::pointerMove({at(), y});
            frames(1);
        }
        InputDriver::pointerUp({at(), 600});
        frames(2);
        for (const auto& u : deployed())
            if (std::find(before.begin(), before.end(), u) == before.end()) return u.get();
        return nullptr;
    }

    // Deployed attackers of every loaded scene (a card's preview has its controller off).
    static std::vector<Handle<GameObject>> deployed() {
        std::vector<Handle<GameObject>> out;
        for (engine::Scene* s : engine::scenes().loaded())
            for (GameObject* r : s->roots())
                if (auto* a = r->getComponentInChildren<AttackingCharController>(true); a && a->enabled())
                    out.emplace_back(r);
        return out;
    }
};

}  // namespace

TEST_F(Entry, should_keep_the_units_of_a_battle_in_it_whether_entered_from_the_map_or_a_hub_row) {
    for (bool fromMap : {true, false}) {
        SCOPED_TRACE(fromMap ? "from the map's panel" : "from a hub row");
        if (!engine::scenes().byName("VODERURAV")) {  // back in the hub, as after a battle
            engine::scenes().loadNow("VODERURAV", engine::LoadMode::Additive);
            engine::scenes().setActive(engine::scenes().byName("VODERURAV"));
            G::InAttack = false;
            frames(2);
        }
        ASSERT_TRUE(map->activeSelf());
        (fromMap ? panelAttack : rowAttack)->popupvoid();
        for (int i = 0; i < 120 && !UIScript::instance; ++i) {
            client->waitForAnswers(std::chrono::seconds(5));
            frames(1);
        }
        ASSERT_TRUE(UIScript::instance) << "the battle never loaded";
        engine::Scene* battle = engine::scenes().byName("Aanval30");
        EXPECT_EQ(engine::scenes().active(), battle);
        seconds(3);  // the hub has gone (the battle's spawner unloads it) and the clock runs
        EXPECT_EQ(engine::scenes().byName("VODERURAV"), nullptr);
        EXPECT_FALSE(map->activeSelf());
        EXPECT_EQ(engine::scenes().active(), battle);

        GameObject* unit = playCard();
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->scene(), battle);
        // Even with another scene active (nothing in the game does that mid-battle) a card's unit is
        // the battle's.
        engine::scenes().setActive(engine::scenes().byName("Mapbox"));
        GameObject* second = playCard();
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->scene(), battle);
        engine::scenes().setActive(battle);

        engine::scenes().unloadAsync(battle);
        frames(1);
        EXPECT_TRUE(deployed().empty()) << deployed().size() << " units outlived their battle";
        EXPECT_EQ(UIScript::instance.get(), nullptr);
    }
}
