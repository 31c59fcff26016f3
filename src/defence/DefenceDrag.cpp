/*
 * Turns pointer movement into world positions for the things dragged in the defence editor and
 * limits where they may end up. Grab::press stores depth, height and offset, and Grab::follow
 * reads them on each drag, so press has to come first. On release the draggable things call
 * keepOnField with whole set and pass the result to clearOfObstacles. Camera, border and obstacles
 * are looked up anew on each call, so nothing here goes stale when the scene changes.
 */
#include "defence/DefenceDrag.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/engine/input.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/navigation.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "state/DefenceTable.hpp"

namespace defence {

namespace {

// An obstacle's ground footprint grown by the clearance: a defender's spot must lie outside it.
struct Footprint {
    float minX, maxX, minZ, maxZ;

    // The comparisons are strict, so a point exactly on an edge counts as clear. clearOfObstacles
    // relies on this, because the spots it tries lie on those very edges.
    bool holds(float x, float z) const { return x > minX && x < maxX && z > minZ && z < maxZ; }
};

// Without a "sceneWorld" object there is no scene to compare with, and obstacles of every loaded
// scene count.
std::vector<Footprint> obstacleFootprints() {
    engine::GameObject* world = engine::findWithTag("sceneWorld");
    engine::Scene* scene = world ? world->scene() : nullptr;
    std::vector<Footprint> out;
    for (engine::NavMeshObstacle* o : engine::NavMeshObstacle::all()) {
        engine::GameObject& g = o->gameObject();
        if (g.destroyed() || !g.activeInHierarchy() || !o->enabled() || (scene && g.scene() != scene))
            continue;
        engine::Vector3 c = g.transform().transformPoint(o->center);
        engine::Vector3 s = g.transform().lossyScale();
        // The absolute value keeps the half width positive under a mirrored scale. A size of 2
        // scaled by 1.5 gives 1.5 + 0.7 = 2.2, so a centre at x 4 blocks x from 1.8 to 6.2.
        float hx = std::abs(o->size.x * s.x) / 2 + kObstacleClearance;
        float hz = std::abs(o->size.z * s.z) / 2 + kObstacleClearance;
        out.push_back({c.x - hx, c.x + hx, c.z - hz, c.z + hz});
    }
    return out;
}

}  // namespace

engine::Vector3 clearOfObstacles(engine::Vector3 world) {
    const std::vector<Footprint> blocks = obstacleFootprints();
    auto clear = [&](float x, float z) {
        return std::none_of(blocks.begin(), blocks.end(), [&](const Footprint& b) { return b.holds(x, z); });
    };
    if (clear(world.x, world.z)) return world;
    // The free ground is made of cells between the footprints' and the field's edges, so the nearest
    // free point has for each axis either the point's own coordinate or one of those edges.
    const DefenceField& f = DefenceTable::shipped().field;
    // With one footprint from -1 to 1 on both axes, the point (0.5, 0) tries among others (1, 0)
    // at squared distance 0.25, (0.5, 1) at 1 and (-1, 0) at 2.25, and moves to (1, 0) if the
    // field holds it.
    std::vector<float> xs{world.x, f.minX, f.maxX}, zs{world.z, f.minZ, f.maxZ};
    for (const Footprint& b : blocks) {
        xs.insert(xs.end(), {b.minX, b.maxX});
        zs.insert(zs.end(), {b.minZ, b.maxZ});
    }
    bool found = false;
    float bestX = world.x, bestZ = world.z, best = 0;
    for (float x : xs)
        for (float z : zs) {
            if (!f.contains(x, z) || !clear(x, z)) continue;
            float d = (x - world.x) * (x - world.x) + (z - world.z) * (z - world.z);
            if (!found || d < best) {
                found = true;
                best = d;
                bestX = x;
                bestZ = z;
            }
        }
    // When no candidate is both on the field and clear, bestX and bestZ still hold the input, and
    // the point comes back unmoved.
    return {bestX, world.y, bestZ};
}

engine::Vector3 Grab::mouseAsWorldPoint() const {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return {};
    engine::Vector2 p = engine::Input::mousePosition();
    return cam->screenToWorldPoint({p.x, p.y, mZCoord});
}

// Solves origin.y + t * direction.y = height for t: from y 10 with direction.y -0.5, height 0 is
// met at t 20. A nearly level ray would divide by almost zero, and t at or below 0 puts the plane
// behind the ray's start, so both fall back to the pointer at depth mZCoord.
engine::Vector3 Grab::mouseOnPlane(float height) const {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return {};
    engine::Ray ray = cam->screenPointToRay(engine::Input::mousePosition());
    if (std::abs(ray.direction.y) < 1e-6f) return mouseAsWorldPoint();
    float t = (height - ray.origin.y) / ray.direction.y;
    return t > 0 ? ray.getPoint(t) : mouseAsWorldPoint();
}

void Grab::press(const engine::Transform& thing) {
    engine::Camera* cam = engine::Camera::main();
    // Set before mouseOnPlane runs, since its fallback reads this depth.
    mZCoord = cam ? cam->worldToScreenPoint(thing.position()).z : 0;
    height_ = thing.position().y;
    mOffset = thing.position() - mouseOnPlane(height_);
}

void Grab::follow(engine::Transform& thing) const {
    // Where the pointer's ray meets the level the thing was grabbed at: seen at a slant, the thing stays
    // under the pointer (the pointer at the thing's screen depth would run ahead of it).
    engine::Vector3 p = mouseOnPlane(height_) + mOffset;
    // Keeps the thing's present y rather than height_, so a lift applied after the press survives
    // the drag.
    thing.setPosition({p.x, thing.position().y, p.z});
    // The field limit comes last because the shift back into view can change the world position on
    // more than one axis.
    thing.setPosition(keepOnField(clampToViewport(thing.position()), false));
}

engine::Vector3 clampToViewport(engine::Vector3 world) {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return world;
    // Depth and vertical screen position are kept; a point at viewport x 0.98 returns at 0.95.
    engine::Vector3 v = cam->worldToViewportPoint(world);
    if (v.x >= kViewportMin && v.x <= kViewportMax) return world;
    v.x = v.x < kViewportMin ? kViewportMin : kViewportMax;
    return cam->viewportToWorldPoint(v);
}

engine::Vector3 keepOnField(engine::Vector3 world, bool whole) {
    const DefenceField& f = DefenceTable::shipped().field;
    world.x = std::clamp(world.x, f.minX, f.maxX);
    world.z = std::min(world.z, f.maxZ);
    if (whole) world.z = std::max(world.z, f.minZ);
    return world;
}

bool borderZ(float& z) {
    engine::GameObject* border = engine::findWithTag("Border");
    if (!border) return false;
    z = border->transform().position().z;
    return true;
}

float cardCost(const engine::GameObject& card) {
    engine::GameObject* badge = card.child(0);
    auto* image = badge ? badge->getComponent<engine::Image>() : nullptr;
    const std::string name = image ? image->sprite : std::string();
    int cost = 0;
    // The whole name has to be digits: "4" costs 4, while "4b" stops early and a number too large
    // for int sets ec, and both end in the error branch.
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), cost);
    if (name.empty() || ec != std::errc() || end != name.data() + name.size()) {
        engine::log::errorf("defence: the cost badge of card {} is not named by a number ('{}')", card.name,
                            name);
        return 0;
    }
    return static_cast<float>(cost);
}

engine::GameObject* infoButton() {
    engine::GameObject* holder = engine::findWithTag("InfoButton");
    return holder ? holder->child(0) : nullptr;
}

}  // namespace defence
