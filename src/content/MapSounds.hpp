#pragma once
// The map's soft sounds: a knock when a tap lands on a building (its floating panel opens, or closes a
// little quieter), and while the player zooms or turns the map a blip per step of zoom (rising when
// zooming in) and a tick per step of turn, like the detents of a dial. It sits beside the map camera's
// MapboxCameraNew, whose object is shown only while the map is.

#include "platform/engine/engine.hpp"

namespace content {

class MapSounds : public engine::Component {
public:
    float zoomStep = 0.12f;  // a change of the camera's distance by this fraction sounds once
    float turnStep = 4;      // degrees of turn that sound once
    float minGap = 0.07f;    // real seconds between two sounds of the camera, at least
    float cameraVolume = 0.3f;
    float tapVolume = 0.6f;

    void onEnable() override { settled_ = false; }  // the camera sets its view anew when shown
    void lateUpdate() override;

private:
    bool settled_ = false;
    float distanceAt_ = 0, xAt_ = 0, yAt_ = 0;  // the camera's view at the last sound
    double lastSound_ = -1e9;
};

}  // namespace content
