#include "world/MapViewHelpers.hpp"

#include <algorithm>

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
    engine::Vector2 size = rt->size();
    float highest = engine::kScreenHeight - margins.top, lowest = margins.bottom;
    float y = std::max(head.y, base.y) + gap + size.y / 2;                          // above the object
    if (y + size.y / 2 > highest) y = std::min(head.y, base.y) - gap - size.y / 2;  // else below it
    y = std::clamp(y, lowest + size.y / 2, std::max(lowest + size.y / 2, highest - size.y / 2));
    float x =
        std::clamp(head.x, margins.left + size.x / 2,
                   std::max(margins.left + size.x / 2, engine::kScreenWidth - margins.right - size.x / 2));
    transform().setPosition({x, y, 0});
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
