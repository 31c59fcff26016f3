/*
 * Plays the map's sounds from lateUpdate. A tap is handled first and ignores the minimum gap; then
 * the camera's distance and angles are compared with those kept from the last sound. Zoom is
 * tested before turn, so a frame gives at most one of those two.
 */
#include "content/MapSounds.hpp"

#include <cmath>

#include "platform/engine/audio.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/physics.hpp"
#include "platform/engine/sound_synth.hpp"
#include "world/MapboxCameraNew.hpp"
#include "world/PanelBuilding.hpp"
#include "world/ToggleBuildingPanel.hpp"

namespace content {

namespace {

// The shorter way round the circle: 350 and 10 differ by 340, which gives 20.
float degreesApart(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return d > 180 ? 360 - d : d;
}

}  // namespace

void MapSounds::lateUpdate() {
    // A tap on a building: the same ray as the tap that flips its panel, after it has flipped.
    if (engine::Input::getMouseButtonDown(0))
        if (engine::Camera* camera = engine::Camera::main()) {
            engine::RaycastHit hit;
            if (engine::Physics::raycast(camera->screenPointToRay(engine::Input::mousePosition()), hit,
                                         PanelBuilding::kRayLength) &&
                hit.gameObject)
                if (auto* panel = hit.gameObject->getComponentInParent<ToggleBuildingPanel>())
                    engine::Audio::playOneShot(engine::synth::mapTap(),
                                               panel->booleanBuilding ? tapVolume : tapVolume * 0.6f);
        }

    auto* camera = gameObject().getComponent<MapboxCameraNew>();
    if (!camera) return;
    // The first frame after enabling only records the view, so opening the map makes no camera
    // sound.
    if (!settled_) {
        settled_ = true;
        distanceAt_ = camera->desiredDistance, xAt_ = camera->xDeg, yAt_ = camera->yDeg;
        return;
    }
    double now = engine::Time::unscaledTime;
    // Returning here leaves the kept view alone, so movement during the gap still counts towards
    // the next sound.
    if (now - lastSound_ < minGap) return;
    float d = camera->desiredDistance;
    // The log ratio treats both directions alike: with 0.12, a distance of 100 sounds at 112 or
    // about 89.3.
    if (d > 0 && distanceAt_ > 0 && std::fabs(std::log(d / distanceAt_)) >= std::log1p(zoomStep)) {
        engine::Audio::playOneShot(engine::synth::zoom(d < distanceAt_), cameraVolume);
        distanceAt_ = d;
        lastSound_ = now;
    } else if (degreesApart(camera->xDeg, xAt_) + degreesApart(camera->yDeg, yAt_) >= turnStep) {
        engine::Audio::playOneShot(engine::synth::turn(), cameraVolume);
        xAt_ = camera->xDeg, yAt_ = camera->yDeg;
        lastSound_ = now;
    }
}

}  // namespace content
