/*
 * Loads a street-map extract and turns its buildings into scene objects laid out around the
 * device. MapSource supplies the data and the device position; MapView::show takes both, and the
 * conversions and placement then work from what it stored. Until show has run, placeBuildings
 * returns an empty list and elevationAt gives 0.
 */
#include "platform/map/map_view.hpp"

#include <algorithm>
#include <mutex>

#include "platform/engine/log.hpp"
#include "platform/engine/physics.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/map/triangulate.hpp"

namespace map {

namespace {

struct Shared {
    std::filesystem::path file;
    std::shared_ptr<const MapData> data;
};
Shared& shared() {
    static Shared s;
    return s;
}

}  // namespace

std::filesystem::path MapSource::defaultFile() {
    return defaultMapFile();
}

std::filesystem::path MapSource::currentFile() {
    return file.empty() ? defaultFile() : file;
}

std::shared_ptr<const MapData> MapSource::data() {
    Shared& s = shared();
    std::filesystem::path f = currentFile();
    // The file name is compared on each call, so changing MapSource::file reloads at the next
    // call. loadMap runs before either field is assigned: if it throws, the earlier data and its
    // name still match.
    if (!s.data || s.file != f) {
        s.data = std::make_shared<const MapData>(loadMap(f));
        s.file = f;
        engine::log::infof("map: {} buildings and {} streets from {}", s.data->buildings.size(),
                           s.data->streets.size(), f.string());
    }
    return s.data;
}

LatLon MapSource::devicePosition(const MapData& data, engine::Settings& settings) {
    if (position) {
        // Unlike moveDevice, this sets the value without calling save().
        settings.setString(kPositionKey, formatLatLon(*position));
        return *position;
    }
    if (auto stored = parseLatLon(settings.getString(kPositionKey))) return *stored;
    return data.centre();
}

void MapSource::moveDevice(LatLon p, engine::Settings& settings) {
    position = p;
    settings.setString(kPositionKey, formatLatLon(p));
    settings.save();
}

void MapSource::forgetForTests() {
    shared() = Shared{};
    position.reset();
    file.clear();
}

void MapView::show(std::shared_ptr<const MapData> data, LatLon device) {
    data_ = std::move(data);
    // The device becomes the origin of the local plane, so points converted for an earlier
    // position no longer line up after another show().
    projection_ = LocalProjection(device);
}

float MapView::elevationAt(LatLon p) const {
    return data_ ? data_->elevationAt(p) : 0;
}

float MapView::elevationAtCenter() const {
    return static_cast<float>(elevationAt(centerLatLon()) / LocalProjection::kMetresPerUnit);
}

std::vector<engine::Vector3> MapView::localPoints(const std::vector<LatLon>& points, float y) const {
    std::vector<engine::Vector3> out;
    out.reserve(points.size());
    for (const auto& p : points) {
        engine::Vector3 v = projection_.toLocal(p);
        out.push_back({v.x, y, v.z});
    }
    return out;
}

engine::Text* firstShownText(engine::GameObject& o) {
    // A hidden object ends the search for its whole subtree, even if a child holds a label.
    if (!o.activeInHierarchy()) return nullptr;
    if (auto* t = o.getComponent<engine::Text>()) return t;
    for (auto* c : o.children())
        if (auto* t = firstShownText(*c)) return t;
    return nullptr;
}

void fillPlacedObject(engine::GameObject& copy, const MapBuilding& building) {
    copy.name = building.id;
    if (auto* label = firstShownText(copy)) label->text = building.name;
    if (auto* second = copy.child(1)) second->name = building.type;
}

std::vector<PlacedBuilding> MapView::placeBuildings(const engine::Template& building,
                                                    engine::GameObject* parent,
                                                    const std::function<void(PlacedBuilding&)>& onPlaced) {
    std::vector<PlacedBuilding> placed;
    if (!data_ || !building) return placed;
    placed.reserve(data_->buildings.size());
    for (const MapBuilding& b : data_->buildings) {
        PlacedBuilding p;
        // Points into the MapData held by data_, so the result must not outlive that data.
        p.source = &b;
        std::vector<engine::Vector3> corners = localPoints(b.outline);
        // Inverted limits let the first corner set both. With no corners the centre still comes to
        // 0, and the box sides fall back to 0.01. The y of these vectors holds the plane's z.
        engine::Vector2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
        for (const auto& c : corners) {
            lo = {std::min(lo.x, c.x), std::min(lo.y, c.z)};
            hi = {std::max(hi.x, c.x), std::max(hi.y, c.z)};
        }
        engine::Vector3 centre{(lo.x + hi.x) / 2, 0, (lo.y + hi.y) / 2};
        // Corners at x 2 and 6 give centre 4 and become -2 and 2, relative to the copy.
        for (const auto& c : corners) p.outline.push_back({c.x - centre.x, c.z - centre.z});
        p.roof = triangulate(p.outline);
        p.height = static_cast<float>(b.heightMetres / LocalProjection::kMetresPerUnit);

        engine::GameObject& copy = building.instantiate(centre, engine::Quaternion::identity(), parent);
        fillPlacedObject(copy, b);
        if (auto* box = copy.getComponent<engine::BoxCollider>()) {
            box->size = {std::max(hi.x - lo.x, 0.01f), std::max(p.height, 0.01f),
                         std::max(hi.y - lo.y, 0.01f)};
            // Raised by half the height so that the box stands on y = 0 instead of straddling it.
            box->center = {0, p.height / 2, 0};
        }
        p.object = &copy;
        // Runs before the move into the list, so changes the callback makes to p are kept, but a
        // reference to p must not be.
        if (onPlaced) onPlaced(p);
        placed.push_back(std::move(p));
    }
    return placed;
}

}  // namespace map
