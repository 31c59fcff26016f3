#pragma once
// The map scene's building template and how a placed building is dressed (its footprint extruded and
// its name over it); the map layer places one copy per building of the extract.

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/template.hpp"
#include "platform/map/map_view.hpp"
#include "platform/render/visuals.hpp"

namespace content {

// A map building: tagged "Building", a collider for taps, the floating panel (child 0: its first label
// is the name, then type, owner "Owner building:", ID and the attack control), child 1 named by the
// type, and the ToggleBuildingPanel, POICODE2 and Wachten components.
engine::Template buildingTemplate();
// Adds the extruded footprint and the name tag to a placed copy.
void decoratePlacedBuilding(map::PlacedBuilding& placed);

// A name to lay out on the screen: its whole text, where its anchor falls (logical pixels, y up) and
// its letter height there.
struct LabelWish {
    std::string text;
    engine::Vector2 centre;
    float px = 0;
};
// Where a laid-out name goes: the text shown (whole, or cut with an ellipsis) and its rectangle.
struct LabelPlace {
    std::string text;
    engine::Rect rect;
};
// Lays names out in the order given, so the first ones win: each whole, else cut shorter with "…",
// moved inside `area` where it would reach over its edge. A name whose anchor lies outside `area`, or
// that in every form covers a name placed before it (with `gap` around each), is left out.
std::vector<std::optional<LabelPlace>> placeLabels(const std::vector<LabelWish>& wishes, engine::Rect area,
                                                   float gap);

// Marks a building's name that the map data gives (a name, or street and house number), as against one
// made from its type and a number.
class GivenName : public engine::Component {};

// Keeps the map's names readable: whenever the main camera has moved or a building's place in the order
// changes, the names are laid out on the screen with placeLabels, the player's marker first, then the
// buildings the player owns, those near the player, those with a name of their own, and the rest (larger
// buildings first within each, the street names last). A name that does not fit is hidden until the
// next layout.
class MapLabels : public engine::Component {
public:
    engine::Handle<engine::GameObject> root;  // the labels are the TextBillboards below it
    // Names always shown, placed before the others, which keep clear of them (the player's marker).
    std::vector<engine::Handle<render::TextBillboard>> kept;
    float gap = 6;  // logical pixels kept free around a name
    // Where names lie: the screen less these logical pixels on each side (the hub's bars).
    float left = 10, right = 10, top = 270, bottom = 190;

    void start() override;
    void lateUpdate() override;

    // A name's letter height and anchor on the screen (logical pixels) as it is drawn; nullopt when it
    // lies behind the camera.
    static std::optional<LabelWish> wishOf(const render::TextBillboard& label, const std::string& text,
                                           engine::Camera& camera);

private:
    struct Entry {
        engine::Handle<render::TextBillboard> label;
        std::string whole;  // its text before any cut
        engine::GameObject* building = nullptr;
        bool given = false;  // a name of its own (GivenName)
    };
    int rankOf(const Entry& e) const;
    std::vector<Entry> labels_;  // larger buildings first, then the street names
    std::vector<int> ranks_;     // of each entry at the last layout
    engine::Vector3 seenFrom_{1e30f, 0, 0};
    engine::Quaternion seenTurn_;
    float seenFov_ = 0;
};

}  // namespace content
