#pragma once
// The map around the device: which extract is shown, where the device is, and the placement of the
// extract's buildings as copies of a building template in the local plane (geo.hpp), with the device
// position at the origin.
//
// A placed building is a copy of the template whose object name is the building ID, whose first shown
// text label (the object itself first, then its descendants depth first) shows the building's name and
// whose second child is named by its type; a BoxCollider on the copy's root is fitted to the footprint.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/settings.hpp"
#include "platform/engine/template.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/map/map_data.hpp"

namespace map {

// Which extract the map shows and where the device is; the app fills it from its options.
struct MapSource {
    static inline std::filesystem::path file;                      // empty = defaultFile()
    static inline std::optional<LatLon> position;                  // the device position given at launch
    static constexpr const char* kPositionKey = "devicePosition";  // settings store: the profile's position

    static std::filesystem::path defaultFile();  // the shipped default extract
    static std::filesystem::path currentFile();  // file, else defaultFile()
    // The data of currentFile(), read once per file and shared. Throws MapError.
    static std::shared_ptr<const MapData> data();
    // The device position: the one given at launch (then kept in the profile's settings store), else the
    // profile's stored one, else the centre of the data.
    static LatLon devicePosition(const MapData& data, engine::Settings& settings);
    // Puts the device at p for the rest of the run and keeps it for the profile, as a position given at
    // launch is kept.
    static void moveDevice(LatLon p, engine::Settings& settings);
    static void forgetForTests();  // drops the shared data and the given position
};

// One building as placed: local to the copy's position.
struct PlacedBuilding {
    const MapBuilding* source = nullptr;
    engine::GameObject* object = nullptr;  // the template copy
    std::vector<engine::Vector2> outline;  // footprint corners (x, z) around the object's position, units
    std::vector<int> roof;                 // triangles of the outline, three indices each
    float height = 0;                      // units
};

// The map a scene shows (the "map SDK's map"): data, projection and device position.
class MapView : public engine::Component {
public:
    // Shows data around the device position.
    void show(std::shared_ptr<const MapData> data, LatLon device);

    const MapData* data() const { return data_.get(); }
    const LocalProjection& projection() const { return projection_; }
    LatLon centerLatLon() const { return projection_.origin(); }  // the device position
    float elevationAt(LatLon p) const;  // metres above sea level; 0 where the data has none
    // The terrain height at the centre in world units (metres / 100), for cameras that keep above it.
    float elevationAtCenter() const;

    // Copies the template once per building under parent, placed at the footprint's centre (y = 0).
    // onPlaced runs for each copy after it is named and filled.
    std::vector<PlacedBuilding> placeBuildings(const engine::Template& building, engine::GameObject* parent,
                                               const std::function<void(PlacedBuilding&)>& onPlaced = {});
    // Street points in the local plane, at height y.
    std::vector<engine::Vector3> localPoints(const std::vector<LatLon>& points, float y = 0) const;

private:
    std::shared_ptr<const MapData> data_;
    LocalProjection projection_;
};

// The template copy's fill, as placeBuildings does it (exposed for tests of templates).
void fillPlacedObject(engine::GameObject& copy, const MapBuilding& building);
// The first text label of a shown object or below it, depth first; hidden objects do not count.
engine::Text* firstShownText(engine::GameObject& object);

}  // namespace map
