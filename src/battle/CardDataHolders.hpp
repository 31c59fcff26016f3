#pragma once
// Plain data holders of card templates. Only WhichCard acts: it names its object after its card.

#include <string>

#include "platform/engine/engine.hpp"

// Hand slot (1 to 4) of a dealt card copy, written by the card manager.
class CardSetter : public engine::Component {
public:
    int Card = 0;
};

// On start-up renames its object to the card it stands for; the deck slots read that name.
class WhichCard : public engine::Component {
public:
    std::string WhichCards;

    void start() override { gameObject().name = WhichCards; }
};

class TrySetter : public engine::Component {
public:
    int Try = 0;  // nothing reads it
};

class transparantRood : public engine::Component {};  // marker
