#pragma once
// The older set-up's leader-death popup: shown once the watched leader is gone; its control clears
// the scene away through the in-scene switch.

#include "platform/engine/engine.hpp"

class CheckHealthCapo : public engine::Component {
public:
    engine::Handle<engine::GameObject> Capo;             // the leader watched
    engine::Handle<engine::GameObject> PopupCapoKilled;  // shown when it is gone

    void update() override;
};

class CapoKilled : public engine::Component {
public:
    engine::Handle<engine::GameObject> scene;  // removed when the popup is confirmed

    void popupvoid();
};
