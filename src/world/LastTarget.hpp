#pragma once
// The hub's "Last target" control. The building last chosen for an attack or a defence edit is kept
// in the device settings store, so after a restart the control opens that building's panel rather than
// an empty one; while no building has been chosen on this device, the control is hidden.

#include <array>
#include <string>

#include "platform/engine/engine.hpp"

class LastTarget : public engine::Component {
public:
    engine::Handle<engine::GameObject> control;  // the "Last target" control

    // Settings keys of the kept building: its ID, name, type and owner as the panel shows them.
    static constexpr const char *kID = "lastTargetID", *kName = "lastTargetName", *kType = "lastTargetType",
                                *kOwner = "lastTargetOwner";

    void awake() override;
    void update() override;

private:
    std::array<std::string, 4> kept_;  // the ID, name, type and owner last kept in the store
};
