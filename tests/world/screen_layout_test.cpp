// Where a building's floating panel stands on the screen, and labels kept on one line.
#include <gtest/gtest.h>

#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/physics.hpp"
#include "content/MapScene.hpp"
#include "platform/engine/ui_rect.hpp"
#include "platform/render/visuals.hpp"
#include "world/MapViewHelpers.hpp"
#include "world/OneLineText.hpp"

using namespace engine;

namespace {

struct ScreenLayoutTest : ::testing::Test {
    Engine engine;
    Camera* cam = nullptr;
    GameObject* building = nullptr;
    RectTransform* panel = nullptr;
    FollowOnScreen* follow = nullptr;

    void SetUp() override {
        GameObject& c = createObject("Camera");
        c.tag = "MainCamera";
        c.transform().setPosition({0, 0, -10});
        cam = &c.addComponent<Camera>();
        building = &createObject("Building");
        GameObject& root = createObject("PanelCanvas");
        RectTransform::of(root);
        root.addComponent<Canvas>();
        GameObject& p = createObject("Panel", &root);
        panel = &RectTransform::of(p);
        panel->setSizeDelta({640, 320});
        follow = &p.addComponent<FollowOnScreen>();
        follow->target = Handle<GameObject>(building);
        follow->top = 1;
        follow->margins = {20, 20, 400, 290};
    }
    Rect at(Vector3 place) {
        building->transform().setPosition(place);
        engine.step(1.0f / 60);
        return panel->screenRect();
    }
};

}  // namespace

TEST_F(ScreenLayoutTest, should_keep_the_panel_beside_its_building_and_inside_the_screen) {
    // In the middle: centred over the building's top, a gap above it.
    Rect r = at({0, 0, 0});
    Vector3 head = cam->worldToScreenPoint({0, 1, 0});
    EXPECT_NEAR(r.center().x, head.x, 0.5f);
    EXPECT_NEAR(r.y, head.y + follow->gap, 0.5f);

    // Far to the left: at the left margin, still above the building.
    r = at({-9, 0, 0});
    EXPECT_NEAR(r.x, 20, 0.5f);
    EXPECT_GT(r.y, cam->worldToScreenPoint({-9, 1, 0}).y);

    // High up: no room above, so below the building's foot, clear of it.
    r = at({0, 4, 0});
    EXPECT_LE(r.yMax(), cam->worldToScreenPoint({0, 4, 0}).y - follow->gap + 0.5f);
    EXPECT_LE(r.yMax(), kScreenHeight - 400 + 0.5f);

    // Off the bottom: kept above the lower margin.
    r = at({0, -12, 0});
    EXPECT_NEAR(r.y, 290, 0.5f);

    // A hidden panel stays where it was.
    panel->canvas()->setEnabled(false);
    EXPECT_EQ(at({3, 0, 0}), r);
}

