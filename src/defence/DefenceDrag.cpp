#include "defence/DefenceDrag.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/engine/input.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "state/DefenceTable.hpp"

namespace defence {

engine::Vector3 Grab::mouseAsWorldPoint() const {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return {};
    engine::Vector2 p = engine::Input::mousePosition();
    return cam->screenToWorldPoint({p.x, p.y, mZCoord});
}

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
    mZCoord = cam ? cam->worldToScreenPoint(thing.position()).z : 0;
    height_ = thing.position().y;
    mOffset = thing.position() - mouseOnPlane(height_);
}

void Grab::follow(engine::Transform& thing) const {
    // Where the pointer's ray meets the level the thing was grabbed at: seen at a slant, the thing stays
    // under the pointer (the pointer at the thing's screen depth would run ahead of it).
    engine::Vector3 p = mouseOnPlane(height_) + mOffset;
    thing.setPosition({p.x, thing.position().y, p.z});
    thing.setPosition(keepOnField(clampToViewport(thing.position()), false));
}

engine::Vector3 clampToViewport(engine::Vector3 world) {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return world;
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
