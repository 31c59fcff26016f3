// The hub's lists and their row templates.
#include "content/HubLists.hpp"

#include "content/UiBuilder.hpp"
#include "platform/engine/template.hpp"
#include "platform/engine/ui_layout.hpp"
#include "platform/engine/ui_scroll.hpp"
#include "startup/ToAanval30.hpp"
#include "world/BuildingData.hpp"
#include "world/ClosestBuilding.hpp"
#include "world/ListController.hpp"
#include "world/ListControllerFriends.hpp"
#include "world/ListControllerRanking.hpp"
#include "world/ListControllerSurrounding.hpp"
#include "world/ListControllerWaiting.hpp"
#include "world/LiveHub.hpp"
#include "notify/MyNotificationManager.hpp"
#include "world/MapBuilding.hpp"
#include "world/OneLineText.hpp"
#include "world/OwnerInformation.hpp"
#include "world/PanelControls.hpp"

namespace content {

using namespace ui;
using engine::Handle;
using engine::Text;

namespace {

constexpr int kAttackCost = 0;  // coins an attack from a list costs: a new player has none
const Color kInk = Color::rgb(40, 36, 56);
const Color kGrey = Color::rgb(120, 110, 130);
const Color kRow = Color::rgb(255, 250, 240);
// The label offsets in buildingRow count on this height. With centred labels, Owner (134 down, 40
// high) ends 154 below the top, and BuildingID (18 up, 28 high) starts at 190 - 32 = 158. A lower
// row would make the two overlap.
constexpr float kRowHeight = 190;

// Turns a component and one of its methods into a click callback. The callback holds a Handle and
// tests it at the click, so a control whose component has gone does nothing instead of calling
// through a dead pointer.
template <class C>
auto call(C& component, void (C::*op)()) {
    return [h = Handle<C>(&component), op] {
        if (h) (h.get()->*op)();
    };
}

// A scrolling list between top and bottom (pixels from the parent's edges); returns its content.
GameObject& listView(GameObject& parent, const std::string& name, float top, float bottom) {
    GameObject& view = stretch(parent, name);
    auto& rt = engine::RectTransform::of(view);
    // The view is stretched over its parent, so the delta is a reduction: 30 off each side, and
    // top + bottom off the height. The shift below then divides the height unevenly. With top 70
    // and bottom 10 the view is 80 shorter and moves by (10 - 70) / 2 = -30, which leaves 40 + 30
    // = 70 above and 40 - 30 = 10 below.
    rt.setSizeDelta({-60, -(top + bottom)});
    rt.setAnchoredPosition({0, (bottom - top) / 2});
    // A clear background that takes the pointer, so that the wheel and drags over the gaps between
    // rows scroll the list too.
    view.addComponent<engine::Image>().color = Color{0, 0, 0, 0};
    GameObject& content = engine::createObject("Content", &view);
    auto& crt = engine::RectTransform::of(content);
    // Anchors and pivot both lie on the top edge, so the content takes the view's width and a
    // change of its height extends it downward, with the first row staying at the top.
    crt.setAnchors({0, 1}, {1, 1});
    crt.setPivot({0.5f, 1});
    crt.setSizeDelta({0, 0});
    crt.setAnchoredPosition({0, 0});
    auto& layout = content.addComponent<engine::LayoutGroup>();
    layout.spacing = 16;
    layout.padding = {0, 0, 8, 8};
    auto& scroll = view.addComponent<engine::ScrollRect>();
    scroll.content = Handle<GameObject>(content);
    return content;
}

// A list's controller on the content of a new scrolling list, with its row template.
template <class List>
List& list(GameObject& parent, const std::string& name, const char* tag, engine::Template row, float top = 70,
           float bottom = 10) {
    GameObject& content = listView(parent, name, top, bottom);
    // A null tag leaves the content untagged, as for the owners and ranking lists. The other tags
    // are names that code elsewhere may look up, so change them on both sides together.
    if (tag) content.tag = tag;
    auto& controller = content.addComponent<List>();
    // The controller sits on the very object that holds its rows, so ContentPanel points back at
    // its own object. The build functions below read it to give the empty hint the object whose
    // children it counts.
    controller.ContentPanel = Handle<GameObject>(content);
    controller.rowTemplate = std::move(row);
    return controller;
}

// The parts every building row has: background, icon, name (Location), type, owner, ID and earnings.
// ownerName is the owner's shown name on the rows that name a player; there the Owner label holds the
// owner's key for the attack control and is not shown.
struct RowLabels {
    GameObject* root;
    // Plain pointers, meant for use while a template builds one row; whatever must last is stored
    // as a Handle in the row's components. ownerName stays null unless buildingRow was asked for
    // ownerByName, so only such rows may use it.
    Text *location, *type, *owner, *id, *earnings, *ownerName;
};

// Builds the common part of a building row and returns its labels, which the row templates below
// then join to their own item component. Texts start empty except the owner's, which starts as
// ownerText. The child names matter: templates find "Coin" by name to hide it.
RowLabels buildingRow(GameObject* parent, const std::string& name, const std::string& ownerText,
                      bool ownerByName = false) {
    GameObject& row =
        image(*parent, name, {{0.5f, 1}, {0, 0}, {960, kRowHeight}}, "panel", kRow).gameObject();
    image(row, "Icon", {{0, 0.5f}, {90, 0}, {130, 130}}, "building");
    RowLabels r{&row, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    auto left = engine::TextAnchor::MiddleLeft;
    r.location = &label(row, "Location", {{0, 1}, {450, -42}, {520, 60}}, "", 36, kInk, left);
    oneLine(*r.location, 24);
    // The type and ID labels hold what the game reads (an attack copies them), so they are not drawn:
    // the player reads the type in words, and an ID is no reading for a player.
    const Color kUnseen = Color::rgb(0, 0, 0, 0);
    r.type = &label(row, "BuildingType", {{0, 1}, {420, -92}, {460, 40}}, "", 30, kUnseen, left);
    auto& typeShown = label(row, "TypeShown", {{0, 1}, {420, -92}, {460, 40}}, "", 30, kGrey, left);
    // TypeShown lies exactly over the undrawn BuildingType label and takes its text from there
    // through readableType. The raw type therefore stays unchanged for the components that hold
    // the BuildingType label, while the player sees the worded form.
    auto& typeFit = typeShown.gameObject().addComponent<OneLineText>();
    typeFit.source = Handle<Text>(r.type);
    typeFit.shownAs = world::readableType;
    typeFit.minFontSize = 20;
    typeFit.ellipsize = true;
    r.owner = &label(row, "Owner", {{0, 1}, {420, -134}, {460, 40}}, ownerText, 28, kGrey, left);
    oneLine(*r.owner, 18);
    if (ownerByName) {
        // Both labels have the same rectangle, so the key must be hidden or it would be drawn
        // under the name. Deactivating the object keeps the label and its text, so Handles to it
        // still work.
        r.owner->gameObject().setActive(false);
        r.ownerName = &label(row, "OwnerName", {{0, 1}, {420, -134}, {460, 40}}, ownerText, 28, kGrey, left);
        oneLine(*r.ownerName, 18, true);  // a chosen name can be long
    }
    r.id = &label(row, "BuildingID", {{0, 0}, {420, 18}, {460, 28}}, "", 20, kUnseen, left);
    image(row, "Coin", {{1, 1}, {-290, -40}, {44, 44}}, "coin");
    r.earnings = &label(row, "Earnings", {{1, 1}, {-220, -40}, {90, 50}}, "", 34, kInk, left);
    return r;
}

// The attack control of a row, with its four labels.
engine::Button& attackControl(RowLabels& r) {
    // The component goes on the row's root and gets Handles to the labels, not copies of their
    // texts, because the labels are mostly still empty when the row is built. It takes the owner
    // label (the key on rows that name a player), not ownerName. Expects an r made by buildingRow,
    // with those four labels set.
    auto& attack = r.root->addComponent<ToAanval30>();
    attack.buildingID = Handle<Text>(r.id);
    attack.ownerProperty = Handle<Text>(r.owner);
    attack.buildingName = Handle<Text>(r.location);
    attack.buildingType = Handle<Text>(r.type);
    attack.costAttack = kAttackCost;
    return button(*r.root, "AttackButton", {{1, 0.5f}, {-120, -30}, {200, 100}}, "Attack",
                  call(attack, &ToAanval30::popupvoid), "button red");
}

engine::Template ownedRow() {
    // The builder captures nothing, so a row depends on its parent alone and no state passes from
    // one row to another. The other row templates work the same way.
    return engine::Template([](GameObject* parent) -> GameObject& {
        RowLabels r = buildingRow(parent, "OwnedRow", "");
        r.root->find("Coin")->setActive(false);  // the owned list shows no earnings
        auto& item = r.root->addComponent<ListItemController>();
        item.Location = Handle<Text>(r.location);
        item.BuildingType = Handle<Text>(r.type);
        item.BuildingID = Handle<Text>(r.id);
        item.Owner = Handle<Text>(r.owner);
        item.Earnings = Handle<Text>(r.earnings);
        auto& editor = r.root->addComponent<GoCafeSpelAanval>();
        editor.buildingID = Handle<Text>(r.id);
        editor.buildingName = Handle<Text>(r.location);
        editor.buildingType = Handle<Text>(r.type);
        // Set and Edit share one rectangle and open the same popup through the same component.
        // Only one should be active at a time: a row starts with Set, and the item component
        // receives both controls to switch between them.
        auto& set = button(*r.root, "SetDefenceButton", {{1, 0.5f}, {-130, -30}, {220, 100}}, "Set defence",
                           call(editor, &GoCafeSpelAanval::popupvoid), "button green");
        auto& edit = button(*r.root, "EditDefenceButton", {{1, 0.5f}, {-130, -30}, {220, 100}},
                            "Edit defence", call(editor, &GoCafeSpelAanval::popupvoid), "button blue");
        edit.gameObject().setActive(false);
        // Placed on the Owner label's rectangle, which starts empty in this list. It is built
        // hidden and handed to the item component below.
        auto& success = label(*r.root, "SuccessText", {{0, 1}, {420, -134}, {460, 40}}, "Defence set", 28,
                              Color::rgb(60, 150, 70), engine::TextAnchor::MiddleLeft);
        success.gameObject().setActive(false);
        item.setDefenceButton = Handle<engine::Button>(&set);
        item.editDefenceButton = Handle<engine::Button>(&edit);
        item.successText = Handle<GameObject>(success.gameObject());
        return *r.root;
    });
}

engine::Template surroundingRow() {
    return engine::Template([](GameObject* parent) -> GameObject& {
        // The owner label and the shown name both start as kAskingOwner, so the row reads sensibly
        // before an owner has been filled in.
        RowLabels r = buildingRow(parent, "NearbyRow", world::kAskingOwner, true);
        auto& item = r.root->addComponent<ListItemControllerSurrounding>();
        item.Owner = Handle<Text>(r.owner);
        item.OwnerName = Handle<Text>(r.ownerName);
        item.Location = Handle<Text>(r.location);
        item.Earnings = Handle<Text>(r.earnings);
        item.BuildingID = Handle<Text>(r.id);
        item.BuildingType = Handle<Text>(r.type);
        // This item component also keeps the attack control itself, unlike friendsRow, which adds
        // the same control and drops the returned reference.
        item.attackButton = Handle<engine::Button>(&attackControl(r));
        return *r.root;
    });
}

engine::Template friendsRow() {
    return engine::Template([](GameObject* parent) -> GameObject& {
        RowLabels r = buildingRow(parent, "OwnersRow", "", true);
        auto& item = r.root->addComponent<ListItemControllerFriends>();
        item.Owner = Handle<Text>(r.owner);
        item.OwnerName = Handle<Text>(r.ownerName);
        item.Location = Handle<Text>(r.location);
        item.BuildingID = Handle<Text>(r.id);
        item.BuildingType = Handle<Text>(r.type);
        // The item component gets no Earnings label here, so the label and its coin are hidden
        // rather than left as an icon beside an empty number.
        r.earnings->gameObject().setActive(false);
        r.root->find("Coin")->setActive(false);
        attackControl(r);
        return *r.root;
    });
}

engine::Template waitingRow() {
    return engine::Template([](GameObject* parent) -> GameObject& {
        // The owner's place holds a fixed sentence for the player. ownerByName is left false,
        // since otherwise that label would be hidden as a key. The row gets no attack control.
        RowLabels r = buildingRow(parent, "WaitingRow", "Resting after your attack");
        auto& item = r.root->addComponent<ListItemControllerWaiting>();
        item.Owner = Handle<Text>(r.owner);
        item.Location = Handle<Text>(r.location);
        item.Earnings = Handle<Text>(r.earnings);
        item.BuildingID = Handle<Text>(r.id);
        item.BuildingType = Handle<Text>(r.type);
        // A resting building earns the player nothing: no earnings on its row.
        r.earnings->gameObject().setActive(false);
        r.root->find("Coin")->setActive(false);
        return *r.root;
    });
}

engine::Template rankingRow() {
    return engine::Template([](GameObject* parent) -> GameObject& {
        // Ranking rows are built apart from buildingRow: they carry no building, are 120 high
        // instead of 190, and need just a place, a name and a number of hats.
        auto& bg = image(*parent, "RankingRow", {{0.5f, 1}, {0, 0}, {960, 120}}, "", kRow);
        GameObject& row = bg.gameObject();
        auto& item = row.addComponent<RankingItemController>();
        auto left = engine::TextAnchor::MiddleLeft;
        item.indexText = Handle<Text>(&label(row, "Index", {{0, 0.5f}, {70, 0}, {100, 70}}, "", 46, kInk));
        item.userText =
            Handle<Text>(&label(row, "User", {{0, 0.5f}, {460, 0}, {620, 60}}, "", 34, kInk, left));
        oneLine(*item.userText, 20, true);
        image(row, "Hat", {{1, 0.5f}, {-200, 0}, {70, 70}}, "hat");
        item.counterText =
            Handle<Text>(&label(row, "Hats", {{1, 0.5f}, {-80, 0}, {140, 60}}, "", 40, kInk, left));
        return row;
    });
}

// A section of the rivals page: a nested canvas the tabs switch, with a heading.
GameObject& section(GameObject& page, const std::string& name, const std::string& heading) {
    // Leaves the top 300 of the page to the title and the tabs: the height shrinks by 300 and the
    // centre drops by 150, so the bottom edge stays where it was. The tabs reach down to 210 + 50
    // = 260, which leaves a gap of 40.
    GameObject& s = stretch(page, name);
    auto& rt = engine::RectTransform::of(s);
    rt.setSizeDelta({0, -300});
    rt.setAnchoredPosition({0, -150});
    // ListTabs switches this canvas, so a section without one could not be hidden.
    s.addComponent<engine::Canvas>();
    // The heading ends 30 + 25 = 55 below the section's top, just above the 70 at which list()
    // starts a view by default. buildRivalLists also finds this label by its name.
    label(s, "Heading", {{0.5f, 1}, {0, -30}, {1000, 50}}, heading, 32, kGrey);
    return s;
}

// The text is placed beside the list, on the parent, and not inside content: there it would count
// as a row and the list would not look empty. Callers get the component back with getComponent on
// the parent, so give a parent one hint only. Without a done function the text stays as given
// here.
GameObject& hint(GameObject& parent, GameObject& content, const std::string& text) {
    auto& h = label(parent, "EmptyHint", {{0.5f, 0.5f}, {0, 0}, {900, 200}}, text, 40, kGrey);
    auto& e = parent.addComponent<EmptyListHint>();
    e.content = Handle<GameObject>(content);
    e.hint = Handle<GameObject>(h.gameObject());
    return h.gameObject();
}

}  // namespace

void ListTabs::show(int index) {
    // Kept so that start(), which shows this index again, does not undo a choice made earlier.
    shown = index;
    // Tabs and sections are matched by position alone. An index outside the range disables every
    // section and greys every tab; entries whose object has gone are skipped.
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (sections[i]) sections[i]->setEnabled(static_cast<int>(i) == index);
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i])
            if (auto* img = tabs[i]->getComponent<engine::Image>())
                img->color = static_cast<int>(i) == index ? Color::white : Color::rgb(170, 170, 190);
}