TEST_F(ScreenLayoutTest, should_keep_the_panel_and_its_control_clear_of_a_big_building_under_it) {
    // A press on the panel reaches the map under it: where the panel lies over its own building, its
    // control would toggle that building instead. The panel keeps clear of the box the building covers.
    GameObject& control = createObject("AttackButton", &panel->gameObject());
    auto& controlRect = RectTransform::of(control);
    controlRect.setAnchors({0.5f, 0}, {0.5f, 0});
    controlRect.setSizeDelta({280, 92});
    controlRect.setAnchoredPosition({0, 64});
    follow->keepClear = Handle<GameObject>(control);
    auto& box = building->addComponent<BoxCollider>();
    auto pressHits = [&](Vector2 p) {
        RaycastHit hit;
        return box.raycast(cam->screenPointToRay(p), 100, hit);
    };
    auto controlHits = [&] {
        Rect c = controlRect.screenRect();
        for (Vector2 p : {c.center(), Vector2{c.x, c.y}, Vector2{c.xMax(), c.y}, Vector2{c.x, c.yMax()},
                          Vector2{c.xMax(), c.yMax()}})
            if (pressHits(p)) return true;
        return false;
    };
    struct Case {
        const char* what;
        Vector3 at, size;
        bool panelClear;  // the whole panel lies beside the box on the screen
    } cases[] = {
        {"a wide low building in the middle", {0, -1, 0}, {8, 1, 3}, true},
        {"a tall one off to the left: the panel goes beside it", {-2, -4, 0}, {2, 7, 2}, true},
        {"one filling the room between the bars: the control alone clear", {0, -3, 0}, {4.5f, 6, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box.size = c.size;
        box.center = {0, c.size.y / 2, 0};
        follow->top = c.size.y;
        Rect r = at(c.at);
        EXPECT_GE(r.x, 20 - 0.5f);
        EXPECT_LE(r.xMax(), kScreenWidth - 20 + 0.5f);
        EXPECT_GE(r.y, 290 - 0.5f);
        EXPECT_LE(r.yMax(), kScreenHeight - 400 + 0.5f);
        EXPECT_FALSE(controlHits()) << "a press on the control must not reach the building";
        if (c.panelClear)
            for (Vector2 p : {r.center(), Vector2{r.x + 1, r.y + 1}, Vector2{r.xMax() - 1, r.yMax() - 1}})
                EXPECT_FALSE(pressHits(p));
        else
            EXPECT_TRUE(pressHits(r.center())) << "the case must need the control's own test";
    }
}

TEST(OneLineText, should_shrink_a_long_text_to_fit_its_label_but_not_below_the_least_size) {
    struct Case {
        const char* text;
        float width;
        int want;  // 0: smaller than 28 but fitting
    } cases[] = {
        {"demoRivalTulp", 460, 28},
        {"evPmWSH4gb6bm4jJ1gh5IpOuLfAj", 460, 0},  // a player's key
        {"Western Service Workers Association Building, Oakland Chapter", 300, 18},
        {"", 10, 28},
    };
    for (const Case& c : cases) {
        int size = OneLineText::fit(c.text, c.width, 28, 18);
        if (c.want) {
            EXPECT_EQ(size, c.want) << c.text;
        } else {
            EXPECT_LT(size, 28) << c.text;
            EXPECT_GE(size, 18) << c.text;
            EXPECT_LE(OneLineText::widthOf(c.text, size), c.width) << c.text;
            EXPECT_GT(OneLineText::widthOf(c.text, size + 1), c.width) << "the largest size that fits";
        }
    }
    // Wider letters take more room; a character of several bytes counts once.
    EXPECT_GT(OneLineText::widthOf("WWW", 20), OneLineText::widthOf("iii", 20));
    EXPECT_FLOAT_EQ(OneLineText::widthOf("\xC3\xA9", 20), OneLineText::widthOf("\xE2\x82\xAC", 20));

    // On a label: refitted when the game writes a new text, the text itself untouched.
    Engine engine;
    GameObject& o = createObject("Owner");
    RectTransform::of(o).setSizeDelta({460, 40});
    auto& label = o.addComponent<Text>();
    label.fontSize = 28;
    label.text = "demoRivalTulp";
    o.addComponent<OneLineText>();
    engine.step(1.0f / 60);
    EXPECT_EQ(label.fontSize, 28);
    EXPECT_FALSE(label.wrap);
    label.text = "evPmWSH4gb6bm4jJ1gh5IpOuLfAj";
    engine.step(1.0f / 60);
    EXPECT_LT(label.fontSize, 28);
    EXPECT_EQ(label.text, "evPmWSH4gb6bm4jJ1gh5IpOuLfAj");
    label.text = "Tulp";
    engine.step(1.0f / 60);
    EXPECT_EQ(label.fontSize, 28) << "back to its own size for a short text";

    // On a hidden canvas, named or found: fitted in the step that shows it, before that frame is drawn.
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "canvas named" : "canvas found");
        GameObject& root = createObject("PanelCanvas");
        RectTransform::of(root).setSizeDelta({1080, 1920});
        auto& canvas = root.addComponent<Canvas>();
        GameObject& l = createObject("Owner", &root);
        RectTransform::of(l).setSizeDelta({460, 40});
        auto& hidden = l.addComponent<Text>();
        hidden.fontSize = 28;
        auto& fit = l.addComponent<OneLineText>();
        if (named) fit.canvas = Handle<Canvas>(&canvas);
        canvas.setEnabled(false);
        engine.step(1.0f / 60);
        hidden.text = "evPmWSH4gb6bm4jJ1gh5IpOuLfAj";
        engine.step(1.0f / 60);
        canvas.setEnabled(true);
        engine.step(1.0f / 60);
        EXPECT_LT(hidden.fontSize, 28);
        EXPECT_LE(OneLineText::widthOf(hidden.text, hidden.fontSize), 460);
    }
}

