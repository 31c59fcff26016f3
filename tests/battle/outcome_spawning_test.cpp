// Placing the stored defence in the battle, against a real wijk-cloud, and the retag of the attacked
// building after the battle.

#include <gtest/gtest.h>

#include "battle/CharacterPositionsLoad.hpp"
#include "battle/CharacterSet.hpp"
#include "battle/SpawningDefence.hpp"
#include "battle/SpawningDefenceBackup.hpp"
#include "outcome/VERLIES.hpp"
#include "outcome/WINST.hpp"
#include "platform/engine/log.hpp"
#include "support/cloud_fixture.hpp"

using namespace engine;
using G = GlobalVariablesState;

namespace {

// A defender template: a root named by its kind, turned a quarter.
Template defender(const std::string& kind) {
    return Template([kind](GameObject* parent) -> GameObject& {
        GameObject& o = createObject(kind, parent);
        o.transform().localPosition = {100, 3, 100};
        o.transform().setLocalEulerAngles({0, 90, 0});
        return o;
    });
}

struct SpawningTest : testsupport::CloudFixture {
    SpawningDefence* spawner = nullptr;

    void SetUp() override {
        CloudFixture::SetUp();
        SpawningDefence::coltCountSTATIC = SpawningDefence::buffBillCountSTATIC =
            SpawningDefence::marlonCountSTATIC = 0;
        G::ownerProperty = "rival";
    }
    void TearDown() override {
        SpawningDefence::coltCountSTATIC = SpawningDefence::buffBillCountSTATIC =
            SpawningDefence::marlonCountSTATIC = 0;
        CloudFixture::TearDown();
    }
    void battle(const std::string& id) {
        G::buildingIDattack = id;
        spawner = &createObject("SpawningDefence").addComponent<SpawningDefence>();
        spawner->coltTemplate = defender("Colt");
        spawner->buffBillTemplate = defender("BuffBill");
        spawner->marlonTemplate = defender("Marlon");
        spawner->positionsDefaultDefense = {{0, 5, 1}, {-2, 6, 2}, {2, 6, 0}};
    }
    std::vector<std::string> placedKinds() {
        std::vector<std::string> kinds;
        for (auto& h : spawner->placed()) kinds.push_back(h ? h->name : "<gone>");
        return kinds;
    }
    void storeLayout(const std::string& id, const std::string& positions) {
        put("rival/ownedProperties/" + id,
            R"({"buildingID":")" + id +
                R"(","buildingName":"n","buildingType":"t","defenceSet":true,"characterPositions":)" +
                positions + "}");
    }
};

TEST_F(SpawningTest, should_place_the_stored_layout_by_kind_at_the_fixed_height_and_count_it) {
    storeLayout("b1", R"({"character0":{"positionX":1.5,"positionZ":2,"characterSet":0},)"
                      R"("character1":{"positionX":-1,"positionZ":3.25,"characterSet":0},)"
                      R"("character2":{"positionX":0,"positionZ":4,"characterSet":1},)"
                      R"("character3":{"positionX":2,"positionZ":5,"characterSet":2},)"
                      R"("character4":{"positionX":3,"positionZ":6,"characterSet":7}})");
    log::Capture log;
    battle("b1");
    seconds(2.9f);
    EXPECT_TRUE(spawner->placed().empty());  // nothing before the 3 s decision
    EXPECT_EQ(spawner->positionCharacters.size(), 5u);
    seconds(0.2f);
    EXPECT_EQ(placedKinds(), (std::vector<std::string>{"Colt", "Colt", "BuffBill", "Marlon"}));
    GameObject& first = *spawner->placed()[0];
    EXPECT_EQ(first.transform().position(), (Vector3{1.5f, -6.08999f, 2}));
    EXPECT_EQ(first.parent(), nullptr);
    EXPECT_NEAR(first.transform().eulerAngles().y, 90, 1e-3);  // the template's own turn
    EXPECT_EQ(spawner->placed()[1]->transform().position().y, -6.08999f);
    EXPECT_EQ((std::vector<int>{SpawningDefence::coltCountSTATIC, SpawningDefence::buffBillCountSTATIC,
                                SpawningDefence::marlonCountSTATIC}),
              (std::vector<int>{2, 1, 1}));
    EXPECT_TRUE(log.contains("Er zijn WEL database posities gevonden"));
    EXPECT_FALSE(log.contains("arrived after the layout was chosen"));
}

TEST_F(SpawningTest, should_place_the_default_layout_and_keep_the_last_counts_when_nothing_is_stored) {
    SpawningDefence::coltCountSTATIC = 4;  // left by a stored layout placed earlier in the run
    log::Capture log;
    battle("unowned");
    seconds(3.1f);
    EXPECT_EQ(placedKinds(), (std::vector<std::string>{"BuffBill", "Marlon", "Colt"}));
    EXPECT_EQ(spawner->placed()[1]->transform().position(), (Vector3{-2, -6.08999f, 6}));
    EXPECT_EQ(SpawningDefence::coltCountSTATIC, 4);
    EXPECT_TRUE(log.contains("Er zijn GEEN database posities gevonden voor dit gebouw"));
}