// Keeps the text the label was built with, so that update() can return to it when done() stops
// holding. It must run before update() first writes doneText.
void EmptyListHint::start() {
    if (auto* text = hint ? hint->getComponent<Text>() : nullptr) waitingText_ = text->text;
}

void EmptyListHint::update() {
    if (!content || !hint) return;
    // Any child of content counts as a row, whether it is active or not.
    bool empty = content->childCount() == 0;
    if (hint->activeSelf() != empty) hint->setActive(empty);
    // With rows present the hint is hidden, so done() is not called at all. This keeps a costly
    // done(), such as the nearby list's search for the map, to the time when the list is empty.
    if (!empty || !done) return;
    if (auto* text = hint->getComponent<Text>()) {
        const std::string& want = done() ? doneText : waitingText_;
        // Written only on a change, so an unchanged hint does not set its label again at every
        // update.
        if (text->text != want) text->text = want;
    }
}

void buildOwnedList(GameObject& page) {
    // The view starts 170 down because this page has its title above the list: the title is
    // centred at 80 and 110 high, so it ends at 135.
    auto& owned = list<ListController>(page, "OwnedList", "OwningContent", ownedRow(), 170, 20);
    // Until the cloud has answered, an empty list says so rather than that the player owns nothing.
    hint(page, *owned.ContentPanel, "Asking for your buildings...");
    auto& ownedHint = *page.getComponent<EmptyListHint>();
    ownedHint.doneText = "Win a battle to own a building";
    // answered is a static of the class and so tells nothing about this particular list. The
    // dataLoaded test covers the time between the answer and the making of the rows, when the list
    // is still empty but the done text would be wrong.
    ownedHint.done = [list = Handle<ListController>(&owned)] {
        return ListController::answered && list && !list->dataLoaded;  // answered, and its rows made
    };
}

