/*
 * Moves a camera around a target: touches change the requested angles and distance, which the
 * camera approaches gradually, while mouse panning changes an offset that applies at once. Init
 * takes the starting state from the scene and has to run before lateUpdate, which onEnable sees
 * to. Within lateUpdate the order matters, because the position is computed last from the rotation
 * and distance just smoothed.
 */
#include "world/MapboxCameraNew.hpp"

#include "platform/engine/input.hpp"

using engine::Quaternion;
using engine::Vector3;

// One wrap only: 370 becomes 10, but 800 becomes 440 and ends at max.
float MapboxCameraNew::ClampAngle(float angle, float min, float max) {
    if (angle < -360) angle += 360;
    if (angle > 360) angle -= 360;
    return engine::mathf::clamp(angle, min, max);
}

void MapboxCameraNew::Init() {
    auto& t = transform();
    if (!target) {
        engine::GameObject& made = engine::createObject("Cam Target");
        made.transform().setPosition(t.position() + t.forward() * distance);
        target = engine::Handle<engine::GameObject>(made);
    }
    // Measured afresh, so a target that was already set decides the starting zoom instead of the
    // configured distance.
    distance = Vector3::distance(t.position(), target->transform().position());
    currentDistance = desiredDistance = distance;
    position = t.position();
    rotation = currentRotation = desiredRotation = t.rotation();
    xDeg = Vector3::angle(Vector3::right, t.right());
    yDeg = Vector3::angle(Vector3::up, t.up());
}

void MapboxCameraNew::lateUpdate() {
    using engine::Input;
    auto& t = transform();
    float dt = engine::Time::deltaTime;
    // 1. Pinch: fingers moving apart bring the camera closer, in proportion to its distance.
    if (Input::touchCount() == 2) {
        engine::Touch a = Input::getTouch(0), b = Input::getTouch(1);
        float previous =
            engine::Vector2::distance(a.position - a.deltaPosition, b.position - b.deltaPosition);
        float current = engine::Vector2::distance(a.position, b.position);
        // With distance 10, zoomRate 10 and dt 0.02, fingers going from 100 to 200 apart give -100
        // * 0.02 * 10 * 0.0025 * 10 = -0.5, so 9.5 is requested.
        desiredDistance += (previous - current) * dt * zoomRate * 0.0025f * std::fabs(desiredDistance);
    }
    // 2. Orbit with one moving touch.
    if (Input::touchCount() == 1 && Input::getTouch(0).phase == engine::TouchPhase::Moved) {
        engine::Vector2 m = Input::getTouch(0).deltaPosition;
        xDeg += m.x * xSpeed * 0.002f;
        yDeg -= m.y * ySpeed * 0.002f;
        yDeg = ClampAngle(yDeg, static_cast<float>(yMinLimit), static_cast<float>(yMaxLimit));
    }
    // 3. Rotation glides towards the requested angles.
    desiredRotation = Quaternion::euler(yDeg, xDeg, 0);
    currentRotation = t.rotation();
    rotation = Quaternion::lerp(currentRotation, desiredRotation, dt * zoomDampening);
    t.setRotation(rotation);
    // 4. Pan with the secondary button.
    if (Input::getMouseButtonDown(1)) {
        FirstPosition = Input::mousePosition();
        // The drag is measured from the press, so each held frame adds the whole drag to this
        // saved offset rather than to the last frame's result.
        lastOffset = targetOffset;
    }
    if (Input::getMouseButton(1)) {
        SecondPosition = Input::mousePosition();
        delta = SecondPosition - FirstPosition;
        targetOffset = lastOffset + t.right() * delta.x * 0.003f + t.up() * delta.y * 0.003f;
    }
    // 5. Distance: clamped before it glides, so the camera never settles outside the limits.
    desiredDistance = engine::mathf::clamp(desiredDistance, minDistance, maxDistance);
    currentDistance = engine::mathf::lerp(currentDistance, desiredDistance, dt * zoomDampening);
    // 6. Place the camera.
    Vector3 targetPos = target ? target->transform().position() : Vector3::zero;
    // Steps back from the target against the view direction. The offset is subtracted, so a drag
    // to the right moves the camera left.
    position = targetPos - rotation * Vector3::forward * currentDistance - targetOffset;
    t.setPosition(position);
}
