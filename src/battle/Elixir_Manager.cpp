#include "battle/Elixir_Manager.hpp"

#include <algorithm>
#include <string>

#include "battle/UIScript.hpp"

void Elixir_Manager::awake() {
    // A new battle starts with an empty meter, whatever the last battle left.
    elixirs = 0;
}

std::array<engine::Handle<engine::GameObject>*, 10> Elixir_Manager::pips() {
    return {&een, &twee, &drie, &vier, &vijf, &zes, &zeven, &acht, &negen, &tien};
}

void Elixir_Manager::lateUpdate() {
    UIScript* ui = UIScript::instance.get();
    if (ui) elixirs = ui->elixir();
    int n = std::clamp(elixirs, 0, 10);
    if (ElixirText) ElixirText->text = std::to_string(n);

    auto all = pips();
    for (int i = 0; i < 10; ++i)
        if (*all[i]) (*all[i])->setActive(i < n);
    if (!zwart) return;
    // The filler stands over the next pip and grows with the next elixir; a full meter has none.
    zwart->setActive(n < 10);
    if (n < 10) {
        zwart->transform().localPosition.x = kFillerX[n];
        zwart->transform().localScale.x = ui ? ui->nextElixir() : 0;
    }
}
