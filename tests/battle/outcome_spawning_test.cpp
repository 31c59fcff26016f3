// Placing the stored defence in the battle, against a real wijk-cloud, and the retag of the attacked
// building after the battle.

#include <gtest/gtest.h>

#include "battle/CharacterPositionsLoad.hpp"
#include "battle/CharacterSet.hpp"
#include "battle/SpawningDefence.hpp"
#include "battle/SpawningDefenceBackup.hpp"
#include "content/BattleOutcome.hpp"
#include "defence/CharacterPositionsSave.hpp"
#include "outcome/VERLIES.hpp"
#include "outcome/WINST.hpp"
#include "outcome_fixture.hpp"
#include "platform/engine/input_driver.hpp"
#include "state/DefenceTable.hpp"
#include "platform/engine/log.hpp"

using namespace engine;
using G = GlobalVariablesState;

namespace {

// A defender template: a root named by its kind, turned a quarter.
Template defender(const std::string& kind) {
    // The lambda keeps its own copy of the kind and builds a new object on each call. The odd
    // place, {100, 3, 100}, matches no position the tests expect, so a defender left where its
    // template stood fails the position checks, while the quarter turn has to survive the placing.
    return Template([kind](GameObject* parent) -> GameObject& {
        GameObject& o = createObject(kind, parent);
        o.transform().localPosition = {100, 3, 100};
        o.transform().setLocalEulerAngles({0, 90, 0});
        return o;
    });
}

// Drives a SpawningDefence through its battle in simulated seconds. The counts, the placed flag
// and the failure text are statics of that class, so they outlive a single spawner and a test has
// to set or check them with earlier battles in mind.
struct SpawningTest : outcometest::WriteFixture {
    SpawningDefence* spawner = nullptr;

    void SetUp() override {
        WriteFixture::SetUp();
        // The counts are static and a default layout leaves them as they were, so without this a
        // test would start from the figures of the one before it.
        SpawningDefence::coltCountSTATIC = SpawningDefence::buffBillCountSTATIC =
            SpawningDefence::marlonCountSTATIC = 0;
        G::ownerProperty = "rival";
    }
    void TearDown() override {
        SpawningDefence::coltCountSTATIC = SpawningDefence::buffBillCountSTATIC =
            SpawningDefence::marlonCountSTATIC = 0;
        WriteFixture::TearDown();
    }
    // Starts a battle on the given building. The ID is set before the spawner exists, and the
    // templates and default layout are filled in before a frame runs; callers then step the time
    // themselves. The owner comes from G::ownerProperty, which SetUp sets to "rival".
    void battle(const std::string& id) {
        G::buildingIDattack = id;
        spawner = &createObject("SpawningDefence").addComponent<SpawningDefence>();
        spawner->coltTemplate = defender("Colt");
        spawner->buffBillTemplate = defender("BuffBill");
        spawner->marlonTemplate = defender("Marlon");
        // Each entry is X, Z and kind, with 0 for Colt, 1 for BuffBill and 2 for Marlon. The kinds
        // here run 1, 2, 0, so kDefaultKinds must list BuffBill, Marlon, Colt in that order;
        // change the two together.
        spawner->positionsDefaultDefense = {{0, 5, 1}, {-2, 6, 2}, {2, 6, 0}};
    }
    void endBattle() {
        // Placed defenders are roots without a parent, so destroying the spawner would not take
        // them along. A handle may already be empty, hence the check.
        for (auto& h : spawner->placed())
            if (h) destroy(h.get());
        destroy(&spawner->gameObject());
        frames(1);
    }
    std::vector<std::string> placedKinds() {
        std::vector<std::string> kinds;
        // A defender that no longer exists is listed as "<gone>", which keeps the order and makes
        // the comparison fail readably instead of following an empty handle.
        for (auto& h : spawner->placed()) kinds.push_back(h ? h->name : "<gone>");
        return kinds;
    }
    // The positions go into the record as raw JSON, so they must be a complete JSON value. The
    // record lies under "rival", so a battle finds it just when the owner fought is "rival" as
    // well.
    void storeLayout(const std::string& id, const std::string& positions) {
        put("rival/ownedProperties/" + id,
            R"({"buildingID":")" + id +
                R"(","buildingName":"n","buildingType":"t","defenceSet":true,"characterPositions":)" +
                positions + "}");
    }
    // The building node with that layout, as the editor's save writes it.
    void storeLayout(const std::string& id, const std::vector<CharacterPosition>& layout) {
        put("rival/ownedProperties/" + id,
            records::dump(CharacterPositionsSave::buildingNode({id, "n", "t", true}, layout)));
    }
    const std::vector<std::string> kDefaultKinds{"BuffBill", "Marlon", "Colt"};
};

