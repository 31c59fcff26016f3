#include "battle/Elixir_Manager.hpp"

#include <string>

#include "battle/BattleRecorder.hpp"

void Elixir_Manager::awake() {
    // A new battle starts with an empty meter, whatever the last battle left.
    elixirs = 0;
}

std::array<engine::Handle<engine::GameObject>*, 10> Elixir_Manager::pips() {
    return {&een, &twee, &drie, &vier, &vijf, &zes, &zeven, &acht, &negen, &tien};
}

void Elixir_Manager::update() {
    if (ElixirText) ElixirText->text = std::to_string(elixirs);

    // Elixir is gathered from the battle's start, as the spendable bar refills.
    float dt = BattleRecorder::running() ? engine::Time::deltaTime : 0;
    if (zwart && dt > 0) {
        ScaleTo = {5 * zwart2.x, zwart2.y, zwart2.z};
        engine::Transform& t = zwart->transform();
        if (t.localScale.x < 1) t.localScale = engine::Vector3::lerp(t.localScale, ScaleTo, speed * dt);
        if (t.localScale.x > 1) {
            t.localScale = {0, 1, 1};
            if (elixirs <= 9) ++elixirs;
        }
    }

    auto all = pips();
    int n = elixirs;
    if (n >= 10) {
        for (auto* p : all)
            if (*p) (*p)->setActive(true);
        return;
    }
    for (int i = 0; i < 9; ++i)
        if (*all[i]) (*all[i])->setActive(i < n);
    if (tien) tien->setActive(false);
    if (zwart) zwart->transform().localPosition.x = kFillerX[n < 0 ? 0 : n];
}
