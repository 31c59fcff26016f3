#pragma once
// Plain data holders of unit templates: the unit set (0 Colt, 1 BuffBill, 2 Marlon) of a template, and
// the set and stored position a card-style placement writes. No behaviour.

#include "platform/engine/engine.hpp"

class CharacterSet : public engine::Component {
public:
    int Character = 0;  // unit set of the template: 0, 1 or 2
};

// Written by the card-style placement; each frame it merely looks up the CharacterSet of its object.
class CharacterSetAttack : public engine::Component {
public:
    float Character = 0;  // unit set, as written by the placement
    float positionX = 0;  // stored position on the field
    float positionZ = 0;

    void update() override { characterSet_ = gameObject().getComponent<CharacterSet>(); }

private:
    engine::Handle<CharacterSet> characterSet_;
};
