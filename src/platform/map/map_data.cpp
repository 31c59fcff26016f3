#include "platform/map/map_data.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <osmium/area/assembler.hpp>
#include <osmium/area/multipolygon_manager.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>
#include <set>

namespace map {

namespace {

using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
using LocationHandler = osmium::handler::NodeLocationsForWays<Index>;

std::optional<float> leadingNumber(const char* text) {
    if (!text) return std::nullopt;
    std::string_view s(text);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    float v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);  // "12.5 m" reads as 12.5
    if (ec != std::errc() || !std::isfinite(v) || v <= 0) return std::nullopt;
    return v;
}

std::string str(const char* s) {
    return s ? std::string(s) : std::string();
}

LatLon latLon(const osmium::Location& l) {
    return {l.lat(), l.lon()};
}

// Collects buildings from the assembled areas, streets from the ways and elevations from the nodes.
class Collector : public osmium::handler::Handler {
public:
    explicit Collector(MapData& out) : out_(out) {}

    void node(const osmium::Node& n) {
        if (auto ele = leadingNumber(n.tags()["ele"]); ele && n.location().valid())
            out_.elevations.push_back({latLon(n.location()), *ele});
    }

    void way(const osmium::Way& w) {
        const char* highway = w.tags()["highway"];
        if (!highway || w.tags()["building"]) return;
        MapStreet s{str(w.tags()["name"]), highway, {}};
        for (const auto& ref : w.nodes())
            if (ref.location().valid()) s.points.push_back(latLon(ref.location()));
        if (s.points.size() >= 2) out_.streets.push_back(std::move(s));
    }

    void area(const osmium::Area& a) {
        const auto& t = a.tags();
        const char* building = t["building"];
        if (!building || std::string_view(building) == "no") return;
        // The largest outer ring is the footprint.
        const osmium::OuterRing* best = nullptr;
        double bestArea = -1;
        for (const auto& ring : a.outer_rings()) {
            double twice = 0;
            for (std::size_t i = 0; i + 1 < ring.size(); ++i)
                twice += ring[i].lon() * ring[i + 1].lat() - ring[i + 1].lon() * ring[i].lat();
            if (std::fabs(twice) > bestArea) bestArea = std::fabs(twice), best = &ring;
        }
        if (!best || best->size() < 4) return;
        MapBuilding b;
        b.id = (a.from_way() ? "w" : "r") + std::to_string(a.orig_id());
        b.type = typeFromTags(t["amenity"], t["shop"], t["office"], t["tourism"], building);
        b.heightMetres = heightFromTags(t["height"], t["building:levels"]);
        b.nameTag = str(t["name"]);
        b.street = str(t["addr:street"]);
        b.houseNumber = str(t["addr:housenumber"]);
        for (std::size_t i = 0; i + 1 < best->size(); ++i) b.outline.push_back(latLon((*best)[i].location()));
        out_.buildings.push_back(std::move(b));
    }

private:
    MapData& out_;
};

// ID order: ways before relations, each by its numeric id.
bool idBefore(const MapBuilding& a, const MapBuilding& b) {
    if (a.id[0] != b.id[0]) return a.id[0] == 'w';
    if (a.id.size() != b.id.size()) return a.id.size() < b.id.size();
    return a.id < b.id;
}

std::string typeWords(const std::string& type) {
    std::string s = type;
    std::replace(s.begin(), s.end(), '_', ' ');
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

}  // namespace

float heightFromTags(const char* height, const char* levels) {
    if (auto h = leadingNumber(height)) return *h;
    if (auto l = leadingNumber(levels)) return *l * MapBuilding::kMetresPerLevel;
    return MapBuilding::kDefaultHeight;
}

std::string typeFromTags(const char* amenity, const char* shop, const char* office, const char* tourism,
                         const char* building) {
    for (const char* t : {amenity, shop, office, tourism})
        if (t && *t) return t;
    if (!building || !*building || std::string_view(building) == "yes") return "building";
    return building;
}

void nameBuildings(std::vector<MapBuilding>& buildings) {
    std::vector<MapBuilding*> order;
    for (auto& b : buildings) order.push_back(&b);
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return idBefore(*a, *b); });
    std::map<std::string, int> perType;
    std::map<std::string, int> uses;
    for (MapBuilding* b : order) {
        std::string name = b->nameTag;
        if (name.empty() && !b->street.empty() && !b->houseNumber.empty())
            name = b->street + " " + b->houseNumber;
        if (name.empty()) name = typeWords(b->type) + " " + std::to_string(++perType[b->type]);
        // A name that repeats gets the next free " (n)"; a candidate taken by a later name tag is skipped
        // too, because every name is claimed before it is handed out.
        int& n = uses[name];
        std::string unique = name;
        while (n > 0 && uses.count(unique = name + " (" + std::to_string(n + 1) + ")")) ++n;
        ++n;
        if (unique != name) uses[unique] = 1;
        b->name = unique;
    }
}