// A chosen name too long even at the least size is cut on the label: its longest start of whole
// characters with "…" that fits; the game writing the whole name again every frame keeps it cut, and a
// name that fits stays whole.
TEST(OneLineText, should_cut_a_text_too_long_at_the_least_size_when_asked_to) {
    Engine engine;
    GameObject& o = createObject("DisplayName");
    RectTransform::of(o).setSizeDelta({300, 40});
    auto& label = o.addComponent<Text>();
    label.fontSize = 40;
    auto& fit = o.addComponent<OneLineText>();
    fit.minFontSize = 20;
    fit.ellipsize = true;
    const std::string e = "\xC3\xA9";  // one character of two bytes
    const std::string texts[] = {"Piet", std::string(30, 'W'), "Jan de Vries van der Berg Hoogstraten",
                                 "Jan de Vries", std::string(20, 'a') + e + e + e + e + std::string(20, 'b')};
    for (const std::string& text : texts) {
        label.text = text;
        std::string first;
        for (int frame = 0; frame < 3; ++frame) {
            engine.step(1.0f / 60);
            if (frame == 0) first = label.text;
            EXPECT_EQ(label.text, first) << text << ", frame " << frame;
            label.text = text;  // as the game writes the name every frame
        }
        EXPECT_LE(OneLineText::widthOf(first, label.fontSize), 300) << text;
        if (OneLineText::widthOf(text, 20) <= 300) {
            EXPECT_EQ(first, text);
            continue;
        }
        EXPECT_EQ(label.fontSize, 20) << text;
        ASSERT_GT(first.size(), 3u);
        ASSERT_EQ(first.substr(first.size() - 3), "\xE2\x80\xA6") << first;
        std::string head = first.substr(0, first.size() - 3);
        ASSERT_EQ(text.compare(0, head.size(), head), 0) << first;
        std::size_t next = head.size();  // the next whole character does not fit (blanks at a cut go)
        while (next < text.size() && text[next] == ' ') ++next;
        ++next;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        EXPECT_NE(static_cast<unsigned char>(text[head.size()]) & 0xC0, 0x80) << "cut inside a character";
        EXPECT_GT(OneLineText::widthOf(text.substr(0, next) + "\xE2\x80\xA6", 20), 300) << first;
    }
}

// The map's names: one that would cover a name placed before it hides, and the player's marker comes
// before every building name.
TEST(MapLabels, should_hide_a_name_that_covers_one_placed_before_it_and_keep_the_players_marker) {
    Engine engine;
    GameObject& c = createObject("Camera");
    c.tag = "MainCamera";
    c.transform().setPosition({0, 0, -10});
    c.addComponent<Camera>();
    GameObject& map = createObject("Map");
    auto name = [](GameObject* parent, const char* text, Vector3 at) -> render::TextBillboard& {
        auto& l = createObject(text, parent).addComponent<render::TextBillboard>();
        l.transform().setPosition(at);
        l.text = text;
        l.size = 0.3f;
        return l;
    };
    auto& first = name(&map, "Bakkerij", {0, 0, 0});
    auto& covering = name(&map, "Slagerij", {0.3f, 0.1f, 0});
    auto& apart = name(&map, "Visboer", {0, 3, 0});
    auto& you = name(nullptr, "You", {1.5f, -3, 0});
    auto& underYou = name(&map, "Kapper", {1.5f, -3, 0});
    auto& labels = createObject("Labels").addComponent<content::MapLabels>();
    labels.root = Handle<GameObject>(map);
    labels.kept.emplace_back(&you);
    engine.step(1.0f / 60);
    EXPECT_TRUE(first.enabled());
    EXPECT_FALSE(covering.enabled()) << "it would cover the name before it";
    EXPECT_TRUE(apart.enabled());
    EXPECT_TRUE(you.enabled());
    EXPECT_FALSE(underYou.enabled()) << "a building name lay over the player's marker";
}
