#pragma once
// The pip meter: ten pips and a black filler that grows over the next pip; each time it is full a pip
// is added, up to ten. It only fills: card play pays from the elixir bars of UIScript.

#include <array>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

class Elixir_Manager : public engine::Component {
public:
    // Whole elixir counted by the meter, 0..10; process-wide. Cleared when a battle scene is made.
    static inline int elixirs = 0;

    // Filler local x for 0..9 pips.
    static constexpr std::array<float, 10> kFillerX{-216, -172, -130, -86, -43, -1, 41, 85, 127, 167};

    engine::Handle<engine::GameObject> een, twee, drie, vier, vijf, zes, zeven, acht, negen, tien;
    engine::Handle<engine::GameObject> zwart;  // the filler
    engine::Vector3 zwart2{1, 1, 1};           // base of the filler's target scale
    engine::Vector3 ScaleTo;                   // (5 * zwart2.x, zwart2.y, zwart2.z)
    float speed = 0.01f;
    engine::Handle<engine::Text> ElixirText;

    void awake() override;
    void update() override;

private:
    std::array<engine::Handle<engine::GameObject>*, 10> pips();
};

// Marker with a unit number; nothing reads it.
class ElixirAmount : public engine::Component {
public:
    int Character = 0;
};
