/*
 * Turns touch or mouse input into camera movement, taking one of the two input paths each frame.
 * Both paths feed PanCamera, which shifts the transform by the change since lastPanPosition, and
 * ZoomCamera, which changes the field of view. The touch path also remembers which finger pans and
 * where a pinch last stood, so that each step applies a difference.
 */
#include "world/CameraHandler.hpp"

#include "platform/engine/input.hpp"

using engine::Input;

void CameraHandler::awake() {
    cam = engine::Handle<engine::Camera>(gameObject().getComponent<engine::Camera>());
}

void CameraHandler::update() {
    if (Input::touchSupported())
        HandleTouch();
    else
        HandleMouse();
}

void CameraHandler::HandleTouch() {
    switch (Input::touchCount()) {
        case 1: {
            wasZoomingLastFrame = false;
            engine::Touch touch = Input::getTouch(0);
            if (touch.phase == engine::TouchPhase::Began) {
                lastPanPosition = touch.position;
                panFingerId = touch.fingerId;
            } else if (touch.fingerId == panFingerId && touch.phase == engine::TouchPhase::Moved) {
                PanCamera(touch.position);
            }
            break;
        }
        case 2: {
            engine::Vector2 now[2] = {Input::getTouch(0).position, Input::getTouch(1).position};
            // The first frame with two fingers just stores their positions; measured against an
            // earlier pinch, the zoom would jump.
            if (!wasZoomingLastFrame) {
                wasZoomingLastFrame = true;
            } else {
                float spread = engine::Vector2::distance(now[0], now[1]);
                float before = engine::Vector2::distance(lastZoomPositions[0], lastZoomPositions[1]);
                ZoomCamera(spread - before, ZoomSpeedTouch);
            }
            lastZoomPositions[0] = now[0];
            lastZoomPositions[1] = now[1];
            break;
        }
        default:
            wasZoomingLastFrame = false;
    }
}

void CameraHandler::HandleMouse() {
    if (Input::getMouseButtonDown(0))
        lastPanPosition = Input::mousePosition();
    else if (Input::getMouseButton(0))
        PanCamera(Input::mousePosition());
    ZoomCamera(Input::getAxis("Mouse ScrollWheel"), ZoomSpeedMouse);
}

void CameraHandler::PanCamera(engine::Vector2 to) {
    if (!cam) return;
    // Old minus new moves the camera against the drag: a drag to the right over a tenth of the
    // view gives offset.x = -0.1, which is -2 units at PanSpeed 20.
    engine::Vector3 offset =
        cam->screenToViewportPoint({lastPanPosition.x - to.x, lastPanPosition.y - to.y, 0});
    auto& t = transform();
    t.translate({offset.x * PanSpeed, 0, offset.y * PanSpeed});
    engine::Vector3 p = t.position();
    p.x = engine::mathf::clamp(p.x, BoundsX[0], BoundsX[1]);
    p.z = engine::mathf::clamp(p.z, BoundsZ[0], BoundsZ[1]);
    t.setPosition(p);
    lastPanPosition = to;
}

void CameraHandler::ZoomCamera(float offset, float speed) {
    if (offset == 0 || !cam) return;
    // A positive offset narrows the view and so zooms in: fingers 50 pixels further apart take 50
    // * 0.1 = 5 degrees off.
    cam->fieldOfView = engine::mathf::clamp(cam->fieldOfView - offset * speed, ZoomBounds[0], ZoomBounds[1]);
}
