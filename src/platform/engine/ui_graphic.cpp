/*
 * Answers where a graphic belongs and whether it is drawn, looking up its rectangle and canvas
 * afresh on each call.
 */
#include "platform/engine/ui_graphic.hpp"

#include <cmath>

#include "platform/engine/object.hpp"
#include "platform/engine/ui_rect.hpp"

namespace engine {

RectTransform* Graphic::rectTransform() const {
    return gameObject().getComponent<RectTransform>();
}

Canvas* Graphic::canvas() const {
    return gameObject().getComponentInParent<Canvas>();
}

bool Graphic::isDrawn() const {
    if (!isActiveAndEnabled() || !rectTransform()) return false;
    Canvas* c = canvas();
    return c && c->isShown();
}

void Image::setFillAmount(float amount) {
    // NaN becomes 0, so the stored value stays in range; 1.5 becomes 1.
    fillAmount_ = std::isnan(amount) ? 0 : mathf::clamp01(amount);
}

}  // namespace engine
