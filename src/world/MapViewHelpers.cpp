#include "world/MapViewHelpers.hpp"

#include "platform/engine/input.hpp"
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
    engine::Camera* cam = mapboxCamera ? mapboxCamera.get() : engine::Camera::main();
    if (cam) transform().lookAt(cam->transform().position());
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
