/*
 * Start-up picks full health by unit set, and later changes to Health_Attacker show up through
 * update, which compares it with that full value. All three images ease towards the same fraction,
 * hidden ones included, while the fills decide which single image is visible.
 */
#include "battle/SegmentBars.hpp"

#include <cmath>

#include "battle/CharacterSet.hpp"

int HealthATTACK::typeIndex() const {
    auto* c = gameObject().getComponent<CharacterSet>();
    return c ? c->Character : -1;
}

int HealthATTACK2::typeIndex() const {
    auto* c = gameObject().getComponent<CharacterSetAttack>();
    if (!c) return -1;
    for (int i = 0; i < 3; ++i)
        if (c->Character == static_cast<float>(i)) return i;
    return -1;
}

void SegmentBar::start() {
    int i = typeIndex();
    // Without a known set, the health already in the field is kept and becomes the full value.
    if (i >= 0 && i < 3) Health_Attacker = kStartHealth[i];
    Health_AttackerStart = static_cast<float>(Health_Attacker);
}

void SegmentBar::update() {
    auto fill = [](const engine::Handle<engine::Image>& img) { return img ? img->fillAmount() : 0.0f; };
    auto only = [this](const engine::Handle<engine::Image>& shown) {
        for (auto* img : {&healthBar, &healthBar2, &healthBar3})
            if (*img)
                (*img)->transform().localScale =
                    (img == &shown) ? engine::Vector3::one : engine::Vector3::zero;
    };
    if (healthBar && fill(healthBar) <= 0.99f && healthBarTotal) healthBarTotal->setActive(true);
    // The tests run in order and the last match wins, so at exactly 0.5 the second image shows.
    // Between 0.19 and 0.2 none matches and the previous image stays.
    if (healthBar && fill(healthBar) >= 0.5f) only(healthBar);
    if (healthBar2 && fill(healthBar2) >= 0.2f && fill(healthBar2) <= 0.5f) only(healthBar2);
    if (healthBar3 && fill(healthBar3) <= 0.19f) only(healthBar3);
    float goal = Health_AttackerStart != 0 ? Health_Attacker / Health_AttackerStart : 0;
    // With 0.02 s per frame and speed 4, k is 0.08: a fill of 1 heading for 0.5 moves to 0.96.
    float k = engine::Time::deltaTime * lerpSpeed;
    for (auto* img : {&healthBar, &healthBar2, &healthBar3})
        if (*img) (*img)->setFillAmount(engine::mathf::lerp((*img)->fillAmount(), goal, k));
}
