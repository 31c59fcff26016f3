#include "battle/HealthBar.hpp"

#include "battle/UnitStats.hpp"
#include "platform/engine/camera.hpp"

void HealthBar::start() {
    startUp();
}

void HealthBar::startUp() {
    if (started_) return;
    started_ = true;
    if (auto s = unitStats(characterName)) {
        health = static_cast<float>(s->hp);
        deductionRate = static_cast<float>(s->ap);
    }
    health2 = health;
    if (engine::GameObject* c = gameObject().child(0)) img = c->getComponent<engine::Image>();
    if (engine::Camera* main = engine::Camera::main()) cam = &main->gameObject();
}

void HealthBar::update() {
    float fill = health2 != 0 ? health / health2 : 0;
    if (img) {
        img->setFillAmount(fill);
        fill = img->fillAmount();
        img->sprite = fill <= 0.3f ? redBar : fill <= 0.6f ? orangeBar : greenBar;
    }
    if (Parent) transform().setPosition(Parent->transform().position() + engine::Vector3{0, Height, 0});
    if (cam) transform().setRotation(cam->transform().rotation());
    if (health <= 0)
        if (engine::GameObject* p = gameObject().parent()) engine::destroy(p);
}

void HealthBar::HealthDeduction(float v) {
    // A bar hidden since its unit started has not run its start-up yet: set the unit's health first,
    // so the hit that shows it is not lost.
    startUp();
    health -= v;
}

void barFollow::lateUpdate() {
    if (engine::Camera* main = engine::Camera::main()) transform().setRotation(main->transform().rotation());
}
