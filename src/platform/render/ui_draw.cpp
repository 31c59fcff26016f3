/*
 * Draws the UI canvases by walking each object tree depth first, parents before children and
 * children in list order, so later objects cover earlier ones. The walk records which control
 * colours a graphic, which text carries a caret and which objects clip their children, and the
 * drawing of each graphic looks itself up in those records. They are cleared for every canvas and
 * filled on the way down, so a control affects only graphics drawn after it is visited. Renderer,
 * letterbox and caches are stored in members at the start and used throughout the walk.
 */
#include "platform/render/ui_draw.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/engine/ui_rect.hpp"
#include "platform/engine/ui_scroll.hpp"
#include "platform/render/draw2d.hpp"
#include "platform/render/fonts.hpp"
#include "platform/render/sprites.hpp"

namespace render {

using engine::Color;
using engine::Vector2;

Color lookColour(Color c, int state) {
    switch (static_cast<engine::SelectionState>(state)) {
        case engine::SelectionState::Highlighted:
            return {c.r * 0.96f, c.g * 0.96f, c.b * 0.96f, c.a};
        case engine::SelectionState::Pressed:
            return {c.r * 0.75f, c.g * 0.75f, c.b * 0.75f, c.a};
        case engine::SelectionState::Disabled: {
            // Disabled colours keep 30% of their distance from the luminance l and are then
            // dimmed. Pure red has l = 0.3 and ends near (0.43, 0.18, 0.18), with its alpha cut to
            // 65%.
            float l = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
            auto grey = [l](float v) { return (l + (v - l) * 0.3f) * 0.85f; };
            return {grey(c.r), grey(c.g), grey(c.b), c.a * 0.65f};
        }
        default:
            return c;
    }
}

namespace {

// Without overlap the result has zero size, and intersecting that again stays empty, so nested
// clips never grow back.
SDL_Rect intersect(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect out;
    if (!SDL_IntersectRect(&a, &b, &out)) return {a.x, a.y, 0, 0};
    return out;
}

// Rounds outwards so partly covered pixels are included: x = 10.4 with width 5.2 gives 10 to 16, a
// width of 6.
SDL_Rect pixelRect(const SDL_FRect& f) {
    int x0 = static_cast<int>(std::floor(f.x)), y0 = static_cast<int>(std::floor(f.y));
    int x1 = static_cast<int>(std::ceil(f.x + f.w)), y1 = static_cast<int>(std::ceil(f.y + f.h));
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

void UiDrawer::draw(SDL_Renderer* r, const Letterbox& box, TextCache& texts, SpriteCache& sprites) {
    r_ = r;
    box_ = box;
    texts_ = &texts;
    sprites_ = &sprites;
    elements_ = 0;
    // Renews the allowance for new art, so this belongs once per frame, before any image is drawn.
    sprites.beginFrame();
    SDL_Rect screen = pixelRect({box.x, box.y, box.width, box.height});
    std::vector<engine::Canvas*> canvases = engine::Canvas::drawOrder();
    // World canvases go first so that the others cover them; the stable form keeps the draw order
    // within both groups.
    std::stable_partition(canvases.begin(), canvases.end(),
                          [](engine::Canvas* c) { return c->renderMode == engine::RenderMode::WorldSpace; });
    engine::Camera* cam = engine::Camera::main();
    for (engine::Canvas* c : canvases) {
        if (c->renderMode == engine::RenderMode::WorldSpace) {
            // In the world: only when in front of the camera (behind it, its projection is meaningless).
            if (!cam || cam->worldToScreenPoint(c->transform().position()).z < cam->nearClipPlane) continue;
        }
        looks_.clear();
        carets_.clear();
        views_.clear();
        walk(c->gameObject(), screen);
    }
    // Lifts the clip left by the last object visited, which would otherwise cut whatever is drawn
    // next.
    SDL_RenderSetClipRect(r, nullptr);
}

void UiDrawer::walk(engine::GameObject& o, const SDL_Rect& clipIn) {
    // Returning here skips the whole subtree, not just this object.
    if (!o.activeInHierarchy()) return;
    for (auto* c : o.getComponents<engine::Canvas>())
        if (!c->enabled()) return;  // a hidden nested canvas hides its part

    // Runs before this object's graphics are drawn, so that a control can colour a graphic on its
    // own object. Without an explicit target it takes the object's own Graphic.
    for (auto* s : o.getComponents<engine::Selectable>()) {
        if (!s->isActiveAndEnabled()) continue;
        const engine::Graphic* target = s->targetGraphic.get();
        if (!target) target = o.getComponent<engine::Graphic>();
        if (target) looks_[target] = s;
        if (auto* f = dynamic_cast<engine::InputField*>(s); f && f->isFocused() && f->textComponent)
            carets_[f->textComponent.get()] = f;
    }
    // The view may be another object further down, so it is only noted here and applied when the
    // walk reaches it.
    for (auto* sr : o.getComponents<engine::ScrollRect>())
        if (auto* view = sr->viewRect()) views_.push_back(&view->gameObject());
    if (o.getComponent<engine::PageView>()) views_.push_back(&o);

    SDL_Rect clip = clipIn;
    // Set again for each object, because a sibling's subtree may have left a narrower clip behind.
    SDL_RenderSetClipRect(r_, &clip);
    for (auto& comp : o.components())
        if (auto* g = dynamic_cast<engine::Graphic*>(comp.get()); g && !g->destroyed() && g->enabled())
            drawGraphic(*g);

    if (std::find(views_.begin(), views_.end(), &o) != views_.end())
        if (auto* rt = o.getComponent<engine::RectTransform>()) {
            // Narrows the clip only now, after this object's own graphics, so it binds the
            // children alone. A rotated view clips to its bounding rectangle.
            auto c = rt->screenCorners();
            Quad q{box_.toWindow(c[0]), box_.toWindow(c[1]), box_.toWindow(c[2]), box_.toWindow(c[3])};
            clip = intersect(clip, pixelRect(q.bounds()));
        }
    // Walks a copy of the list, so the loop does not depend on the original staying unchanged.
    for (auto* child : std::vector<engine::GameObject*>(o.children())) walk(*child, clip);
}

void UiDrawer::drawGraphic(engine::Graphic& g) {
    auto* rt = g.rectTransform();
    if (!rt) return;
    auto corners = rt->screenCorners();
    Quad q{box_.toWindow(corners[0]), box_.toWindow(corners[1]), box_.toWindow(corners[2]),
           box_.toWindow(corners[3])};
    Color colour = g.color;
    if (auto it = looks_.find(&g); it != looks_.end())
        colour = lookColour(colour, static_cast<int>(it->second->state()));
    ++elements_;

    if (auto* img = dynamic_cast<engine::Image*>(&g)) {
        // Turns window pixels back into letterbox units for the image's size; the fallback to 1
        // avoids dividing by zero.
        float s = box_.scale > 0 ? box_.scale : 1;
        drawImage(r_, q, {q.width() / s, q.height() / s}, sprites_, *img, colour);
        return;
    }
    if (auto* text = dynamic_cast<engine::Text*>(&g)) {
        engine::Rect local = rt->rect();
        // Window pixels per local unit, measured on the drawn quad so that the object's own
        // scaling counts. A rect 40 high shown at 60 pixels gives 1.5, and font size 20 becomes
        // 30. A rect without height falls back to its width, then to the letterbox scale.
        float k = local.height > 0  ? q.height() / local.height
                  : local.width > 0 ? q.width() / local.width
                                    : box_.scale;
        TextStyle style;
        style.pixelSize = std::clamp(static_cast<int>(std::lround(text->fontSize * k)), 1, 400);
        style.bold =
            text->fontStyle == engine::FontStyle::Bold || text->fontStyle == engine::FontStyle::BoldAndItalic;
        style.alignment = text->alignment;
        style.lineSpacing = text->lineSpacing;
        style.wrap = text->wrap;
        if (style.pixelSize < 3) return;  // too small to read, and SDL_ttf's smallest sizes are useless
        SDL_FRect caret = drawText(r_, *texts_, text->text, q.bounds(), style, colour);
        if (auto it = carets_.find(text); it != carets_.end() && it->second->caretShown()) {
            // The caret takes the text's colour but is fully opaque, even when the text is faded.
            SDL_Color c = toSdl({colour.r, colour.g, colour.b, 1});
            SDL_SetRenderDrawColor(r_, c.r, c.g, c.b, c.a);
            // Three units wide after scaling, but never under one pixel: at scale 0.5 it is 2
            // pixels, at 0.1 it is 1.
            SDL_FRect bar{caret.x + 1, caret.y, std::max(1.0f, std::round(3 * box_.scale)), caret.h};
            SDL_RenderFillRectF(r_, &bar);
        }
    }
}

}  // namespace render
