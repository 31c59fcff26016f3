#pragma once
// The map scene's building template and how a placed building is dressed (its footprint extruded and
// its name over it); the map layer places one copy per building of the extract.

#include "platform/engine/template.hpp"
#include "platform/map/map_view.hpp"

namespace content {

// A map building: tagged "Building", a collider for taps, the floating panel (child 0: its first label
// is the name, then type, owner "Owner building:", ID and the attack control), child 1 named by the
// type, and the ToggleBuildingPanel, POICODE2 and Wachten components.
engine::Template buildingTemplate();
// Adds the extruded footprint and the name tag to a placed copy.
void decoratePlacedBuilding(map::PlacedBuilding& placed);

}  // namespace content
