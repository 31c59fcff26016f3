/*
 * Tells whether the device stands on the map data and, on request, moves it to the data's centre;
 * start() shows what check() stored, so check() has to run before it.
 */
#include "world/OffMapNotice.hpp"

#include "platform/engine/log.hpp"
#include "platform/engine/scene.hpp"
#include "platform/engine/settings.hpp"
#include "platform/map/map_view.hpp"

void OffMapNotice::check(const map::MapData& data, map::LatLon device) {
    offMap = !data.covers(device);
    centre = data.centre();
    if (offMap)
        engine::log::infof("map: the device position {} lies outside the map data (centre {})",
                           map::formatLatLon(device), map::formatLatLon(centre));
}

void OffMapNotice::start() {
    if (panel) panel->setActive(offMap);
}

void OffMapNotice::GoToCentre() {
    // Since the flag is cleared next, a second press does nothing and the scene is reloaded only
    // once.
    if (!offMap) return;
    offMap = false;
    if (panel) panel->setActive(false);
    map::MapSource::moveDevice(centre, engine::Settings::current());
    engine::log::infof("map: the device moves to the map's centre {}", map::formatLatLon(centre));
    // The map is laid out around the device: the scene is made again around the new position.
    engine::SceneManager& scenes = engine::scenes();
    if (engine::Scene* map = gameObject().scene()) {
        // Copied before the unload is asked for, so the load does not depend on the old scene
        // still being there.
        const std::string name = map->name();
        scenes.unloadAsync(map);
        scenes.loadAsync(name);
    }
}