// A late stored layout is warned about; a late answer that holds nothing is not.
TEST_F(SpawningTest, should_place_the_default_layout_when_the_stored_one_answers_after_the_decision) {
    storeLayout("b1", R"({"character0":{"positionX":1,"positionZ":2,"characterSet":2}})");
    for (auto [id, late] : {std::pair{"b1", 1u}, std::pair{"unowned", 0u}}) {
        SCOPED_TRACE(id);
        log::Capture log;
        client->setLatency(2.5);  // the request goes out at 1 s and is answered at 3.5 s
        battle(id);
        seconds(4);
        EXPECT_EQ(placedKinds().size(), 3u);                 // the default layout only
        EXPECT_EQ(spawner->positionCharacters.size(), late);  // the late answer only fills the list
        EXPECT_EQ(SpawningDefence::marlonCountSTATIC, 0);
        EXPECT_EQ(log.contains("the stored layout (1 defender(s)) arrived after the layout was chosen at 3 s"),
                  late == 1u);
        client->setLatency(0);
        for (auto& h : spawner->placed())
            if (h) destroy(h.get());
        destroy(&spawner->gameObject());
        frames(1);
    }
}

// A card template with the child the card-style placements write, at the path each of them uses.
Template cardAt(const std::string& path) {
    return Template([path](GameObject* parent) -> GameObject& {
        GameObject& root = createObject("Card", parent);
        GameObject* at = &root;
        std::size_t from = 0;
        while (from <= path.size()) {
            std::size_t slash = path.find('/', from);
            if (slash == std::string::npos) slash = path.size();
            at = &createObject(path.substr(from, slash - from), at);
            from = slash + 1;
        }
        at->addComponent<CharacterSetAttack>();
        return root;
    });
}

TEST_F(SpawningTest,
       should_lay_the_own_stored_layout_out_as_cards_whatever_the_kind_and_the_default_only_for_the_backup) {
    G::userName = "owner";
    put("owner/ownedProperties/mine/characterPositions",
        R"({"character0":{"positionX":1.5,"positionZ":2,"characterSet":0},)"
        R"("character1":{"positionX":-3,"positionZ":4,"characterSet":7}})");
    for (const char* id : {"mine", "empty"}) {
        SCOPED_TRACE(id);
        G::buildingIDdefence = id;
        auto& backup = createObject("Backup").addComponent<SpawningDefenceBackup>();
        backup.cardTemplate = cardAt(SpawningDefenceBackup::kCardPath);
        backup.positionsDefaultDefense = {{0, 5, 1}};
        auto& load = createObject("Load").addComponent<CharacterPositionsLoad>();
        load.cardTemplate = cardAt(CharacterPositionsLoad::kCardPath);
        seconds(3.1f);
        bool stored = std::string(id) == "mine";
        ASSERT_EQ(backup.placed().size(), stored ? 2u : 1u);
        ASSERT_EQ(load.placed().size(), stored ? 2u : 0u);
        if (!stored) continue;
        for (auto [card, path] : {std::pair{backup.placed()[1].get(), SpawningDefenceBackup::kCardPath},
                                  std::pair{load.placed()[1].get(), CharacterPositionsLoad::kCardPath}}) {
            GameObject* child = card->find(path);
            auto* set = child->getComponent<CharacterSetAttack>();
            EXPECT_EQ(set->Character, 7);
            EXPECT_EQ(set->positionX, -3);
            EXPECT_EQ(set->positionZ, 4);
            EXPECT_EQ(child->transform().localPosition, (Vector3{-3, -5.77f, 4}));
        }
    }
}

// The retag finds the map building by the battle's building ID even while the map is hidden.
TEST(RetagTest, should_retag_only_a_plain_map_building_of_that_id_shown_or_hidden) {
    Engine engine;
    auto& map = createObject("Map");
    struct Case {
        const char* name;
        const char* tag;
        const char* afterWin;
        const char* afterLoss;
    };
    const Case cases[] = {
        {"w1", "Building", "spuitgebouwtje", "Wachten"},
        {"w1", "InContentPanel", "spuitgebouwtje", "Wachten"},
        {"w1", "Challenges", "spuitgebouwtje", "Wachten"},
        {"w1", "Wachten", "Wachten", "Wachten"},
        {"w12", "Building", "Building", "Building"},
    };
    for (bool won : {true, false}) {
        std::vector<GameObject*> objects;
        for (const Case& c : cases) {
            GameObject& o = createObject(c.name, &map);
            o.tag = c.tag;
            objects.push_back(&o);
        }
        map.setActive(false);
        auto& label = createObject("IDLabel").addComponent<Text>();
        label.text = "w1";
        if (won) {
            auto& w = createObject("Win").addComponent<WINST>();
            w.text = Handle<Text>(&label);
            w.popupvoid();
            EXPECT_EQ(w.winstpropertyID, "w1");
        } else {
            auto& v = createObject("Loss").addComponent<VERLIES>();
            v.text = Handle<Text>(&label);
            v.popupvoid();
        }
        for (std::size_t i = 0; i < objects.size(); ++i)
            EXPECT_EQ(objects[i]->tag, won ? cases[i].afterWin : cases[i].afterLoss) << i << " won " << won;
        for (GameObject* o : objects) destroy(o);
        map.setActive(true);
    }
}

}  // namespace
