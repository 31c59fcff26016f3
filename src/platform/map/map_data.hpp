#pragma once
// Street-map data read from an OpenStreetMap extract (.osm, .osm.bz2 or .osm.pbf) with libosmium:
// the buildings (closed ways and multipolygon relations tagged building), the named streets and the
// elevations the data carries.
//
// A building's ID is stable on every device and run: "w" + the way id, or "r" + the relation id.
// Its type is its amenity, shop, office or tourism tag where present, else its building tag
// ("yes" reads as "building"). Its name is unique within the map (see nameBuildings).

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/map/geo.hpp"

namespace map {

struct MapBuilding {
    std::string id;               // "w123" or "r45"
    std::string name;             // unique within the map, after nameBuildings()
    std::string type;             // "cafe", "retail", "building", ...
    std::vector<LatLon> outline;  // outer ring of the footprint, without the closing point
    float heightMetres = 0;       // from height, else building:levels x 3 m, else kDefaultHeight
    // Raw tags the name is made from.
    std::string nameTag, street, houseNumber;

    static constexpr float kDefaultHeight = 8;  // metres, for footprints with no height or levels
    static constexpr float kMetresPerLevel = 3;
};

struct MapStreet {
    std::string name;  // empty for unnamed ways
    std::string kind;  // the highway tag: "residential", "footway", ...
    std::vector<LatLon> points;
};

struct ElevationSample {
    LatLon at;
    float metres = 0;  // above sea level, from an ele tag
};

struct MapData {
    std::vector<MapBuilding> buildings;  // in ID order: ways by id, then relations by id
    std::vector<MapStreet> streets;
    std::vector<ElevationSample> elevations;
    std::optional<std::pair<LatLon, LatLon>> bounds;  // south-west and north-east corners, when given

    LatLon centre() const;  // of the bounds, else of every building and street point; (0,0) for none
    // p lies on the map: inside the bounds, else inside the box round every building and street point.
    bool covers(LatLon p) const;
    // Metres above sea level at p: the nearest sample of the data; 0 where the data has none.
    float elevationAt(LatLon p) const;
};

class MapError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The extract the game plays on when no other is named (West Oakland, in the shipped data).
std::filesystem::path defaultMapFile();

// Reads a whole extract. Throws MapError with a message naming the file when it cannot be read.
MapData loadMap(const std::filesystem::path& file);

// Height of a footprint from its height and building:levels tags (either may be null), in metres.
float heightFromTags(const char* height, const char* levels);
// "building" for yes (or an empty tag), else the tag itself.
std::string typeFromTags(const char* amenity, const char* shop, const char* office, const char* tourism,
                         const char* building);
// Gives every building a unique name: its name tag; else street and house number; else its type and a
// number ("Building 17", numbered per type in ID order); a name that would repeat gets " (2)", " (3)".
void nameBuildings(std::vector<MapBuilding>& buildings);

}  // namespace map
