// The hub's cards and rewards: the collection, the card info panel, the earnings chest, the crates,
// the reminder and the flights over the counters.
#include "content/HubCards.hpp"

#include "battle/CardDataHolders.hpp"
#include "cards/CardDisplay.hpp"
#include "cards/GoldenMonk.hpp"
#include "cards/RoyalCollectingController.hpp"
#include "cards/SaveLocally.hpp"
#include "cards/TimerKist.hpp"
#include "content/CardRecords.hpp"
#include "content/UiBuilder.hpp"
#include "notify/FireBaseNotificationController.hpp"
#include "notify/MyNotificationManager.hpp"
#include "platform/engine/sound_synth.hpp"
#include "startup/MessagePopup.hpp"

namespace content {

using namespace ui;
using engine::Handle;
using engine::Text;

namespace {

const Color kInk = Color::rgb(40, 36, 56);
const Color kPaper = Color::rgb(246, 240, 226);

// A control in green while it takes taps and in grey while it does not.
class UsableLook : public engine::Component {
public:
    // The button is read and the face is written. Both are set after the component is added, so
    // the update has to cope with either one still being empty.
    Handle<engine::Button> button;
    Handle<engine::Image> face;

    // The state is polled on every update, so code that switches interactable on or off need not
    // touch the sprite. A sprite set by hand on a control with this component is overwritten at
    // the next update.
    void update() override {
        if (button && face) face->sprite = button->interactable ? "button green" : "button grey";
    }
};

// Turns a member function without arguments into a click handler. The closure keeps a handle
// instead of the reference and tests it at the time of the click, so a tap that comes when the
// component is gone does nothing.
template <class C>
std::function<void()> call(C& component, void (C::*op)()) {
    return [h = Handle<C>(&component), op] {
        if (h) (h.get()->*op)();
    };
}

// A card of the collection: its picture, its progress bar (or, while its toggle is on, its info
// button) and the toggle in its corner.
void collectionCard(GameObject& panel, MobsterData& record, int place, GameObject& overlay,
                    GameObject& info) {
    // Places count from 1. The centre is used below as an offset from the middle of the panel, so
    // the panel has to be the one whose coordinates the places are defined in.
    engine::Vector2 centre = cards::placeCentre(place);
    // The card takes its card's name when it starts, so the saved arrangement can find it by name.
    GameObject& card =
        image(panel, "CollectionCard", {{0.5f, 0.5f}, centre, {220, 262}}, record.cardChar).gameObject();
    // The same cardChar string is the picture's sprite name above and the card's identity here, so
    // a record's cardChar has to match an existing sprite as well.
    card.addComponent<WhichCard>().WhichCards = record.cardChar;
    // The tag comes from the place and the identity from the record. The two are separate because
    // a card can change places while it stays the same card.
    card.tag = cards::placeTag(place);
    card.addComponent<GoldenMonk>();

    GameObject& levelBar =
        image(card, "LevelBar", {{0.5f, 1}, {0, -24}, {196, 34}}, "bar", Color::rgb(40, 36, 56)).gameObject();
    auto& fill = image(levelBar, "Fill", {{0.5f, 0.5f}, {0, 0}, {196, 34}}, "bar");
    fill.raycastTarget = false;
    auto& percent = label(levelBar, "Percent", {{0.5f, 0.5f}, {0, 0}, {196, 34}}, "", 26);
    // The bar component sits on the fill image's own object, while the figure it writes is a
    // neighbouring label handed over as an object, not as a Text.
    auto& bar = fill.gameObject().addComponent<progressBarAmount>();
    // A plain pointer is enough here, and in the toggle below, because the card records live for
    // the whole run and so outlast the scene. Both look at the one shared record, not at a copy.
    bar.infoChar = &record;
    bar.progressText = Handle<GameObject>(percent.gameObject());

    // This node has the same anchor, offset and width as the level bar, so the two would cover
    // each other if both were active. It starts hidden, leaving the bar in view.
    GameObject& beneath = node(card, "PanelBeneath", {{0.5f, 1}, {0, -24}, {196, 44}});
    auto& infoButton =
        button(beneath, "InfoButton", {{0.5f, 0.5f}, {0, 0}, {196, 44}}, "Info", {}, "button blue");
    // The cards of the collection share one dim layer and one info panel. This opener belongs to a
    // single card and points at that shared pair, so the panel has to be refilled for the card
    // that opens it.
    auto& opener = infoButton.gameObject().addComponent<panelToggler>();
    opener.overlayPanel = Handle<GameObject>(overlay);
    opener.infoCharPanel = Handle<GameObject>(info);
    infoButton.onClick.addListener(call(opener, &panelToggler::OpenPanel));
    beneath.setActive(false);

    GameObject& knob = image(card, "InfoToggle", {{1, 0.5f}, {-30, 30}, {48, 48}}, "knob").gameObject();
    auto& toggle = knob.addComponent<engine::Toggle>();
    auto& check = image(knob, "Check", {{0.5f, 0.5f}, {0, 0}, {30, 30}}, "check", Color::rgb(60, 170, 60));
    // The check mark lies in the middle of the knob. Without this it could take the tap meant for
    // the toggle beneath it.
    check.raycastTarget = false;
    toggle.graphic = Handle<engine::Graphic>(&check);

    // This component ties the card's parts together, so it comes after the bar, the info button's
    // node and the toggle have been created.
    auto& cardToggle = card.addComponent<panelsToggler>();
    cardToggle.panelBeneath = Handle<GameObject>(beneath);
    cardToggle.dataCharacter = &record;
    cardToggle.levelBar = Handle<GameObject>(levelBar);
    cardToggle.toggle = Handle<engine::Toggle>(&toggle);
}

// The card info panel: picture, texts, statistics and progress of the card it is given.
GameObject& cardInfoPanel(GameObject& overlay, GameObject& dim) {
    // Built once with empty texts and an empty picture. The CardDisplay on the box holds handles
    // to these parts, so a part added here stays blank until that component is given it and fills
    // it.
    GameObject& box =
        image(overlay, "CardInfoPanel", {{0.5f, 0.5f}, {0, 0}, {960, 1240}}, "panel", kPaper).gameObject();
    auto& display = box.addComponent<CardDisplay>();
    display.card =
        Handle<engine::Image>(&image(box, "CardPicture", {{0.5f, 1}, {-250, -230}, {300, 384}}, ""));
    display.naam = Handle<Text>(&label(box, "Name", {{0.5f, 1}, {150, -90}, {560, 80}}, "", 56, kInk));
    display.desc =
        Handle<Text>(&label(box, "Description", {{0.5f, 1}, {150, -230}, {560, 190}}, "", 34, kInk));
    const char* kStats[] = {"Health", "Damage", "HitSpeed", "Speed", "Targets", "Weapon"};
    const char* kCaptions[] = {"Health", "Damage", "Hit speed", "Speed", "Targets", "Weapon"};
    // The three arrays run in parallel: object name, visible caption and the display field that
    // receives the value. Entry 2, for example, is "HitSpeed", "Hit speed" and display.hitspeed. A
    // new statistic needs an entry at the same index in all three, and a higher loop limit.
    Handle<Text>* fields[] = {&display.health, &display.damage,  &display.hitspeed,
                              &display.speed,  &display.targets, &display.weapon};
    for (int i = 0; i < 6; ++i) {
        // Rows go down from the top edge in steps of 78: the first is at -470 and the sixth at
        // -860. The box is 1240 high and the progress bar's centre lies 250 above its bottom, at
        // -990, so a seventh row at -938 would run into the bar.
        float y = -470.0f - 78 * i;
        label(box, std::string(kStats[i]) + "Caption", {{0.5f, 1}, {-200, y}, {360, 66}}, kCaptions[i], 40,
              Color::rgb(120, 110, 130), engine::TextAnchor::MiddleLeft);
        *fields[i] = Handle<Text>(&label(box, kStats[i], {{0.5f, 1}, {180, y}, {420, 66}}, "", 42, kInk,
                                         engine::TextAnchor::MiddleLeft));
    }
    auto& back = image(box, "ProgressBack", {{0.5f, 0}, {0, 250}, {800, 56}}, "bar", Color::rgb(60, 56, 80));
    display.progressBar = Handle<engine::Image>(
        &image(back.gameObject(), "ProgressBar", {{0.5f, 0.5f}, {0, 0}, {800, 56}}, "bar"));
    display.progressText =
        Handle<Text>(&label(back.gameObject(), "ProgressText", {{0.5f, 0.5f}, {0, 0}, {800, 56}}, "", 38));
    // The two Upgrade buttons have the same place and size, so just one of them should be active
    // at a time. The grey one refuses taps even while it is shown.
    display.enabledButton = Handle<GameObject>(
        button(box, "EnabledButton", {{0.5f, 0}, {-200, 120}, {360, 110}}, "Upgrade", {}, "button green")
            .gameObject());
    auto& disabled =
        button(box, "DisabledButton", {{0.5f, 0}, {-200, 120}, {360, 110}}, "Upgrade", {}, "button grey");
    disabled.interactable = false;
    display.disabledButton = Handle<GameObject>(disabled.gameObject());
    // The box and the dim layer are separate children of the overlay, so hiding one leaves the
    // other on screen. The close control therefore needs a handle to both.
    Handle<GameObject> boxHandle(box), dimHandle(dim);
    button(
        box, "CloseButton", {{0.5f, 0}, {200, 120}, {360, 110}}, "Close",
        [boxHandle, dimHandle] {
            if (boxHandle) boxHandle->setActive(false);
            if (dimHandle) dimHandle->setActive(false);
        },
        "button red");
    return box;
}

// Makes the template for one flying picture; "hat" gives an object named "hatItem" with the sprite
// "hat". The sprite name is captured by value because the builder runs later, when the argument no
// longer exists.
engine::Template flyingItem(const std::string& sprite) {
    return engine::Template([sprite](GameObject* parent) -> GameObject& {
        GameObject& o = engine::createObject(sprite + "Item", parent);
        engine::RectTransform::of(o).setSize({84, 84});
        auto& img = o.addComponent<engine::Image>();
        img.sprite = sprite;
        // Items fly across the page's controls, and must not catch taps meant for what lies
        // beneath them.
        img.raycastTarget = false;
        o.addComponent<CollectingItem>();
        return o;
    });
}

}  // namespace

// Builds the shared info panel first, because the cards are handed references to it and to its dim
// layer as they are made. Both are hidden once they are complete.
void buildCardCollection(GameObject& page, GameObject& overlay) {
    GameObject& dim = panel(overlay, "CardInfoOverlay", Color{0, 0, 0, 0.6f}).gameObject();
    GameObject& info = cardInfoPanel(overlay, dim);
    dim.setActive(false);
    info.setActive(false);

    // The places' centres and drop rectangles are in this panel's coordinates.
    GameObject& collection = node(page, "CardCollection", {{0.5f, 0.5f}, {0, 110}, {1000, 1200}});
    std::vector<MobsterData*> records = cardRecords();
    // Place 1 takes records[0], place 2 takes records[1] and so on. The index is not checked, so
    // cardRecords() has to return at least kPlaces entries, none of them null.
    for (int k = 1; k <= cards::kPlaces; ++k) collectionCard(collection, *records[k - 1], k, dim, info);
    collection.addComponent<SaveLocally>();

    // How the deck works: a "?" control opens a short explanation in place of itself.
    GameObject& help = node(page, "DeckHelp", {{0.5f, 0.5f}, {0, 0}, {10, 10}});
    // The popup and its button depend on each other: the button's handler needs this component,
    // and the component needs handles to the button and the popup. It is therefore created first
    // and given its two handles at the end.
    auto& details = help.addComponent<detailPopup>();
    auto& question = button(page, "DeckHelpButton", {{0.5f, 1}, {440, -80}, {90, 90}}, "?",
                            call(details, &detailPopup::openPopup), "button blue");
    GameObject& popup =
        image(page, "DeckHelpPopup", {{0.5f, 1}, {0, -260}, {960, 250}}, "panel", kPaper).gameObject();
    label(popup, "Text", {{0.5f, 1}, {0, -75}, {900, 110}},
          "Drag a card from the bottom row onto one of the nine above: the two swap places.", 36, kInk);
    Handle<GameObject> popupHandle(popup), questionHandle(question.gameObject());
    button(
        popup, "CloseButton", {{0.5f, 0}, {0, 55}, {240, 80}}, "OK",
        [popupHandle, questionHandle] {
            // Closing has to undo both halves of opening: the explanation goes and the "?" control
            // comes back. Without the second step the help could not be opened again.
            if (popupHandle) popupHandle->setActive(false);
            if (questionHandle) questionHandle->setActive(true);
        },
        "button green");
    details.popup = popupHandle;
    details.infoButton = questionHandle;
    popup.setActive(false);
}

// Sets up the flights of gold, hats and coins towards the counters that the caller has already
// built. The controller it returns is needed by buildChestPage, so this has to run first. Mind the
// parameter order: all three counters are Text, so a swap would still compile.
RoyalCollectingController& buildCollecting(GameObject& system, Text& coins, Text& gold, Text& hats) {
    auto& sound = system.addComponent<engine::AudioSource>();
    sound.clip = engine::synth::coin();
    sound.volume = 0.6f;
    auto& royal = system.addComponent<RoyalCollectingController>();
    GameObject& flights = canvas("FlightsCanvas", 5);
    // Fields without a suffix belong to gold: popPosition, itemTemplate and itemDisplayer. The
    // other two kinds carry Hats or Coins in the name, and the three sets must stay matched or
    // items would fly to the wrong counter.
    royal.popPosition = Handle<GameObject>(node(flights, "PopGold", {{0.5f, 0.5f}, {0, 300}, {10, 10}}));
    royal.popPositionHats = Handle<GameObject>(node(flights, "PopHats", {{0.5f, 0.5f}, {-120, 0}, {10, 10}}));
    royal.popPositionCoins =
        Handle<GameObject>(node(flights, "PopCoins", {{0.5f, 0.5f}, {120, 0}, {10, 10}}));
    royal.itemTemplate = flyingItem("goldbar");
    royal.itemTemplateHats = flyingItem("hat");
    royal.itemTemplateCoins = flyingItem("coin");
    // The counter component is added to the text's own object, so a second call with the same
    // texts would stack a second counter on each.
    royal.itemDisplayer = Handle<CollectingCounter>(&gold.gameObject().addComponent<CollectingCounter>());
    royal.itemDisplayerHats = Handle<CollectingCounter>(&hats.gameObject().addComponent<CollectingCounter>());
    royal.itemDisplayerCoins =
        Handle<CollectingCounter>(&coins.gameObject().addComponent<CollectingCounter>());
    royal.amountOfGoldText = Handle<Text>(&gold);
    royal.numberOfHatsText = Handle<Text>(&hats);
    royal.amountOfCoinsText = Handle<Text>(&coins);
    royal._playSoundMode = PlaySoundMode::OnArrival;
    royal._expansionMode = ExpansionMode::Explosive;
    return royal;
}

// Works on the crates in three passes: create all the panels, connect them, then hide them. The
// connections go across crates, so no crate can be wired before the panels of the other two exist.
void buildChestPage(GameObject& page, GameObject& system, RoyalCollectingController& royal) {
    // The earnings chest.
    image(page, "EarningsChest", {{0.5f, 0.5f}, {-340, 470}, {220, 190}}, "chest", Color::rgb(255, 220, 150));
    auto& chest = page.addComponent<TimerKist>();
    chest.score =
        Handle<Text>(&label(page, "ChestStatus", {{0.5f, 0.5f}, {110, 530}, {660, 70}}, "", 44, kInk));
    chest.score2 =
        Handle<Text>(&label(page, "ChestEarnings", {{0.5f, 0.5f}, {110, 460}, {660, 60}}, "", 40, kInk));
    // Greyed out while there is nothing to collect (the controller keeps it up to date).
    auto& collect = button(
        page, "CollectButton", {{0.5f, 0.5f}, {110, 370}, {440, 110}}, "Collect",
        [h = Handle<RoyalCollectingController>(&royal)] {
            if (h) h->CollectItem(0);
        },
        "button green");
    // Starts refused, so a tap before the controller's first check cannot collect anything.
    // UsableLook turns the green face grey to match.
    collect.interactable = false;
    royal.collectButton = Handle<engine::Button>(&collect);
    auto& look = collect.gameObject().addComponent<UsableLook>();
    look.button = Handle<engine::Button>(&collect);
    look.face = Handle<engine::Image>(collect.gameObject().getComponent<engine::Image>());

    // Three crates, each with its offer, its already-unlocking notice and its confirmation.
    Handle<GameObject> offer[3], busy[3], confirm[3];
    for (int i = 0; i < 3; ++i) {
        std::string n = std::to_string(i + 1);
        // The crates stand at x -320, 0 and 320. The tint shifts with the index, from (200, 170,
        // 120) for the first to (120, 170, 220) for the third.
        auto& crate = image(page, "Crate" + n, {{0.5f, 0.5f}, {-320.0f + 320 * i, -330}, {220, 190}}, "chest",
                            Color::rgb(200 - 40 * i, 170, 120 + 50 * i));
        // The button is added without a handler, since the panels it opens are not all there yet.
        // The second pass fetches it again and attaches the listener.
        crate.gameObject().addComponent<engine::Button>();
        label(crate.gameObject(), "Name", {{0.5f, 0}, {0, -30}, {220, 50}}, "Crate " + n, 36, kInk);
        // The offer, busy and confirm panels of all three crates, nine in all, share this one spot
        // below the crates. Opening one therefore calls for hiding whichever other is showing.
        GameObject& o =
            image(page, "Crate" + n + "Offer", {{0.5f, 0.5f}, {0, -590}, {940, 220}}, "panel", kPaper)
                .gameObject();
        label(o, "Text", {{0.5f, 1}, {0, -60}, {880, 70}}, "Crate " + n + " can be unlocked", 42, kInk);
        GameObject& b =
            image(page, "Crate" + n + "Busy", {{0.5f, 0.5f}, {0, -590}, {940, 220}}, "panel", kPaper)
                .gameObject();
        label(b, "Text", {{0.5f, 0.5f}, {0, 0}, {880, 80}}, "A crate is already being unlocked", 42, kInk);
        GameObject& c =
            image(page, "Crate" + n + "Confirm", {{0.5f, 0.5f}, {0, -590}, {940, 220}}, "panel", kPaper)
                .gameObject();
        label(c, "Text", {{0.5f, 1}, {0, -60}, {880, 70}}, "Start unlocking crate " + n + "?", 42, kInk);
        offer[i] = Handle<GameObject>(o);
        busy[i] = Handle<GameObject>(b);
        confirm[i] = Handle<GameObject>(c);
    }
    for (int i = 0; i < 3; ++i) {
        // These are the indices of the other two crates, wrapping round: crate 0 gets 1 and 2,
        // crate 1 gets 2 and 0, crate 2 gets 0 and 1.
        int a = (i + 1) % 3, b = (i + 2) % 3;
        // The name must be spelled exactly as in the first pass, because the result is used
        // without a check.
        GameObject& crate = *page.find("Crate" + std::to_string(i + 1));
        auto& panels = crate.addComponent<alreadyUnlockingChest>();
        panels.unlockFalseCrateItself = offer[i];
        panels.unlockTrueCrateItself = busy[i];
        // The digits in these field names are not crate numbers. The 2 and 3 here, and the 1 and 2
        // in the confirm fields, stand for the neighbours a and b. For the second crate,
        // unlockFalseCrate2 is the third crate's offer. "False" fields take offers and "True"
        // fields take busy notices.
        panels.unlockFalseCrate2 = offer[a];
        panels.unlockFalseCrate3 = offer[b];
        panels.unlockTrueCrate2 = busy[a];
        panels.unlockTrueCrate3 = busy[b];
        panels.confirmPanelCrate1 = confirm[a];
        panels.confirmPanelCrate2 = confirm[b];
        crate.getComponent<engine::Button>()->onClick.addListener(
            call(panels, &alreadyUnlockingChest::OpenCratePanel));

        // Lives on the offer panel itself and leads to the same crate's confirmation. It also gets
        // the busy notices of the other two crates, but not its own.
        auto& toggler = offer[i]->addComponent<confirmCrateToggler>();
        toggler.confirmPanelCrateItself = confirm[i];
        toggler.truePanelCrate1 = busy[a];
        toggler.truePanelCrate2 = busy[b];
        button(*offer[i], "UnlockButton", {{0.5f, 0}, {0, 60}, {360, 90}}, "Unlock",
               call(toggler, &confirmCrateToggler::OpenConfirmPanel), "button yellow");

        auto& unlock = confirm[i]->addComponent<unlockScript>();
        unlock.panelLock = offer[i];
        unlock.panelUnlock = busy[i];
        // This is the panel the component itself sits on, so the confirmation is able to close
        // itself.
        unlock.closePanel = confirm[i];
        button(*confirm[i], "StartButton", {{0.5f, 0}, {0, 60}, {360, 90}}, "Start",
               call(unlock, &unlockScript::Unlock), "button green");
    }
    // Hidden last, once the wiring is done, so the space below the crates is empty when the page
    // first appears.
    for (int i = 0; i < 3; ++i) {
        offer[i]->setActive(false);
        busy[i]->setActive(false);
        confirm[i]->setActive(false);
    }

    // The reminder: the device's notification service lives as long as the game, across scenes.
    GameObject* device = engine::Engine::current().find("DeviceNotifications");
    // The service is created on the first visit and found by name on later ones. Without this
    // search, each return to the page would leave another kept object behind. An object of that
    // name lacking the component does not count, and a new one is made.
    if (!device || !device->getComponent<notify::NotificationsManager>()) {
        device = &engine::createObject("DeviceNotifications");
        device->addComponent<notify::NotificationsManager>();
        engine::Engine::current().keepOnLoad(*device);
    }
    auto& reminders = system.addComponent<MyNotificationManager>();
    reminders.notificationsManager =
        Handle<notify::NotificationsManager>(device->getComponent<notify::NotificationsManager>());
    button(
        page, "RemindButton", {{0.5f, 0.5f}, {380, 660}, {260, 90}}, "Remind me",
        [h = Handle<MyNotificationManager>(&reminders)] {
            if (!h || !h->notificationsManager) return;
            // The request's outcome is read from the queue: the number pending is taken before and
            // after. Going from 2 to 3 means it was accepted; staying at 2 means it was not, and
            // the player gets the warning.
            std::size_t before = h->notificationsManager->pending();
            // The delay is in seconds and the message below says "in a minute", so the two have to
            // be changed together.
            h->ShowNotificationAfterDelay(60);
            if (h->notificationsManager->pending() > before)
                MessagePopup::tell("A reminder comes in a minute", MessageKind::Success);
            else
                MessagePopup::tell("Reminders are not ready yet", MessageKind::Warning);
        },
        "button blue");
    system.addComponent<FireBaseNotificationController>();
}

}  // namespace content
