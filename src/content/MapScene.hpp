#pragma once
// The map scene's building template and how a placed building is dressed (its footprint extruded and
// its name over it); the map layer places one copy per building of the extract.

#include <optional>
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

// Keeps the map's names from lying over each other: whenever the main camera has moved, the building
// names (larger buildings first) and then the street names are laid out on the screen, and a name that
// would cover one already placed is hidden until the camera moves again.
class MapLabels : public engine::Component {
public:
    engine::Handle<engine::GameObject> root;  // the labels are the TextBillboards below it
    // Names always shown, placed before the others, which keep clear of them (the player's marker).
    std::vector<engine::Handle<render::TextBillboard>> kept;
    float gap = 6;  // logical pixels kept free around a name

    void start() override;
    void lateUpdate() override;

    // A name's rectangle on the screen (logical pixels), as it is drawn; nullopt when not on the screen.
    static std::optional<engine::Rect> screenRectOf(const render::TextBillboard& label,
                                                    engine::Camera& camera);

private:
    std::vector<engine::Handle<render::TextBillboard>> labels_;  // in the order they are placed
    engine::Vector3 seenFrom_{1e30f, 0, 0};
    engine::Quaternion seenTurn_;
    float seenFov_ = 0;
};

}  // namespace content
