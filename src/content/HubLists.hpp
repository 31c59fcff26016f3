#pragma once
// The hub's five lists: the owned list on the owned page; the nearby, all-owners, waiting and ranking
// lists as four tabs of the rivals page. A tab hides the others through their canvases, so every list
// keeps stepping (and the nearby search keeps finding its "ContentPanel") whichever tab shows.

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_rect.hpp"

namespace content {

// The nearby list's hint once the search around the player has nothing more to offer.
inline constexpr const char* kNothingNearby = "Nothing new near you";

// Shows one section and hides the others by their canvases.
class ListTabs : public engine::Component {
public:
    std::vector<engine::Handle<engine::Canvas>> sections;
    std::vector<engine::Handle<engine::GameObject>>
        tabs;  // the tab buttons, marked while their section shows
    int shown = 0;

    void show(int index);
    void start() override { show(shown); }
};

// Shows `hint` while `content` has no rows. With `done` set, the hint's text becomes `doneText` while
// done() holds (the list has nothing more coming) and is its first text otherwise.
class EmptyListHint : public engine::Component {
public:
    engine::Handle<engine::GameObject> content, hint;
    std::function<bool()> done;
    std::string doneText;

    void start() override;
    void update() override;

private:
    std::string waitingText_;
};

void buildOwnedList(engine::GameObject& ownedPage);
// The owner panel of the world page: the last chosen building and its owner's hats, opened by a control.
void buildOwnerPanel(engine::GameObject& worldPage);
void buildRivalLists(engine::GameObject& rivalsPage);
// The hub's streams (world::LiveHub) on the system object, joined to the lists of the owned and the
// rivals page and to the device's notifications (the reminder's channel), and the map's colours by
// owner with their legend on the world page.
void buildLiveHub(engine::GameObject& system, engine::GameObject& ownedPage, engine::GameObject& rivalsPage);

}  // namespace content
