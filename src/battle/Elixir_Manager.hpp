#pragma once
// The pip meter: ten pips for the spendable elixir of the battle's bar (UIScript), and a filler that
// grows over the next pip as the next elixir comes. It only shows the bar: a play empties pips as it
// empties the bar, so the meter, the bar and its figure always agree.

#include <array>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

class Elixir_Manager : public engine::Component {
public:
    // Whole elixir shown by the meter, 0..10; process-wide (the availability indicators read it).
    // Cleared when a battle scene is made.
    static inline int elixirs = 0;

    // Filler local x for 0..9 pips.
    static constexpr std::array<float, 10> kFillerX{-216, -172, -130, -86, -43, -1, 41, 85, 127, 167};

    engine::Handle<engine::GameObject> een, twee, drie, vier, vijf, zes, zeven, acht, negen, tien;
    engine::Handle<engine::GameObject> zwart;  // the filler
    engine::Handle<engine::Text> ElixirText;   // [opt] the figure

    void awake() override;
    // After every update, so the meter shows the bar as this step left it.
    void lateUpdate() override;

private:
    std::array<engine::Handle<engine::GameObject>*, 10> pips();
};

// Marker with a unit number; nothing reads it.
class ElixirAmount : public engine::Component {
public:
    int Character = 0;
};