// Four characters of kinds 0, 0, 1 and 2 become Colt, Colt, BuffBill, Marlon in stored order, and
// the counts become 2, 1 and 1.
TEST_F(SpawningTest, should_place_the_stored_layout_by_kind_at_the_fixed_height_when_it_comes_and_count_it) {
    storeLayout("b1", R"({"character0":{"positionX":1.5,"positionZ":2,"characterSet":0},)"
                      R"("character1":{"positionX":-1,"positionZ":3.25,"characterSet":0},)"
                      R"("character2":{"positionX":0,"positionZ":4,"characterSet":1},)"
                      R"("character3":{"positionX":2,"positionZ":5,"characterSet":2}})");
    log::Capture log;
    battle("b1");
    // The two steps lie on either side of the read at 1 s: at 0.9 s nothing may stand yet, at 1.1
    // s the answer has come and the layout is placed.
    seconds(0.9f);
    EXPECT_TRUE(spawner->placed().empty());  // asked for at 1 s
    EXPECT_FALSE(SpawningDefence::layoutPlacedSTATIC);
    seconds(0.2f);
    EXPECT_TRUE(SpawningDefence::layoutPlacedSTATIC);
    EXPECT_EQ(placedKinds(), (std::vector<std::string>{"Colt", "Colt", "BuffBill", "Marlon"}));
    GameObject& first = *spawner->placed()[0];
    // X and Z come from the record and the height from the spawner; the template's own 100, 3, 100
    // is replaced entirely.
    EXPECT_EQ(first.transform().position(), (Vector3{1.5f, -6.08999f, 2}));
    EXPECT_EQ(first.parent(), nullptr);
    EXPECT_NEAR(first.transform().eulerAngles().y, 90, 1e-3);  // the template's own turn
    EXPECT_EQ(spawner->placed()[1]->transform().position().y, -6.08999f);
    EXPECT_EQ((std::vector<int>{SpawningDefence::coltCountSTATIC, SpawningDefence::buffBillCountSTATIC,
                                SpawningDefence::marlonCountSTATIC}),
              (std::vector<int>{2, 1, 1}));
    ASSERT_EQ(spawner->fought().size(), 4u);
    EXPECT_EQ(spawner->fought()[1].positionZ, 3.25f);
    EXPECT_TRUE(log.contains("Er zijn WEL database posities gevonden"));
    EXPECT_EQ(spawner->readAttempts(), 1);
}