LatLon MapData::centre() const {
    if (bounds)
        return {(bounds->first.lat + bounds->second.lat) / 2, (bounds->first.lon + bounds->second.lon) / 2};
    double lat = 0, lon = 0;
    std::size_t n = 0;
    auto add = [&](const LatLon& p) { lat += p.lat, lon += p.lon, ++n; };
    for (const auto& b : buildings)
        for (const auto& p : b.outline) add(p);
    for (const auto& s : streets)
        for (const auto& p : s.points) add(p);
    return n ? LatLon{lat / n, lon / n} : LatLon{};
}

bool MapData::covers(LatLon p) const {
    std::optional<std::pair<LatLon, LatLon>> box = bounds;
    if (!box) {
        auto add = [&](const LatLon& q) {
            if (!box) box = std::pair{q, q};
            box->first = {std::min(box->first.lat, q.lat), std::min(box->first.lon, q.lon)};
            box->second = {std::max(box->second.lat, q.lat), std::max(box->second.lon, q.lon)};
        };
        for (const auto& b : buildings)
            for (const auto& q : b.outline) add(q);
        for (const auto& s : streets)
            for (const auto& q : s.points) add(q);
    }
    return box && p.lat >= box->first.lat && p.lat <= box->second.lat && p.lon >= box->first.lon &&
           p.lon <= box->second.lon;
}

float MapData::elevationAt(LatLon p) const {
    float best = 0;
    double bestD = -1;
    for (const auto& e : elevations) {
        double dLat = e.at.lat - p.lat, dLon = (e.at.lon - p.lon) * std::cos(p.lat * 3.14159265358979 / 180);
        double d = dLat * dLat + dLon * dLon;
        if (bestD < 0 || d < bestD) bestD = d, best = e.metres;
    }
    return best;
}

std::filesystem::path defaultMapFile() {
    return std::filesystem::path(WIJK_DATA_DIR) / "maps" / "west-oakland.osm.bz2";
}

MapData loadMap(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) throw MapError("no map file at " + file.string());
    MapData data;
    try {
        osmium::io::File input(file.string());
        osmium::area::Assembler::config_type config;
        config.create_empty_areas = false;
        osmium::TagsFilter filter{false};
        filter.add_rule(true, osmium::TagMatcher{"building"});
        osmium::area::MultipolygonManager<osmium::area::Assembler> polygons{config, filter};
        osmium::relations::read_relations(input, polygons);

        Index index;
        LocationHandler locations{index};
        locations.ignore_errors();  // ways may reach past the extract's edge
        Collector collector(data);
        osmium::io::Reader reader(input);
        if (auto box = reader.header().box(); box.valid())
            data.bounds = std::make_pair(latLon(box.bottom_left()), latLon(box.top_right()));
        osmium::apply(reader, locations, collector,
                      polygons.handler([&collector](osmium::memory::Buffer&& buffer) {
                          osmium::apply(buffer, collector);
                      }));
        reader.close();
    } catch (const std::exception& e) {
        throw MapError("cannot read the map " + file.string() + ": " + e.what());
    }
    // Ways with a building tag and no area (not closed) are ignored; the rest in ID order.
    std::sort(data.buildings.begin(), data.buildings.end(), idBefore);
    nameBuildings(data.buildings);
    return data;
}

}  // namespace map
