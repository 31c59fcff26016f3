#pragma once
// The older defence scene, as far as the scene flow needs it: a title and the control that leaves it.

#include "platform/engine/engine.hpp"

namespace content {

void buildOldDefenceStandIn(engine::Scene&);  // "Verdediging"

}  // namespace content