// Nothing stored under the owner, or no owner at all (then nothing is read).
TEST_F(SpawningTest, should_place_the_default_layout_and_keep_the_last_counts_when_nothing_is_stored) {
    // This layout belongs to "b1", the building of the case without an owner. Were it read there
    // after all, a single Marlon would stand in place of the three default defenders.
    storeLayout("b1", R"({"character0":{"positionX":1,"positionZ":2,"characterSet":2}})");
    for (auto [owner, id, reads] : {std::tuple{"rival", "unowned", 1}, std::tuple{"", "b1", 0}}) {
        SCOPED_TRACE(owner);
        G::ownerProperty = owner;
        // The default layout holds one Colt, so counting it would turn the 4 into 1 or 5; an
        // unchanged 4 shows that placing the default does not touch the counts.
        SpawningDefence::coltCountSTATIC = 4;  // left by a stored layout placed earlier in the run
        log::Capture log;
        battle(id);
        seconds(1.1f);
        EXPECT_TRUE(SpawningDefence::layoutPlacedSTATIC);
        EXPECT_EQ(placedKinds(), kDefaultKinds);
        EXPECT_EQ(spawner->placed()[1]->transform().position(), (Vector3{-2, -6.08999f, 6}));
        EXPECT_EQ(SpawningDefence::coltCountSTATIC, 4);
        EXPECT_EQ(spawner->readAttempts(), reads);
        EXPECT_TRUE(log.contains("Er zijn GEEN database posities gevonden voor dit gebouw"));
        endBattle();
    }
}

// However late the owner's layout answers, the battle waits for it: the default layout never stands
// in for a stored one that is merely slow.
TEST_F(SpawningTest, should_wait_for_a_late_stored_layout_and_place_it_when_it_comes) {
    storeLayout("b1", R"({"character0":{"positionX":1,"positionZ":2,"characterSet":2}})");
    client->setLatency(4);  // the request goes out at 1 s and is answered at 5 s
    battle("b1");
    // At 4.9 s the answer is still 0.1 s away, so an empty field here shows that the wait did not
    // end in the default layout. The next step reaches 5.2 s, just past the answer.
    seconds(4.9f);
    EXPECT_TRUE(spawner->placed().empty());
    EXPECT_FALSE(SpawningDefence::layoutPlacedSTATIC);
    seconds(0.3f);
    EXPECT_TRUE(SpawningDefence::layoutPlacedSTATIC);
    EXPECT_EQ(placedKinds(), (std::vector<std::string>{"Marlon"}));
    EXPECT_EQ(SpawningDefence::marlonCountSTATIC, 1);
    seconds(2);
    EXPECT_EQ(spawner->placed().size(), 1u);  // placed once
}

