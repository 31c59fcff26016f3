/*
 * Switches between the map and hub cameras: HubPages writes the current page into the shared
 * GoWorld, and GoToWorldHandler activates one camera's object and deactivates the other.
 */
#include "startup/GoToWorldHandler.hpp"

void GoToWorldHandler::update() {
    auto show = [](const engine::Handle<engine::Camera>& c, bool on) {
        if (c) c->gameObject().setActive(on);
    };
    if (GoWorld == 1) {
        show(MapboxCamera, true);
        show(MainCamera, false);
    } else if (GoWorld == 0) {
        show(MapboxCamera, false);
        show(MainCamera, true);
    }
}

void HubPages::update() {
    if (!pages) return;
    int page = pages->currentPage();
    GoToWorldHandler::GoWorld = page == kWorldPage ? 1 : 0;
    // Only ever shows the panel; leaving the page does not hide it here.
    if (page == kOwnedPage && ownedBuildingsPanel) ownedBuildingsPanel->setActive(true);
}
