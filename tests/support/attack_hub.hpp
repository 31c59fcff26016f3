#pragma once
// A hub reduced to what the attack entry works with: the loading screen with its bar, the message
// popup, and an attack control whose labels name building "b-7" of "rival" (costing 50 coins).

#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "startup/MessagePopup.hpp"
#include "startup/ToAanval30.hpp"

namespace testsupport {

struct AttackHub {
    engine::GameObject* loadingPanel = nullptr;
    engine::Image* bar = nullptr;
    engine::Text* messageText = nullptr;
    ToAanval30* attack = nullptr;

    static engine::Text& labelled(const std::string& text) {
        auto& t = engine::createObject("label").addComponent<engine::Text>();
        t.text = text;
        return t;
    }

    // Builds it into the scene being built.
    void build() {
        using engine::Handle;
        auto& holder = engine::createObject("LoadingScreen");
        holder.tag = "loadingScreen";
        loadingPanel = &engine::createObject("LoadingPanel", &holder);
        bar = &engine::createObject("Bar", loadingPanel).addComponent<engine::Image>();
        bar->gameObject().tag = "progressBar";
        bar->setFillAmount(0);
        loadingPanel->setActive(false);

        auto& popup = engine::createObject("Message");
        popup.tag = "messagePopup";
        auto& mp = popup.addComponent<MessagePopup>();
        auto& panel = engine::createObject("Panel", &popup);
        messageText = &engine::createObject("Text", &panel).addComponent<engine::Text>();
        mp.panel = Handle<engine::GameObject>(panel);
        mp.label = Handle<engine::Text>(messageText);
        panel.setActive(false);

        attack = &engine::createObject("Row").addComponent<ToAanval30>();
        attack->buildingID = Handle<engine::Text>(&labelled("b-7"));
        attack->ownerProperty = Handle<engine::Text>(&labelled("rival"));
        attack->buildingName = Handle<engine::Text>(&labelled("Cafe"));
        attack->buildingType = Handle<engine::Text>(&labelled("cafe"));
        attack->costAttack = 50;
    }
};

}  // namespace testsupport
