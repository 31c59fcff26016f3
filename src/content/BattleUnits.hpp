#pragma once
// The battle's unit templates, laid out as the battle expects: unit container (root) > unit object
// (battle tag, controller, navigation agent, sound source) > model (animator with idle, walk and
// shoot clips whose shot moments call the hit operations; the Don also has four directional shoots),
// and the health bar as the container's second child. Each is a figure built from primitives that is
// recognisable by its shape and colours.
//
// Attackers stand on the ground at the template's own height; defenders are placed by the layout.

#include "platform/engine/template.hpp"

namespace content {

constexpr float kGroundY = -6.08999f;  // height of the battle field's ground

// Attackers (cards).
engine::Template buffBillAttacker();
engine::Template marlonSquadAttacker();
engine::Template blackHatGuyAttacker();
engine::Template skeletonArmyAttacker();
engine::Template coltAttacker();
// Defenders by layout code: 0 Colt, 1 BuffBill, 2 Marlon.
engine::Template coltDefender();
engine::Template buffBillDefender();
engine::Template marlonDefender();
engine::Template defenderOfSet(int characterSet);  // an empty template for other codes
// The defending leader; its container is tagged "Don".
engine::Template donTemplate();

}  // namespace content
