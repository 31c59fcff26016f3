#pragma once
// Camera switch of the hub: the map camera on the world page, the hub camera elsewhere.

#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/ui_scroll.hpp"

class GoToWorldHandler : public engine::Component {
public:
    static inline int GoWorld = 0;  // 1 on the world page, 0 elsewhere
    engine::Handle<engine::Camera> MapboxCamera, MainCamera;

    void update() override;
};

// The hub's five-page view: tells the camera switch whether the world page is up and shows the owned
// buildings panel on the second page.
class HubPages : public engine::Component {
public:
    static constexpr int kWorldPage = 2;
    static constexpr int kOwnedPage = 1;
    engine::Handle<engine::PageView> pages;
    engine::Handle<engine::GameObject> ownedBuildingsPanel;

    void update() override;
};
