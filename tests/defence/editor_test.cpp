// The defence editor's cards, placed defenders, budget and details screen in a small scene.

#include <gtest/gtest.h>

#include "battle/DefenceCharController.hpp"
#include "battle/ShotEffects.hpp"
#include "defence/DefenceDragGameObject.hpp"
#include "defence/DefenceDragOnField.hpp"
#include "defence/DefenceSpawner.hpp"
#include "defence/DefenceUIScript.hpp"
#include "defence/detailScreen.hpp"
#include "platform/engine/audio.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/random.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "state/GameDataStats.hpp"

using namespace engine;

namespace {

// The Border object is created at the origin and never moved, so this has to stay 0; the releases
// exactly on the line and at the margin are computed from it.
constexpr float kBorder = 0;          // world z of the border line
constexpr float kTemplateY = -6.09f;  // the defender templates' own height

// Plays are counted by clip name through Audio::playCount, so the name is what matters; the 100
// equal samples only give the clip some content.
ClipRef clip(const std::string& name) {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->samples.assign(100, 0.1f);
    return c;
}

// A defender as the battle lays one out: container, unit object (child 0) with its model (child 0),
// health bar (child 1 of the container), and on the unit object child 2: the card look.
Template defenderTemplate(const std::string& kind) {
    // The kind is captured by value because the lambda runs later, whenever an instance is built.
    // The order of the createObject calls matters: tests reach the parts by index, with the unit
    // at 0 and the health bar at 1 under the root, and the model, flash and card look at 0, 1 and
    // 2 under the unit.
    return Template([kind](GameObject* parent) -> GameObject& {
        GameObject& root = createObject(kind, parent);
        root.transform().localPosition = {0, kTemplateY, 0};
        GameObject& unit = createObject("Unit", &root);
        unit.tag = "DefendingChar";
        unit.addComponent<DefenceCharController>().characterName = kind;
        unit.addComponent<AudioSource>();
        auto& sounds = unit.addComponent<SoundsCharacter>();
        // One clip per list means any pick yields the same name, so the sound test can compare
        // exact counts.
        sounds.dropSounds = {clip("drop")};
        sounds.voiceSounds = {clip("voice")};
        createObject("Model", &unit);
        createObject("Flash", &unit).setActive(false);
        createObject("CardLook", &unit).setActive(false);
        createObject("HealthBar", &root);
        return root;
    });
}

// SetUp builds a border at z 0, a world for placed defenders, a budget of 20 points and two cards
// on the tray side of the border, at z -3. The raw pointers refer to objects of that scene. Tests
// call the mouse handlers directly and step frames in between, so the order of handler, move and
// frame is part of each scenario.
struct EditorTest : ::testing::Test {
    Engine engine;
    DefenceUIScript* budget = nullptr;
    DefenceSpawner* catalogue = nullptr;
    Text* points = nullptr;
    GameObject* world = nullptr;
    std::vector<DefenceDragGameObject*> cards;

    void SetUp() override {
        GameObject& cam = createObject("Camera");
        cam.tag = "MainCamera";
        cam.addComponent<Camera>();
        cam.transform().localPosition = {0, 10, -12};
        cam.transform().lookAt({0, -6, 0});
        createObject("Border").tag = "Border";
        world = &createObject("World");
        world->tag = "sceneWorld";
        GameObject& info = createObject("InfoButtonHolder");
        info.tag = "InfoButton";
        // The holder stays active and carries the tag, so a lookup by tag finds it, while the
        // button below it starts hidden; picking up a defender is expected to show it.
        createObject("InfoButton", &info).setActive(false);

        auto& ui = createObject("Budget");
        budget = &ui.addComponent<DefenceUIScript>();
        budget->startElixerPoints = 20;
        points = &createObject("Points", &ui).addComponent<Text>();
        budget->ElixerText = Handle<Text>(points);

        catalogue = &createObject("Catalogue").addComponent<DefenceSpawner>();
        // These lists run in parallel: index 1 is "D4", the BuffBill template, its two sprites and
        // the second card. Adding a defender means extending all of them in the same order.
        catalogue->spawiningObjectsNames = {"D6", "D4"};
        catalogue->spawnDefenceObjects = {defenderTemplate("Colt"), defenderTemplate("BuffBill")};
        catalogue->spawningObjectsSpritesEnabled = {"colt", "buffbill"};
        catalogue->spawningObjectsSpritesDisabled = {"colt_disabled", "buffbill_disabled"};
        int i = 0;
        for (const char* cost : {"3", "5"}) {
            GameObject& card = createObject(std::string("Card") + cost);
            // The two cards end up at x -2 and 2, both at z -3 and so behind the border.
            card.transform().localPosition = {-2.0f + 4 * i++, -6, -3};
            card.addComponent<Image>().sprite = "card";
            // The sprite is named after the price, and the tests expect playing the card to take
            // off just that: 20 becomes 17 for the first card and 15 for the second. Being child
            // 0, it is also what a preview hides.
            createObject("Cost", &card).addComponent<Image>().sprite = cost;
            auto& drag = card.addComponent<DefenceDragGameObject>();
            // cards.size() is read before the push below, so it is the index of the card being
            // built: 0, then 1.
            drag.SpawningObjectName = catalogue->spawiningObjectsNames[cards.size()];
            cards.push_back(&drag);
            catalogue->DefenceCards.emplace_back(&card);
        }
        engine.step(1.0f / 60);  // start steps
    }
    // Input state is static, so a button left held by a failed test would otherwise carry over
    // into the next one.
    void TearDown() override { Input::reset(); }