void buildOwnerPanel(GameObject& page) {
    // The opener is on the page and not on the panel, because the panel starts inactive and the
    // control that opens it has to work then.
    auto& opener = page.addComponent<PanelOpener>();
    // The scene looks this control up as "LastTargetButton" to hide it while there is no target,
    // so the name must stay the same in both places.
    button(page, "LastTargetButton", {{0, 1}, {170, -70}, {300, 100}}, "Last target",
           call(opener, &PanelOpener::OpenPanel1), "button blue");
    GameObject& panel =
        image(page, "OwnerPanel", {{0.5f, 0.5f}, {0, 100}, {900, 700}}, "panel", Color::rgb(246, 240, 226))
            .gameObject();
    opener.Panel1 = Handle<GameObject>(panel);
    label(panel, "Title", {{0.5f, 1}, {0, -60}, {840, 70}}, "Your last target", 48, kInk);
    auto& data = panel.addComponent<BuildingData>();
    data.buildingNameText =
        Handle<Text>(&label(panel, "BuildingName", {{0.5f, 1}, {0, -150}, {840, 60}}, "", 44, kInk));
    data.buildingTypeText =
        Handle<Text>(&label(panel, "BuildingType", {{0.5f, 1}, {0, -210}, {840, 44}}, "", 32, kGrey));
    data.buildingIDText =  // kept for the game, not drawn: an ID is no reading for a player
        Handle<Text>(&label(panel, "BuildingID", {{0.5f, 1}, {0, -255}, {840, 34}}, "", 24, Color::rgb(0, 0, 0, 0)));
    label(panel, "OwnerHeading", {{0.5f, 1}, {0, -330}, {840, 40}}, "Owner", 30, kGrey);
    auto& owner = panel.addComponent<OwnerInformation>();
    auto& ownerName = label(panel, "OwnerName", {{0.5f, 1}, {0, -385}, {840, 56}}, "", 40, kInk);
    oneLine(ownerName, 24, true);
    owner.nameText = Handle<Text>(&ownerName);  // the name the owner chose
    GameObject& icon = image(panel, "RankingIcon", {{0.5f, 1}, {-120, -470}, {80, 80}}, "hat").gameObject();
    owner.rankingIcon = Handle<GameObject>(icon);
    owner.numberOfHatsTEXT =
        Handle<Text>(&label(panel, "OwnerHats", {{0.5f, 1}, {20, -470}, {160, 70}}, "0", 44, kInk));
    owner.rankingText = Handle<GameObject>(
        label(panel, "RankingText", {{0.5f, 1}, {0, -540}, {840, 40}}, "hats in the ranking", 28, kGrey)
            .gameObject());
    button(panel, "CloseOwnerButton", {{0.5f, 0}, {0, 80}, {300, 100}}, "Close",
           call(opener, &PanelOpener::ClosePanel1), "button red");
    panel.setActive(false);
}

