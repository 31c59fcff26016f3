// The hub "VODERURAV": the player's figures, five swipeable pages (the world page shows the map), the
// new-player panel, the first-run popup and the loading screen of the entries.
#include "content/HubCards.hpp"
#include "content/HubLists.hpp"
#include "content/MapOwners.hpp"
#include "content/MapSounds.hpp"
#include "content/Scenes.hpp"
#include "content/UiBuilder.hpp"
#include "platform/engine/audio.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/sound_synth.hpp"
#include "platform/engine/ui_scroll.hpp"
#include "startup/GoToWorldHandler.hpp"
#include "startup/GoogleLogin.hpp"
#include "startup/MessagePopup.hpp"
#include "startup/SceneHandler.hpp"
#include "startup/SceneLoading.hpp"
#include "startup/ToAanval30.hpp"
#include "state/GameData.hpp"
#include "state/GlobalVariables.hpp"
#include "world/LastTarget.hpp"
#include "world/MapboxCameraNew.hpp"

namespace content {

using namespace ui;
using engine::Handle;
using engine::Text;

namespace {

const Color kInk = Color::rgb(40, 36, 56);
const Color kPaper = Color::rgb(246, 240, 226);

engine::Camera& camera(const std::string& name, engine::Vector3 position, engine::Vector3 euler) {
    GameObject& o = engine::createObject(name);
    o.tag = "MainCamera";
    o.transform().setPosition(position);
    o.transform().setEulerAngles(euler);
    return o.addComponent<engine::Camera>();
}

// A counter of the top bar: an icon on a light badge (the hat is black, the bar dark) and a number.
Text& counter(GameObject& bar, const std::string& name, float x, const std::string& icon) {
    image(bar, name + "Badge", {{0, 1}, {x, -70}, {112, 112}}, "panel", Color::rgb(236, 230, 214));
    image(bar, name + "Icon", {{0, 1}, {x, -70}, {90, 90}}, icon);
    // The account component shows the kept figures, marked, from its start and then fills it.
    Text& figure = label(bar, name, {{0, 1}, {x + 150, -70}, {200, 80}}, "", 52, Color::white,
                         engine::TextAnchor::MiddleLeft);
    oneLine(figure, 28);  // a long figure, or one marked as updating, is set smaller on its line
    return figure;
}

GameObject& page(GameObject& content, const std::string& name, const std::string& title,
                 bool background = true) {
    GameObject& p = stretch(content, name);
    if (background) p.addComponent<engine::Image>().color = kPaper;
    if (!title.empty()) label(p, "Title", {{0.5f, 1}, {0, -80}, {1000, 110}}, title, 72, kInk);
    return p;
}

}  // namespace

void buildHubScene(engine::Scene&) {
    // High above the map: the map is seen through the map camera only, so a tap on another page never
    // reaches a map building (taps are rays from the main camera, whatever UI lies over them).
    engine::Camera& mainCamera = camera("Main Camera", {0, 500, -12}, {30, 0, 0});
    mainCamera.backgroundColor = kPaper;
    // The map camera orbits the player at the origin of the map (1 unit = 100 m).
    engine::Camera& mapCamera = camera("Map Camera", {0, 4.096f, -2.868f}, {55, 0, 0});  // 5 units from the player
    mapCamera.backgroundColor = Color::rgb(214, 222, 206);
    mapCamera.nearClipPlane = 0.05f;
    mapCamera.gameObject().addComponent<MapboxCameraNew>();
    mapCamera.gameObject().addComponent<MapSounds>();
    mapCamera.gameObject().setActive(false);

    GameObject& system = engine::createObject("HubSystem");
    auto& world = system.addComponent<GoToWorldHandler>();
    world.MainCamera = Handle<engine::Camera>(&mainCamera);
    world.MapboxCamera = Handle<engine::Camera>(&mapCamera);
    auto& globals = system.addComponent<GlobalVariables>();
    system.addComponent<GameData>();

    // ---- the hub screen ----
    GameObject& hub = canvas("HubCanvas");
    GameObject& pagesView = stretch(hub, "Pages");
    auto& top = engine::RectTransform::of(pagesView);
    top.setAnchors({0, 0}, {1, 1});
    top.setSizeDelta({0, -440});
    top.setAnchoredPosition({0, -40});  // between the top bar (260) and the bottom bar (180)
    GameObject& content = stretch(pagesView, "Content");
    auto& pages = pagesView.addComponent<engine::PageView>();
    pages.content = Handle<GameObject>(content);
    pages.startPage = 0;
    pages.onPageChanged.addListener([](int) { engine::Audio::playOneShot(engine::synth::page(), 0.6f); });

    GameObject& cards = page(content, "CardsPage", "Your gang");
    auto& welcome = label(cards, "Welcome", {{0.5f, 1}, {0, -190}, {1000, 70}}, "", 44, kInk);
    oneLine(welcome, 28, true);  // the player's chosen name: a long one is set smaller, else cut
    globals.userNameText = Handle<Text>(&welcome);

    GameObject& owned = page(content, "OwnedPage", "Your buildings");
    GameObject& ownedPanel = stretch(owned, "OwnedBuildingsPanel", 40);
    ownedPanel.setActive(false);
    buildOwnedList(owned);

    GameObject& worldPage = page(content, "WorldPage", "", false);
    label(worldPage, "WorldHint", {{0.5f, 0}, {0, 60}, {1000, 70}}, "Tap a building to see who owns it", 40,
          kInk);
    buildOwnerPanel(worldPage);
    buildOwnerLegend(worldPage);
    // "Last target" opens the building kept from the last attack or edit; hidden while there is none.
    auto& lastTarget = worldPage.addComponent<LastTarget>();
    lastTarget.control = Handle<GameObject>(worldPage.find("LastTargetButton"));

    GameObject& rivals = page(content, "RivalsPage", "Rivals");
    buildRivalLists(rivals);

    GameObject& chestPage = page(content, "ChestPage", "Daily chest");
    image(chestPage, "Chest", {{0.5f, 0.5f}, {0, 110}, {340, 290}}, "chest");
    auto& chest = chestPage.addComponent<ChestSwitch>();
    button(
        chestPage, "OpenChestButton", {{0.5f, 0.5f}, {0, -110}, {460, 120}}, "Open",
        [h = engine::Handle<std::remove_reference_t<decltype(chest)>>(&chest)] {
            if (h) h->SwitchScene();
        },
        "button yellow");

    auto& hubPages = system.addComponent<HubPages>();
    hubPages.pages = Handle<engine::PageView>(&pages);
    hubPages.ownedBuildingsPanel = Handle<GameObject>(ownedPanel);

    // Top bar: the figures and the player's name.
    GameObject& bar = image(hub, "TopBar", {{0.5f, 1}, {0, -130}, {1080, 260}}, "panel", kInk).gameObject();
    Text& coins = counter(bar, "AmountCoins", 70, "coin");
    Text& gold = counter(bar, "GoldBars", 400, "goldbar");
    Text& hats = counter(bar, "NumberOfHats", 730, "hat");
    auto& nameLabel = label(bar, "DisplayName", {{0, 1}, {40, -190}, {600, 70}}, "", 46,
                            Color::rgb(250, 196, 60), engine::TextAnchor::MiddleLeft);
    nameLabel.rectTransform()->setPivot({0, 0.5f});
    oneLine(nameLabel, 24, true);  // a long name stays on its line, clear of the clan
    auto& family = label(bar, "FamilyName", {{1, 1}, {-40, -190}, {400, 60}}, "", 38,
                         Color::rgb(220, 220, 230), engine::TextAnchor::MiddleRight);
    family.rectTransform()->setPivot({1, 0.5f});
    oneLine(family, 24, true);

    // Bottom bar: one control per page.
    GameObject& nav = image(hub, "BottomBar", {{0.5f, 0}, {0, 90}, {1080, 180}}, "panel", kInk).gameObject();
    const char* kPages[] = {"Gang", "Owned", "World", "Rivals", "Chest"};
    for (int i = 0; i < 5; ++i)
        button(
            nav, std::string("PageButton") + std::to_string(i),
            {{0, 0.5f}, {108.0f + 216 * i, 0}, {200, 130}}, kPages[i],
            [h = engine::Handle<std::remove_reference_t<decltype(pages)>>(&pages), i] {
                if (h) h->goToPage(i);
            },
            i == 2 ? "button green" : "button blue");

    // ---- panels over the hub ----
    GameObject& over = canvas("OverlayCanvas", 10);
    GameObject& newUser = panel(over, "NewUserPanel", Color{0, 0, 0, 0.6f}).gameObject();
    GameObject& box =
        image(newUser, "Box", {{0.5f, 0.5f}, {0, 100}, {940, 640}}, "panel", kPaper).gameObject();
    label(box, "Title", {{0.5f, 1}, {0, -90}, {880, 100}}, "Choose your name", 64, kInk);
    auto& field = inputField(box, "NameField", {{0.5f, 0.5f}, {0, 20}, {780, 130}}, "Your name");
    auto& confirm =
        button(box, "ConfirmButton", {{0.5f, 0}, {0, 120}, {520, 140}}, "Confirm", {}, "button green");
    newUser.setActive(false);

    GameObject& popup = panel(over, "Popup", Color{0, 0, 0, 0.6f}).gameObject();
    GameObject& popupBox =
        image(popup, "Box", {{0.5f, 0.5f}, {0, 0}, {900, 500}}, "panel", kPaper).gameObject();
    label(popupBox, "Title", {{0.5f, 0.5f}, {0, 90}, {860, 100}}, "Welcome to Wijk!", 64, kInk);
    label(popupBox, "Text", {{0.5f, 0.5f}, {0, -20}, {860, 100}}, "Setting up your device...", 44, kInk);
    // The start-up's bar goes on here and after the restart that follows, never back to 0 %.
    auto& popupBack =
        image(popupBox, "ProgressBack", {{0.5f, 0.5f}, {0, -130}, {700, 50}}, "bar", Color::rgb(60, 56, 80));
    auto& popupBar = image(popupBack.gameObject(), "ProgressBar", {{0.5f, 0.5f}, {0, 0}, {700, 50}}, "orangeBar");
    popupBar.setFillAmount(startup::kFirstLoadEnd);
    auto& popupPercent = label(popupBox, "ProgressText", {{0.5f, 0.5f}, {0, -200}, {300, 60}},
                               startup::progressText(startup::kFirstLoadEnd), 40, kInk);
    popup.setActive(false);

    GameObject& message = engine::createObject("MessagePopup", &over);
    message.tag = "messagePopup";
    engine::RectTransform::of(message).stretchToParent();
    auto& messages = message.addComponent<MessagePopup>();
    // The box's colours come with each message's kind: the box is the frame, its Fill the inside, and the
    // text stands over the fill (bots read it as "MessagePopup/Box/Text").
    auto& messageBox = image(message, "Box", {{0.5f, 0.5f}, {0, -500}, {920, 240}}, "panel");
    auto& messageFill = image(messageBox.gameObject(), "Fill", {{0.5f, 0.5f}, {0, 0}, {888, 208}}, "panel");
    auto& messageText = label(messageBox.gameObject(), "Text", {{0.5f, 0.5f}, {0, 0}, {840, 190}}, "", 44);
    messages.panel = Handle<GameObject>(messageBox.gameObject());
    messages.label = Handle<Text>(&messageText);
    messages.frame = Handle<engine::Image>(&messageBox);
    messages.box = Handle<engine::Image>(&messageFill);
    messageBox.gameObject().setActive(false);

    loadingScreen(over, "Loading...");

    // ---- the account component ----
    auto& login = system.addComponent<GoogleLogin>();
    login.userName = Handle<Text>(&nameLabel);
    login.newUserPanel = Handle<GameObject>(newUser);
    login.newUsername = Handle<engine::InputField>(&field);
    login.amountCoinsTEXT = Handle<Text>(&coins);
    login.goldBarsTEXT = Handle<Text>(&gold);
    login.numberOfHatsTEXT = Handle<Text>(&hats);
    login.familyNameTEXT = Handle<Text>(&family);
    login.Popup = Handle<GameObject>(popup);
    login.popupBar = Handle<engine::Image>(&popupBar);
    login.popupPercent = Handle<Text>(&popupPercent);
    confirm.onClick.addListener([h = engine::Handle<std::remove_reference_t<decltype(login)>>(&login)] {
        if (h) h->ConfirmUsername();
    });

    // ---- cards and rewards ----
    buildCardCollection(cards, over);
    buildChestPage(chestPage, system, buildCollecting(system, coins, gold, hats));

    // ---- the hub, live: the lists and the map follow the cloud while the hub shows ----
    buildLiveHub(system, owned, rivals);
}

}  // namespace content