// A stored layout is judged as a whole: one bad character turns down the good ones beside it, and
// the default is fought instead, with the reason in the log.
TEST_F(SpawningTest, should_fight_the_default_layout_in_place_of_a_stored_one_it_may_not_fight) {
    struct Case {
        const char* what;
        std::vector<CharacterPosition> layout;
        const char* why;
    };
    // The costs follow from the kind: 40 of kind 0 at 3 points make 120, and 300 of kind 1 at 5
    // points make 1500. The last two cases pair a valid character with one whose Z is 40 or whose
    // kind is 7.
    const Case cases[] = {
        {"40 defenders", std::vector<CharacterPosition>(40, CharacterPosition{0, 3, 0}), "costs 120 points"},
        {"300 defenders", std::vector<CharacterPosition>(300, CharacterPosition{1, 4, 1}),
         "costs 1500 points"},
        {"one off the field", {{0, 3, 0}, {0, 40, 2}}, "off the field"},
        {"an unknown kind", {{0, 3, 0}, {3, 6, 7}}, "unknown kind (7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storeLayout("b1", c.layout);
        SpawningDefence::coltCountSTATIC = 9;
        log::Capture log;
        battle("b1");
        seconds(1.2f);
        EXPECT_TRUE(SpawningDefence::layoutPlacedSTATIC);
        EXPECT_EQ(placedKinds(), kDefaultKinds);
        // What fought() reports is the layout that really stands, here the three default defenders
        // and not the stored ones.
        EXPECT_EQ(spawner->fought().size(), 3u);
        EXPECT_EQ(SpawningDefence::coltCountSTATIC, 9);  // the stored layout was not placed
        EXPECT_TRUE(log.contains("is not fought")) << c.what;
        EXPECT_TRUE(log.contains(c.why)) << c.what;
        endBattle();
    }
}

// The stored Marlon is there to be ignored: it appears in neither expected list, so reading the
// cloud would show. The second provided layout, seven of kind 1 at 5 points or 35 in total, gives
// way to the default, so a provided layout is judged too.
TEST_F(SpawningTest, should_place_a_provided_layout_at_once_without_reading_the_cloud) {
    storeLayout("b1", R"({"character0":{"positionX":1,"positionZ":2,"characterSet":2}})");
    for (const auto& [layout, kinds] :
         {std::pair{std::vector<CharacterPosition>{{1, 2, 0}, {-1, 3, 1}},
                    std::vector<std::string>{"Colt", "BuffBill"}},
          std::pair{std::vector<CharacterPosition>(7, CharacterPosition{0, 3, 1}), kDefaultKinds}}) {
        SpawningDefence::providedLayout = layout;
        battle("b1");
        frames(1);
        EXPECT_TRUE(SpawningDefence::layoutPlacedSTATIC);
        EXPECT_EQ(placedKinds(), kinds);
        // Two seconds go past the moment at which a read would otherwise be sent, so a read that
        // was merely delayed would be noticed.
        seconds(2);
        EXPECT_EQ(spawner->readAttempts(), 0);
        EXPECT_EQ(placedKinds(), kinds);
        endBattle();
    }
}

TEST_F(SpawningTest, should_read_a_failed_layout_again_and_say_so_when_it_cannot_be_read_at_all) {
    storeLayout("b1", R"({"character0":{"positionX":1,"positionZ":2,"characterSet":2}})");
    // The stored layout outlives the restart; the Marlon placed at the end of this test comes from
    // it.
    restartCloud(true);  // every read without a token is refused
    battle("b1");
    seconds(2.5f);  // the first read failed, the second is due at 2 s
    EXPECT_EQ(spawner->readAttempts(), 2);
    // The failure text stays empty while attempts remain. It is set once kReadAttempts reads have
    // failed, so a battle that is still trying can be told from one that gave up.
    EXPECT_TRUE(SpawningDefence::layoutFailureSTATIC.empty());
    seconds(20);
    EXPECT_EQ(spawner->readAttempts(), SpawningDefence::kReadAttempts);
    EXPECT_EQ(SpawningDefence::layoutFailureSTATIC, "The defence of this building could not be loaded");
    EXPECT_FALSE(SpawningDefence::layoutPlacedSTATIC);
    EXPECT_TRUE(spawner->placed().empty());  // neither the stored layout nor the default one
    endBattle();

    // A read that fails once and then is answered places the stored layout.
    battle("b1");
    // The first read, at 1 s, is refused. The token arrives at 1.1 s, before the second read at 2
    // s, and the step to 2.3 s takes in that read and its answer.
    seconds(1.1f);
    EXPECT_EQ(spawner->readAttempts(), 1);
    signUp();
    useToken();
    seconds(1.2f);
    EXPECT_EQ(spawner->readAttempts(), 2);
    EXPECT_EQ(placedKinds(), (std::vector<std::string>{"Marlon"}));
    // The failed battle above left its text in this static, so an empty one shows that the failure
    // does not carry over into a later battle.
    EXPECT_TRUE(SpawningDefence::layoutFailureSTATIC.empty());
}

// The shipped battle, when the defence cannot be read at all (an owner whose key the cloud refuses):
// the battle says so over everything, places no defender, and its control goes back to the hub with
// nothing recorded.
TEST_F(SpawningTest, should_show_a_defence_that_cannot_be_read_and_go_back_recording_nothing) {
    engine->scenes().add("Aanval30", content::buildGameBattleScene);
    G::userName = "attacker";
    G::ownerProperty = "rival.x";  // no key of the tree: every read of its layout is refused
    G::buildingIDattack = "b1", G::buildingName = "Cafe b1", G::buildingType = "cafe";
    engine->scenes().loadNow("Aanval30", LoadMode::Single);
    auto* placing = engine->findObjectOfType<SpawningDefence>();
    ASSERT_NE(placing, nullptr);
    EXPECT_EQ(layoutProblem(placing->positionsDefaultDefense), "");  // the default layout may be fought
    seconds(2);
    GameObject* failure = engine->find("BattleCanvas")->find("DefenceFailure");
    ASSERT_NE(failure, nullptr);
    // The failure display exists from the start but is switched off. Its own flag is enough here;
    // once it should be visible, the check is activeInHierarchy, which also needs its parents to
    // be active.
    EXPECT_FALSE(failure->activeSelf());  // still trying
    seconds(20);
    ASSERT_TRUE(failure->activeInHierarchy());
    EXPECT_EQ(failure->find("DefenceFailurePanel/DefenceFailureText")->getComponent<Text>()->text,
              "The defence of this building could not be loaded");
    EXPECT_EQ(findAllWithTag("DefendingChar").size(), 1u);  // the Don's unit alone
    ASSERT_TRUE(InputDriver::tap("DefenceFailureButton"));
    seconds(1.5f);
    EXPECT_TRUE(hubOpen());
    EXPECT_TRUE(stored("allPlayedMatches").is_null());
    EXPECT_TRUE(stored("attacker").is_null());
}

// A card template with the child the card-style placements write, at the path each of them uses.
Template cardAt(const std::string& path) {
    // Builds one nested child per part of the path and puts the CharacterSetAttack on the deepest.
    // For "A/B" the loop makes A from position 0, then B from position 2, and ends when from
    // reaches 4, past the length of 3.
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
    // These placements read the player's own building, userName with buildingIDdefence, and not
    // the owner and building under attack.
    G::userName = "owner";
    put("owner/ownedProperties/mine/characterPositions",
        R"({"character0":{"positionX":1.5,"positionZ":2,"characterSet":0},)"
        R"("character1":{"positionX":-3,"positionZ":4,"characterSet":7}})");
    for (const char* id : {"mine", "empty"}) {
        SCOPED_TRACE(id);
        G::buildingIDdefence = id;
        auto& backup = createObject("Backup").addComponent<SpawningDefenceBackup>();
        backup.cardTemplate = cardAt(SpawningDefenceBackup::kCardPath);
        // Just the backup is given a default layout, so for "empty" it lays out one card and the
        // other component none.
        backup.positionsDefaultDefense = {{0, 5, 1}};
        auto& load = createObject("Load").addComponent<CharacterPositionsLoad>();
        load.cardTemplate = cardAt(CharacterPositionsLoad::kCardPath);
        seconds(3.1f);
        bool stored = std::string(id) == "mine";
        ASSERT_EQ(backup.placed().size(), stored ? 2u : 1u);
        ASSERT_EQ(load.placed().size(), stored ? 2u : 0u);
        if (!stored) continue;
        // The second card is the telling one: its kind, 7, has no defender in battle, yet the card
        // carries the number unchanged. Both components must write to the child at their own
        // kCardPath.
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
    // A plain TEST has no fixture to provide an engine, so one is made here before the first
    // createObject and lives until the test ends.
    Engine engine;
    auto& map = createObject("Map");
    struct Case {
        const char* name;
        const char* tag;
        const char* afterWin;
        const char* afterLoss;
    };
    // Four buildings share the ID "w1" and differ by tag, and one that is already "Wachten" keeps
    // its tag even after a win. "w12" begins with "w1", so matching by the start of the name
    // instead of the whole would retag it wrongly.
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
        // The map is hidden after its buildings are made and before the retag runs, while the
        // label with the ID stays outside it and active.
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
        // The retag changed these tags, so the loss pass needs new buildings; the old ones share
        // their names and would otherwise be candidates again.
        for (GameObject* o : objects) destroy(o);
        map.setActive(true);
    }
}

}  // namespace