    void frame() { engine.step(1.0f / 60); }
    // The button is only queued here; the frame that follows makes it current, so handlers called
    // afterwards see it held or released.
    void hold(bool down) {
        Input::queueButton(0, down);
        frame();
    }
    // The tag sits on the container, so a result's child 0 is the unit object with the drag
    // component.
    std::vector<GameObject*> placed() { return findAllWithTag("SaveDefenceToFirebase"); }

    // Drags card i to world z (x kept) with the pointer held, then lets go.
    void playCard(int i, float z, float x = 1) {
        DefenceDragGameObject& card = *cards[i];
        hold(true);
        card.onMouseDown();
        // The card is moved directly instead of through onMouseDrag, which puts it at an exact z
        // without converting from screen coordinates. Its y is kept.
        card.transform().setPosition({x, card.transform().position().y, z});
        frame();
        // The release handler runs while the button still counts as held, after one frame with the
        // card at its target; the button itself goes up only afterwards.
        card.onMouseUp();
        hold(false);
    }
};

// The limit is a flat 3 points whatever the card costs, so the card of 5 is playable at 3 and
// drives the balance below zero.
TEST_F(EditorTest, should_let_any_card_be_played_from_3_points_and_none_below) {
    struct Case {
        float left;
        bool canDrag;
        const char* look;
    };
    // Both sides of the limit are tried on the card of cost 5: 3 points enable it although they
    // don't cover the price, 2.9 disable it and swap in the disabled sprite.
    for (Case c : {Case{3, true, "buffbill"}, Case{2.9f, false, "buffbill_disabled"}}) {
        SCOPED_TRACE(c.left);
        DefenceUIScript::currentElixerPoints = c.left;
        frame();
        EXPECT_EQ(cards[1]->canDrag, c.canDrag);
        EXPECT_EQ(cards[1]->gameObject().getComponent<Image>()->sprite, c.look);
    }
    DefenceUIScript::currentElixerPoints = 2.9f;
    frame();
    Vector3 rest = cards[1]->transform().position();
    cards[1]->onMouseDown();
    // The pointer moves far away, so an unchanged position shows that the drag was refused and not
    // that there was nowhere to go.
    Input::queuePointerMove({900, 1500});
    frame();
    cards[1]->onMouseDrag();
    EXPECT_EQ(cards[1]->transform().position(), rest);  // not dragged

    DefenceUIScript::currentElixerPoints = 3;
    frame();
    playCard(1, 2);  // the cost-5 card
    ASSERT_EQ(placed().size(), 1u);
    // 3 - 5 = -2: the balance isn't held at zero, and the text below has to show the minus sign.
    EXPECT_FLOAT_EQ(DefenceUIScript::currentElixerPoints, -2);
    frame();
    frame();
    EXPECT_EQ(points->text, "-2");
}

// The comparison with the border is strict: z 0 sends the card back without charge, z 0.01 places
// the defender.
TEST_F(EditorTest, should_return_a_card_released_exactly_on_the_border_and_place_one_just_beyond_it) {
    Vector3 rest = cards[0]->transform().position();
    playCard(0, kBorder);
    EXPECT_TRUE(placed().empty());
    EXPECT_EQ(cards[0]->transform().position(), rest);
    EXPECT_FLOAT_EQ(DefenceUIScript::currentElixerPoints, 20);

    playCard(0, kBorder + 0.01f, 1.5f);
    ASSERT_EQ(placed().size(), 1u);
    GameObject& d = *placed()[0];
    EXPECT_EQ(d.parent(), world);
    // World stands at the origin, so local and world positions agree. The height comes from the
    // template, -6.09, and not from the card, which lies at -6.
    EXPECT_EQ(d.transform().localPosition, (Vector3{1.5f, kTemplateY, kBorder + 0.01f}));
    // The template has neither this component nor a collider, so both must have been added by the
    // placing.
    EXPECT_NE(d.child(0)->getComponent<DefenceDragOnField>(), nullptr);
    EXPECT_TRUE(d.child(0)->getComponent<BoxCollider>()->isTrigger);
    EXPECT_EQ(cards[0]->transform().position(), rest);
    EXPECT_EQ(cards[0]->gameObject().childCount(), 1u);  // the preview is gone
    EXPECT_TRUE(cards[0]->gameObject().child(0)->activeSelf());
    EXPECT_FLOAT_EQ(DefenceUIScript::currentElixerPoints, 17);
}

// The preview hangs under the card as child 1, after the cost, and exists only while the card is
// beyond the border.
TEST_F(EditorTest, should_show_a_still_preview_while_a_card_is_held_over_the_field) {
    DefenceDragGameObject& card = *cards[1];
    hold(true);
    card.transform().setPosition({0, -6, 3});
    frame();
    ASSERT_EQ(card.gameObject().childCount(), 2u);
    GameObject& preview = *card.gameObject().child(1);
    // Without its tag and with its controller disabled, the preview can't be found as a defending
    // unit and doesn't act as one.
    EXPECT_EQ(preview.child(0)->tag, "Untagged");
    EXPECT_FALSE(preview.child(0)->getComponent<DefenceCharController>()->enabled());
    EXPECT_FALSE(preview.child(1)->activeSelf());  // health bar
    EXPECT_NEAR(preview.transform().position().y, kTemplateY + 0.1f, 1e-5);
    EXPECT_FALSE(card.gameObject().getComponent<Image>()->enabled());
    EXPECT_FALSE(card.gameObject().child(0)->activeSelf());
    card.transform().setPosition({0, -6, -3});  // back over the tray
    frame();
    EXPECT_EQ(card.gameObject().childCount(), 1u);
    EXPECT_TRUE(card.gameObject().getComponent<Image>()->enabled());
    hold(false);
}

// A full round trip: 20 - 5 = 15 on placing, then 15 + 5 = 20 when the defender is dragged back
// and removed.
TEST_F(EditorTest, should_refund_the_cards_cost_for_a_new_defender_and_for_a_stored_one) {
    for (bool stored : {false, true}) {
        SCOPED_TRACE(stored);
        // The balance is static and reset on each pass, so the second pass doesn't depend on the
        // first.
        DefenceUIScript::currentElixerPoints = 20;
        playCard(1, 3);
        ASSERT_EQ(placed().size(), 1u);
        auto* d = placed()[0]->child(0)->getComponent<DefenceDragOnField>();
        frame();  // its start: the refund value
        // Set only after the start frame, so both passes go through the same start and differ just
        // in this flag at release.
        d->existingDefence = stored;
        EXPECT_FLOAT_EQ(DefenceUIScript::currentElixerPoints, 15);
        hold(true);
        d->onMouseDown();
        // -5.39 is the height of a picked-up defender, -6.09 + 0.7; z -2 is well past the 0.6
        // margin, so the release removes it.
        placed()[0]->transform().setPosition({1, -5.39f, -2});
        frame();
        EXPECT_FALSE(d->gameObject().child(0)->activeSelf());  // the card look while behind the line
        EXPECT_TRUE(d->gameObject().child(2)->activeSelf());
        d->onMouseUp();
        hold(false);
        EXPECT_TRUE(placed().empty());
        EXPECT_FLOAT_EQ(DefenceUIScript::currentElixerPoints, 20);
        EXPECT_TRUE(cards[1]->canDrag);
    }
}

// Looks and removal have different limits: at z -0.6 the defender already shows its card look, yet
// letting go there keeps it. Only a release further back takes it off the field.
TEST_F(EditorTest, should_keep_a_defender_let_go_exactly_at_the_margin_and_put_it_down_where_it_stood) {
    playCard(0, 3);
    GameObject& root = *placed()[0];
    auto* d = root.child(0)->getComponent<DefenceDragOnField>();
    frame();
    hold(true);
    d->onMouseDown();
    EXPECT_NEAR(root.transform().position().y, kTemplateY + 0.7f, 1e-5);
    EXPECT_TRUE(findWithTag("InfoButton")->child(0)->activeSelf());
    EXPECT_EQ(DefenceDragOnField::characterSelect, "Colt");
    // Exactly the border minus the margin, with the lifted height kept so that the release has to
    // bring it down.
    root.transform().setPosition({1, root.transform().position().y, kBorder - 0.6f});
    frame();
    EXPECT_TRUE(d->gameObject().child(2)->activeSelf());  // shown as a card while held there
    d->onMouseUp();
    hold(false);
    ASSERT_EQ(placed().size(), 1u);  // but kept
    EXPECT_NEAR(root.transform().position().y, kTemplateY, 1e-5);
    EXPECT_TRUE(d->gameObject().child(1)->activeSelf());
}

// Putting a defender down plays its drop sound at once per release, while a voice line follows
// only sometimes and about half a second later.
TEST_F(EditorTest,
       should_sound_a_defender_put_down_and_now_and_then_its_voice_but_not_one_placed_from_a_card) {
    Audio::clearRecord();
    playCard(0, 3);
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(Audio::playCount("drop") + Audio::playCount("voice"), 0u);  // placing plays nothing

    // A fixed seed makes the sequence of draws, and so the number of voice lines, the same on
    // every run.
    Random::global().seed(7);
    auto* d = placed()[0]->child(0)->getComponent<DefenceDragOnField>();
    const int puts = 80;
    for (int i = 0; i < puts; ++i) {
        std::size_t before = Audio::playCount("voice");
        d->onMouseDown();
        d->onMouseUp();
        // 29 frames are 0.483 s and the three after them bring it to 0.533 s, so a voice line due
        // at half a second falls between the two checks. This also lets it finish its wait before
        // the next round.
        for (int f = 0; f < 29; ++f) frame();  // not yet half a second
        EXPECT_EQ(Audio::playCount("voice"), before);
        for (int f = 0; f < 3; ++f) frame();
        EXPECT_LE(Audio::playCount("voice"), before + 1);
    }
    EXPECT_EQ(Audio::playCount("voice"), static_cast<std::size_t>(d->voiceLines()));
    EXPECT_EQ(Audio::playCount("drop"), static_cast<std::size_t>(puts));
    // About one in four: well inside 8..32 of 80 for any fair draw.
    EXPECT_GE(d->voiceLines(), 8);
    EXPECT_LE(d->voiceLines(), 32);
}

// The category texts are static and tested before any engine exists; the screen itself then needs
// a scene and a frame to fill its labels.
TEST(DetailScreen, should_show_the_kind_and_its_statistics_with_their_categories) {
    struct Case {
        float value;
        const char* speed;
        const char* range;
    };
    // The values sit on the edges. 1.5 is still MEDIUM for both, but at 1 the two scales part: the
    // speed is MEDIUM while the range is already NEARBY.
    const Case cases[] = {
        {1.6f, "FAST (1.6)", "FAR (1.6)"},      {1.5f, "MEDIUM (1.5)", "MEDIUM (1.5)"},
        {1.2f, "MEDIUM (1.2)", "MEDIUM (1.2)"}, {1, "MEDIUM (1)", "NEARBY (1)"},
        {0.5f, "SLOW (0.5)", "NEARBY (0.5)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detailScreen::speedText(c.value), c.speed);
        EXPECT_EQ(detailScreen::rangeText(c.value), c.range);
    }
    Engine engine;
    auto& o = createObject("Details");
    auto& screen = o.addComponent<detailScreen>();
    Text* labels[6];
    for (auto*& l : labels) l = &createObject("L", &o).addComponent<Text>();
    screen.characterNameText = Handle<Text>(labels[0]);
    screen.healthPointsText = Handle<Text>(labels[1]);
    screen.rangeWalkingText = Handle<Text>(labels[2]);
    GameDataStats::hpMarlonSquad = 210;
    GameDataStats::rwMarlonSquad = 1.2f;
    // A shooting range of 3 would read "FAR (3)", so a mix-up of the two ranges can't pass
    // unnoticed.
    GameDataStats::rsMarlonSquad = 3;
    DefenceDragOnField::characterSelect = "MarlonSquad";
    engine.step(0.016f);
    EXPECT_EQ(labels[0]->text, "Marlon Squad");  // as a player reads it
    EXPECT_EQ(labels[1]->text, "210");
    EXPECT_EQ(labels[2]->text, "MEDIUM (1.2)");  // judged on the walking range, not the shooting range
    // A kind outside the balance with no unit to read its figures from: no other unit's figures stay.
    DefenceDragOnField::characterSelect = "Colt";
    engine.step(0.016f);
    EXPECT_EQ(labels[0]->text, "Colt");
    EXPECT_EQ(labels[1]->text, "");
    EXPECT_EQ(labels[2]->text, "");
    // These figures and the selected kind are static, so they are put back for the tests that run
    // after this one.
    GameDataStats::hpMarlonSquad = 0;
    GameDataStats::rwMarlonSquad = GameDataStats::rsMarlonSquad = 0;
    DefenceDragOnField::characterSelect.clear();
}

}  // namespace