void buildRivalLists(GameObject& page) {
    auto& tabs = page.addComponent<ListTabs>();
    const char* kTabs[] = {"Nearby", "Owners", "Waiting", "Ranking"};
    // The tabs' centres are at 150, 410, 670 and 930. Each is 240 wide, so the gaps are 20 and the
    // last one ends at 1050, within the 1080 of the top bar.
    for (int i = 0; i < 4; ++i) {
        auto& b = button(
            page, std::string("Tab") + kTabs[i], {{0, 1}, {150.0f + 260 * i, -210}, {240, 100}}, kTabs[i],
            [h = Handle<ListTabs>(&tabs), i] {
                if (h) h->show(i);
            },
            "button blue");
        // The position in this vector is the index its click passes to show(), so sections must be
        // filled in the same order.
        tabs.tabs.emplace_back(b.gameObject());
    }

    GameObject& nearby = section(page, "NearbySection", "Buildings near you that nobody owns yet");
    auto& surrounding =
        list<ListControllerSurrounding>(nearby, "NearbyList", "ContentPanel", surroundingRow());
    hint(nearby, *surrounding.ContentPanel, "Looking around...");
    // The buildings around the player are collected once a run (a hub after a battle finds them taken):
    // once the list has looked at all there is and the search finds nothing more, the hint says so. So
    // it does when there is no map to search (the hub that the chest scene brings back comes alone).
    auto& nearbyHint = *nearby.getComponent<EmptyListHint>();
    nearbyHint.doneText = kNothingNearby;
    // search and lookedUp are shared pointers because the callback's own captures are read-only
    // when it is called; through them it keeps state from one call to the next, and copies of the
    // callback share it. The -1 means that no look has been made yet.
    nearbyHint.done = [list = Handle<ListControllerSurrounding>(&surrounding),
                       search = std::make_shared<Handle<ClosestBuilding>>(),
                       lookedUp = std::make_shared<double>(-1)] {
        // Looks for the map's search at most once a second, and only until it is found. The start
        // value lets the first look happen even at time 0, since 0 - (-1) = 1. If the found object
        // goes away, its Handle turns empty and the looking resumes.
        if (!*search && list && list->Waiting && engine::Time::time - *lookedUp >= 1) {  // a walk over all
            *lookedUp = engine::Time::time;
            if (auto* c = engine::Engine::current().findObjectOfType<ClosestBuilding>())
                *search = Handle<ClosestBuilding>(c);
        }
        // Needs at least one finished look, so a map that simply has not been looked for is not
        // taken for a missing one. The answer is not final: if a later look finds the search, the
        // test below decides from then on.
        if (list && list->Waiting && !*search && *lookedUp >= 0) return true;  // no map (after the chest)
        // All of these must hold together: the list is waiting with no change pending, it has
        // checked as many entries as its array holds, and the search has run out. If, say, 7 of 9
        // entries are checked, two may still become rows and the first text stays.
        return list && *search && list->Waiting && !list->changeBool &&
               list->checkArrayLength == static_cast<int>(list->surroundingArray.size()) &&
               (*search)->searchedOut;
    };

    GameObject& owners = section(page, "OwnersSection", "Buildings other players own");
    auto& friends = list<ListControllerFriends>(owners, "OwnersList", nullptr, friendsRow());
    hint(owners, *friends.ContentPanel, "Asking who owns what...");
    auto& ownersHint = *owners.getComponent<EmptyListHint>();
    ownersHint.doneText = "Nobody else owns a building yet";
    // The same two-step test as for the owned list: an answer has come, and no rows from it are
    // still to be made.
    ownersHint.done = [list = Handle<ListControllerFriends>(&friends)] {
        return ListControllerFriends::answered && list && !list->dataLoaded;
    };

    GameObject& waiting = section(page, "WaitingSection", "Buildings resting after a lost attack");
    auto& waitingList = list<ListControllerWaiting>(waiting, "WaitingList", "WaitingContent", waitingRow());
    // No done function here: the text is already true of an empty list from the start, so it has
    // nothing to change to.
    hint(waiting, *waitingList.ContentPanel, "No lost attacks");

    GameObject& ranking = section(page, "RankingSection", "All players by hats");
    auto& rankingList = list<ListControllerRanking>(ranking, "RankingList", nullptr, rankingRow());
    // The section's heading doubles as the controller's ownText, so no separate label is made.
    // Without a heading ownText stays empty.
    if (GameObject* heading = ranking.find("Heading"))
        rankingList.ownText = Handle<Text>(heading->getComponent<Text>());
    // This list has no EmptyListHint; its controller receives the loading label instead.
    rankingList.loadingText = Handle<GameObject>(
        label(ranking, "LoadingText", {{0.5f, 0.5f}, {0, 0}, {900, 100}}, "Loading the ranking...", 40, kGrey)
            .gameObject());

    // The order must follow kTabs: tab 0 shows nearby, 1 owners, 2 waiting and 3 ranking. A
    // different order would open the wrong section without any error.
    for (GameObject* s : {&nearby, &owners, &waiting, &ranking})
        tabs.sections.emplace_back(s->getComponent<engine::Canvas>());
}

// Call this after buildOwnedList and buildRivalLists, and once the notification manager is on
// system. The lookups run once, here, and a component added later would leave its Handle empty.
void buildLiveHub(GameObject& system, GameObject& ownedPage, GameObject& rivalsPage) {
    auto& live = system.addComponent<world::LiveHub>();
    // Takes the Handle's type from the pointer, which saves naming each list's class twice.
    auto handle = [](auto* c) { return Handle<std::remove_pointer_t<decltype(c)>>(c); };
    live.owned = handle(ownedPage.getComponentInChildren<ListController>(true));
    live.nearby = handle(rivalsPage.getComponentInChildren<ListControllerSurrounding>(true));
    live.ownersList = handle(rivalsPage.getComponentInChildren<ListControllerFriends>(true));
    live.ranking = handle(rivalsPage.getComponentInChildren<ListControllerRanking>(true));
    // The manager is looked up when the callback is made, not when a message comes. Without one, a
    // message is dropped silently.
    live.tell = [reminders = handle(system.getComponent<MyNotificationManager>())](const std::string& text) {
        if (reminders) reminders->ShowNotificationNow(text);
    };
}

}  // namespace content
