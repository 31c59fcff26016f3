// What the map screen shows: its names laid out so that none covers another, in the order that
// matters to the player; the word and the way out when the device lies off the map; readable types.
#include <gtest/gtest.h>

#include "content/MapScene.hpp"
#include "content/Scenes.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/engine/physics.hpp"
#include "platform/engine/settings.hpp"
#include "platform/map/map_view.hpp"
#include "platform/render/visuals.hpp"
#include "world/ListController.hpp"
#include "world/MapBuilding.hpp"
#include "world/OffMapNotice.hpp"
#include "world/OneLineText.hpp"

using namespace engine;
using content::LabelWish;

namespace {

const std::string kEllipsis = "\xE2\x80\xA6";
const Rect kArea{10, 190, 1060, 1460};  // the screen less the hub's bars

bool apart(const Rect& a, const Rect& b) {
    return a.xMax() <= b.x || b.xMax() <= a.x || a.yMax() <= b.y || b.yMax() <= a.y;
}
bool inside(const Rect& r, const Rect& area) {
    return r.x >= area.x - 0.01f && r.xMax() <= area.xMax() + 0.01f && r.y >= area.y - 0.01f &&
           r.yMax() <= area.yMax() + 0.01f;
}

}  // namespace

// Each case lays out its names in priority order: what shows, how, and that the shown ones never
// overlap and stay inside the area.
TEST(MapLabels, should_place_names_by_priority_inside_the_screen_cutting_or_leaving_out_what_does_not_fit) {
    const std::string longName(60, 'n');
    struct Case {
        const char* what;
        std::vector<LabelWish> wishes;
        std::vector<std::optional<std::string>> shown;  // "…" at the end: cut from the whole name
    };
    const Case cases[] = {
        {"the first of two names on one spot wins",
         {{"Esther's Orbit Room", {300, 800}, 26}, {"Retail 1", {310, 810}, 26}},
         {"Esther's Orbit Room", std::nullopt}},
        {"the same pair the other way round",
         {{"Retail 1", {310, 810}, 26}, {"Esther's Orbit Room", {300, 800}, 26}},
         {"Retail 1", std::nullopt}},
        {"names apart both show", {{"Bakkerij", {300, 800}, 26}, {"Slagerij", {300, 1000}, 26}},
         {"Bakkerij", "Slagerij"}},
        {"a name at the edge moves inside whole", {{"Oakland Main Post Office", {1060, 900}, 26}},
         {"Oakland Main Post Office"}},
        {"a name whose anchor is off the screen is left out", {{"Chase Street", {-40, 900}, 26}},
         {std::nullopt}},
        {"a name under the hub's bar is left out", {{"9th Street", {500, 1800}, 26}}, {std::nullopt}},
        {"a name wider than the screen is cut", {{longName, {540, 900}, 40}}, {"…"}},
        {"a long name beside a placed one is cut to fit beside it",
         {{"Visboer", {300, 900}, 26}, {"Western Service Workers Association Building", {640, 900}, 26}},
         {"Visboer", "…"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto placed = content::placeLabels(c.wishes, kArea, 6);
        ASSERT_EQ(placed.size(), c.wishes.size());
        std::vector<Rect> shown;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const auto& want = c.shown[i];
            ASSERT_EQ(placed[i].has_value(), want.has_value()) << c.wishes[i].text;
            if (!want) continue;
            const std::string& text = placed[i]->text;
            if (*want == "…") {
                ASSERT_GT(text.size(), kEllipsis.size());
                EXPECT_EQ(text.substr(text.size() - kEllipsis.size()), kEllipsis);
                EXPECT_EQ(c.wishes[i].text.compare(0, text.size() - kEllipsis.size(),
                                                   text.substr(0, text.size() - kEllipsis.size())),
                          0)
                    << text;
            } else {
                EXPECT_EQ(text, *want);
            }
            const Rect& r = placed[i]->rect;
            EXPECT_TRUE(inside(r, kArea)) << text;
            EXPECT_NEAR(r.width, OneLineText::widthOf(text, static_cast<int>(std::lround(c.wishes[i].px))), 0.01f);
            for (const Rect& other : shown) EXPECT_TRUE(apart(r, other)) << text;
            shown.push_back(r);
        }
    }
}

// On the map: the player's marker first, then the buildings the player owns, those near the player,
// those named in the map data, and the rest, whatever the size of their footprints.
TEST(MapLabels, should_show_the_name_that_matters_more_where_two_meet_and_follow_changes) {
    Engine engine;
    ListController::ownedBuildings.clear();
    GameObject& c = createObject("Camera");
    c.tag = "MainCamera";
    c.transform().setPosition({0, 0, -10});
    c.addComponent<Camera>();
    GameObject& map = createObject("Map");
    enum Kind { Owned, Near, Named, Plain };
    // A building of a kind, its footprint by its size, its name at x (all on one line, 0.3 apart).
    auto building = [&](const char* id, Kind kind, float footprint, float x) -> render::TextBillboard& {
        GameObject& b = createObject(id, &map);
        b.tag = kind == Near ? world::kTagInContentPanel : world::kTagBuilding;
        b.transform().setPosition({x, 0, 0});
        b.addComponent<BoxCollider>().size = {footprint, 0.1f, footprint};
        if (kind == Owned) ListController::ownedBuildings.push_back({id, id, "house", false});
        auto& l = createObject("NameTag", &b).addComponent<render::TextBillboard>();
        l.text = std::string("Name of ") + id;
        l.size = 0.3f;
        if (kind == Named) l.gameObject().addComponent<content::GivenName>();
        return l;
    };
    struct Case {
        Kind a, b;  // a matters more than b
    };
    auto& labels = createObject("Labels").addComponent<content::MapLabels>();
    labels.root = Handle<GameObject>(map);
    int n = 0;
    for (const Case& k : {Case{Owned, Near}, Case{Near, Named}, Case{Named, Plain}, Case{Owned, Plain}}) {
        SCOPED_TRACE(n);
        const float y = -3.0f + 2.0f * n++;  // each pair on its own line
        // The one that matters less has the larger footprint, which alone would put it first.
        auto& more = building(("m" + std::to_string(n)).c_str(), k.a, 1, 0);
        auto& less = building(("l" + std::to_string(n)).c_str(), k.b, 4, 0.3f);
        more.transform().setPosition({0, y, 0});
        less.transform().setPosition({0.3f, y, 0});
    }
    engine.step(1.0f / 60);
    std::vector<render::TextBillboard*> all;
    map.getComponentsInChildren<render::TextBillboard>(all, true);
    for (auto* l : all) {
        bool more = l->gameObject().parent()->name[0] == 'm';
        EXPECT_EQ(l->enabled(), more) << l->text;
    }
    // The player's own building no longer: the nearby one beside it in the first pair now shows.
    ListController::ownedBuildings.erase(ListController::ownedBuildings.begin());
    engine.step(1.0f / 60);
    EXPECT_FALSE(map.find("m1/NameTag")->getComponent<render::TextBillboard>()->enabled());
    EXPECT_TRUE(map.find("l1/NameTag")->getComponent<render::TextBillboard>()->enabled());
    ListController::ownedBuildings.clear();
}

TEST(MapBuilding, should_read_types_as_words) {
    for (auto [raw, shown] : {std::pair{"post_office", "Post office"}, std::pair{"building", "Building"},
                              std::pair{"yes", "Building"}, std::pair{"", "Building"},
                              std::pair{"cafe", "Cafe"}, std::pair{"fast_food;bar", "Fast food bar"}})
        EXPECT_EQ(world::readableType(raw), shown) << raw;
}

namespace {

struct OffMapTest : ::testing::Test {
    Engine engine;
    Settings store{""};
    void SetUp() override {
        Input::reset();
        Settings::setCurrent(&store);
        map::MapSource::forgetForTests();
        map::MapSource::file = std::filesystem::path(WIJK_DATA_DIR) / "maps" / "kirchberg.osm";
        engine.scenes().add("Mapbox", content::buildMapScene, {}, 0);
    }
    void TearDown() override {
        map::MapSource::forgetForTests();
        Settings::setCurrent(nullptr);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.step(1.0f / 60);
    }
    static std::string textOf(const char* path) {
        GameObject* o = InputDriver::findShown(path);
        auto* t = o ? o->getComponent<Text>() : nullptr;
        return t ? t->text : std::string();
    }
};

}  // namespace

// A device far from the map data sees why the map is empty round it; the control puts the device at
// the map's centre, keeps it for the profile and shows the map round it; on the map nothing is said.
TEST_F(OffMapTest, should_say_the_position_is_off_the_map_and_move_the_device_to_its_centre) {
    const map::LatLon centre = map::MapSource::data()->centre();
    map::MapSource::position = map::LatLon{48.0, 2.0};
    engine.scenes().loadNow("Mapbox", LoadMode::Additive);
    frames(1);
    EXPECT_EQ(textOf("OffMapPanel/OffMapText"), OffMapNotice::kText);
    ASSERT_TRUE(InputDriver::tap("OffMapPanel/OffMapButton"));
    for (int i = 0; i < 10 && InputDriver::findShown("OffMapPanel"); ++i) frames(1);
    frames(3);
    EXPECT_EQ(InputDriver::findShown("OffMapPanel"), nullptr) << "the map shows round the device now";
    ASSERT_TRUE(map::MapSource::position);
    EXPECT_EQ(map::formatLatLon(*map::MapSource::position), map::formatLatLon(centre));
    EXPECT_EQ(store.getString(map::MapSource::kPositionKey), map::formatLatLon(centre)) << "kept for the profile";
    ASSERT_EQ(engine.scenes().loaded().size(), 1u) << "the map made again, once";
    auto* view = engine.findObjectOfType<map::MapView>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(map::formatLatLon(view->centerLatLon()), map::formatLatLon(centre));
}

TEST(MapData, should_tell_whether_a_position_lies_on_the_map) {
    map::MapData bounded;
    bounded.bounds = std::pair{map::LatLon{52.0, 4.0}, map::LatLon{52.002, 4.003}};
    const map::MapData empty;
    map::MapData unbounded;  // only what it holds: a street from (1, 1) to (1.01, 1.02)
    unbounded.streets.push_back({"Dorpsstraat", "residential", {{1.0, 1.0}, {1.01, 1.02}}});
    struct Case {
        const map::MapData* data;
        map::LatLon at;
        bool covered;
    };
    for (const Case& c : {Case{&bounded, {52.001, 4.001}, true}, Case{&bounded, {52.0, 4.003}, true},
                          Case{&bounded, {52.0021, 4.001}, false}, Case{&bounded, {48.0, 2.0}, false},
                          Case{&unbounded, {1.005, 1.01}, true}, Case{&unbounded, {1.02, 1.01}, false},
                          Case{&empty, {0, 0}, false}})
        EXPECT_EQ(c.data->covers(c.at), c.covered) << c.at.lat << "," << c.at.lon;
}

// A name is measured as the drawer sizes it, along the camera's up direction: the map camera looks down
// at the streets, and a name seen from above is as tall as one seen from the side at the same distance.
TEST(MapLabels, should_measure_a_name_as_tall_from_above_as_from_the_side) {
    Engine engine;
    GameObject& c = createObject("Camera");
    c.tag = "MainCamera";
    auto& cam = c.addComponent<Camera>();
    auto& label = createObject("Name").addComponent<render::TextBillboard>();
    label.size = 0.3f;
    c.transform().setPosition({0, 0, -10});
    auto side = content::MapLabels::wishOf(label, "Bakkerij", cam);
    const float pitch = 55;
    c.transform().setPosition(
        {0, 10 * std::sin(pitch * 3.14159265f / 180), -10 * std::cos(pitch * 3.14159265f / 180)});
    c.transform().setRotation(Quaternion::euler(pitch, 0, 0));
    auto above = content::MapLabels::wishOf(label, "Bakkerij", cam);
    ASSERT_TRUE(side && above);
    EXPECT_NEAR(above->centre.x, 540, 1);
    EXPECT_NEAR(above->centre.y, 960, 1);
    EXPECT_NEAR(above->px, side->px, side->px * 0.02f);
}
