#include "world/MapViewHelpers.hpp"

#include <algorithm>
#include <optional>

#include "platform/engine/input.hpp"
#include "platform/engine/ui_rect.hpp"
#include "platform/engine/ui_screen.hpp"

void SetCameraHeight::start() {
    if (!_map)
        if (auto* m = engine::Engine::current().findObjectOfType<map::MapView>())
            _map = engine::Handle<map::MapView>(m);
    if (!_referenceCamera)
        if (auto* c = engine::Engine::current().findObjectOfType<engine::Camera>())
            _referenceCamera = engine::Handle<engine::Camera>(c);
}

void SetCameraHeight::update() {
    if (!_map || !_referenceCamera) return;
    auto& t = _referenceCamera->transform();
    engine::Vector3 p = t.position();
    p.y = _map->elevationAtCenter() + _cameraOffset;
    t.setPosition(p);
}

void camera_responsive::update() {
    if (ReferenceResolution.x == 0 || ReferenceResolution.y == 0) return;
    float f =
        1 - (ReferenceResolution.x / ReferenceResolution.y) / (engine::kScreenWidth / engine::kScreenHeight);
    auto& t = transform();
    t.setPosition(OriginPosition + t.forward() * (f * ZoomFactor.z) + t.right() * (f * ZoomFactor.x) +
                  t.up() * (f * ZoomFactor.y));
}

void LookAtCamera::update() {
    // The main camera is looked up once a frame for all of them: a map has thousands of labels.
    static engine::Handle<engine::Camera> main;
    static std::uint64_t lookedUp = ~std::uint64_t{0};
    if (!mapboxCamera && lookedUp != engine::Time::frameCount) {
        main = engine::Handle<engine::Camera>(engine::Camera::main());
        lookedUp = engine::Time::frameCount;
    }
    engine::Camera* cam = mapboxCamera ? mapboxCamera.get() : main.get();
    if (!cam) return;
    engine::Vector3 target = cam->transform().position(), here = transform().position();
    if (target == lastTarget_ && here == lastPosition_) return;  // already facing it
    transform().lookAt(target);
    lastTarget_ = target;
    lastPosition_ = here;
}

namespace {

bool overlaps(const engine::Rect& a, const engine::Rect& b) {
    return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
}

}  // namespace

void FollowOnScreen::lateUpdate() {
    // Most panels are closed (their canvas disabled): the cheap tests first, and no camera look-up.
    if (!target || (canvas && !canvas->enabled())) return;
    auto* rt = gameObject().getComponent<engine::RectTransform>();
    engine::Canvas* on = canvas ? canvas.get() : rt ? rt->canvas() : nullptr;
    if (!rt || !on || !on->enabled() || !on->isShown()) return;
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return;
    engine::Vector3 foot = target->transform().position();
    engine::Vector3 head = cam->worldToScreenPoint(foot + engine::Vector3{0, top, 0});
    engine::Vector3 base = cam->worldToScreenPoint(foot);
    if (head.z <= 0 || base.z <= 0) return;
    // What the object covers on the screen: its top and foot, and the corners of its collider's box.
    // A press there reaches the object through the panel, so the panel keeps clear of it.
    float x0 = std::min(head.x, base.x), x1 = std::max(head.x, base.x);
    float y0 = std::min(head.y, base.y), y1 = std::max(head.y, base.y);
    const auto* box = target->getComponent<engine::BoxCollider>();
    if (box) {
        engine::Matrix4x4 toWorld = target->transform().localToWorld();
        for (int i = 0; i < 8; ++i) {
            engine::Vector3 corner = box->center + engine::Vector3{(i & 1 ? 0.5f : -0.5f) * box->size.x,
                                                                   (i & 2 ? 0.5f : -0.5f) * box->size.y,
                                                                   (i & 4 ? 0.5f : -0.5f) * box->size.z};
            engine::Vector3 s = cam->worldToScreenPoint(toWorld.multiplyPoint3x4(corner));
            if (s.z <= 0) continue;  // behind the camera: the top and foot stand for it
            x0 = std::min(x0, s.x), x1 = std::max(x1, s.x), y0 = std::min(y0, s.y), y1 = std::max(y1, s.y);
        }
    }
    const engine::Rect covered{x0, y0, x1 - x0, y1 - y0};
    engine::Vector2 size = rt->size();
    const float highest = engine::kScreenHeight - margins.top, lowest = margins.bottom;
    const float left = margins.left, right = engine::kScreenWidth - margins.right;
    auto clampX = [&](float x) {
        return std::clamp(x, left + size.x / 2, std::max(left + size.x / 2, right - size.x / 2));
    };
    auto clampY = [&](float y) {
        return std::clamp(y, lowest + size.y / 2, std::max(lowest + size.y / 2, highest - size.y / 2));
    };
    auto rectAt = [&](float x, float y) {
        return engine::Rect{x - size.x / 2, y - size.y / 2, size.x, size.y};
    };
    // Above the object, else below it, else beside it; each kept inside the screen less the margins.
    const float aboveY = covered.yMax() + gap + size.y / 2;
    const float middleY = clampY(covered.center().y);
    const engine::Vector2 places[] = {
        {clampX(head.x), clampY(aboveY)},
        {clampX(head.x), clampY(covered.y - gap - size.y / 2)},
        {clampX(covered.xMax() + gap + size.x / 2), middleY},
        {clampX(covered.x - gap - size.x / 2), middleY},
    };
    std::optional<engine::Vector2> chosen;
    for (const engine::Vector2& p : places)
        if (!overlaps(rectAt(p.x, p.y), covered)) {
            chosen = p;
            break;
        }
    // An object too big for that: a place where the control `keepClear` lies over none of the object,
    // tested with rays through its corners and middle, from the top of the room down.
    auto* clear = keepClear ? keepClear->getComponent<engine::RectTransform>() : nullptr;
    auto* collider = box;
    if (!chosen && clear && collider) {
        engine::Vector3 now = transform().position();
        engine::Rect control = clear->screenRect();
        engine::Vector2 offset{control.x - now.x, control.y - now.y};
        auto hitsObject = [&](engine::Vector2 p) {
            engine::RaycastHit hit;
            return collider->raycast(cam->screenPointToRay(p), rayLength, hit);
        };
        auto controlClearAt = [&](float x, float y) {
            engine::Rect c{x + offset.x, y + offset.y, control.width, control.height};
            for (engine::Vector2 p : {c.center(), engine::Vector2{c.x, c.y}, engine::Vector2{c.xMax(), c.y},
                                      engine::Vector2{c.x, c.yMax()}, engine::Vector2{c.xMax(), c.yMax()}})
                if (hitsObject(p)) return false;
            return true;
        };
        constexpr float kStep = 40;  // logical pixels
        for (float y = clampY(highest); !chosen && y >= clampY(lowest) - 0.5f; y -= kStep)
            for (float x : {clampX(head.x), clampX(left), clampX(right)})
                if (controlClearAt(x, y)) {
                    chosen = engine::Vector2{x, y};
                    break;
                }
    }
    engine::Vector2 p = chosen ? *chosen : places[0];
    if (!chosen && aboveY + size.y / 2 > highest) p.y = places[1].y;  // as near the object as the room allows
    transform().setPosition({p.x, p.y, 0});
}

void Rotate::update() {
    angle.y += engine::Time::deltaTime * kDegreesPerSecond;
    transform().setEulerAngles(angle);
}

void MouseDrag::onMouseDrag() {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return;
    engine::Vector2 p = engine::Input::mousePosition();
    transform().setPosition(cam->screenToWorldPoint({p.x, p.y, distance}));
}
