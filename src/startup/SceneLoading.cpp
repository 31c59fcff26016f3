/*
 * Loads a scene on top of the others while a bar follows it, and works out what the start-up bar
 * and its percentage show. startupProgress picks its share of that bar from the restarting flag
 * and the HasPlayed setting. The rest finds the tagged loading screen and builds message text and
 * buttons in code, on the layer messageLayer returns.
 */
#include "startup/SceneLoading.hpp"

#include <cmath>

#include "platform/engine/settings.hpp"
#include "platform/engine/ui_rect.hpp"

namespace startup {

// Both parameters are taken by value, so the coroutine keeps its own copies across the frames it
// is suspended.
engine::Routine loadSceneWithBar(std::string sceneName, engine::Handle<engine::Image> bar) {
    auto op = engine::scenes().loadAsync(sceneName, engine::LoadMode::Additive);
    if (!op) co_return;  // not in the build list; the scene manager said so in the log
    // The scene manager makes the scene active when it is built. The routine pauses while its owner is
    // hidden (a map building's panel is, as soon as the attack hides the map), so activation left to its
    // end would come too late or never, and the new scene's objects would go into another one.
    op->activateWhenLoaded = true;
    while (!op->isDone()) {
        // A reported progress of 0.9 already fills the bar: 0.45 shows half, and anything above
        // 0.9 is clamped to full.
        if (bar) bar->setFillAmount(engine::mathf::clamp01(op->progress() / 0.9f));
        co_await engine::nextFrame();
    }
}

float startupProgress(float load) {
    load = engine::mathf::clamp01(load);
    // Tested first because HasPlayed is already 1 when the restart begins, so the setting alone
    // would start the bar over. At load 0.4 the fill is 0.75 + 0.25 * 0.4 = 0.85, against 0.24 on
    // the first load and 0.4 on an ordinary one.
    if (FirstRunProgress::restarting) return kPopupEnd + (1 - kPopupEnd) * load;
    if (engine::Settings::current().getInt("HasPlayed") == 0) return kFirstLoadEnd * load;
    return load;
}

float firstRunPopupProgress(float shown, float length) {
    // A length of zero or less counts as a finished popup and avoids the division. Halfway
    // through, the fill is 0.6 + 0.15 * 0.5 = 0.675.
    float part = length > 0 ? engine::mathf::clamp01(shown / length) : 1;
    return kFirstLoadEnd + (kPopupEnd - kFirstLoadEnd) * part;
}

std::string progressText(float fill) {
    return std::to_string(static_cast<int>(std::round(engine::mathf::clamp01(fill) * 100))) + "%";
}

engine::Handle<engine::Image> findProgressBar() {
    engine::GameObject* o = engine::findWithTag("progressBar");
    return engine::Handle<engine::Image>(o ? o->getComponent<engine::Image>() : nullptr);
}

engine::GameObject* showLoadingScreen() {
    engine::GameObject* holder = engine::findWithTag("loadingScreen");
    engine::GameObject* panel = holder ? holder->child(0) : nullptr;
    if (panel) panel->setActive(true);
    return panel;
}

namespace {

engine::GameObject& uiNode(engine::GameObject& parent, const char* name, engine::Vector2 position,
                           engine::Vector2 size) {
    engine::GameObject& o = engine::createObject(name, &parent);
    auto& rt = engine::RectTransform::of(o);
    rt.setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    rt.setSizeDelta(size);
    rt.setAnchoredPosition(position);
    return o;
}

}  // namespace

engine::GameObject& messageLayer() {
    engine::GameObject* holder = engine::findWithTag("loadingScreen");
    engine::GameObject* parent = holder ? holder->child(0) : nullptr;
    if (parent && parent->activeInHierarchy()) return *parent;
    // Each call that gets here makes another canvas, so a caller wanting text and button together
    // passes one returned layer to both.
    engine::GameObject& c = engine::createObject("MessageCanvas");
    engine::RectTransform::of(c);
    c.addComponent<engine::Canvas>().sortingOrder = 100;
    return c;
}

engine::Text& messageText(engine::GameObject& layer, const char* name, engine::Color color) {
    auto& t = uiNode(layer, name, {0, -280}, {960, 280}).addComponent<engine::Text>();
    t.fontSize = 44;
    t.alignment = engine::TextAnchor::MiddleCenter;
    t.color = color;
    t.raycastTarget = false;
    return t;
}

engine::Button& messageButton(engine::GameObject& layer, const char* name, const std::string& caption,
                              std::function<void()> onClick) {
    engine::GameObject& o = uiNode(layer, name, {0, -540}, {800, 140});
    auto& bg = o.addComponent<engine::Image>();
    bg.sprite = "button red";
    auto& b = o.addComponent<engine::Button>();
    b.targetGraphic = engine::Handle<engine::Graphic>(&bg);
    if (onClick) b.onClick.addListener(std::move(onClick));
    engine::GameObject& label = engine::createObject("Text", &o);
    engine::RectTransform::of(label).stretchToParent();
    auto& t = label.addComponent<engine::Text>();
    t.text = caption;
    t.fontSize = 44;
    t.alignment = engine::TextAnchor::MiddleCenter;
    t.fontStyle = engine::FontStyle::Bold;
    t.color = engine::Color::white;
    // The caption is stretched over the whole button, so it must not catch the touches meant for
    // it.
    t.raycastTarget = false;
    return b;
}

}  // namespace startup
