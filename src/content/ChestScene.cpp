// The chest opening "normalChestOpenScene": a chest on a table, the money card, the card rewards one
// after another, and a tap anywhere for the next; the pool of cards the rewards draw from.
#include "cards/DataCardReward.hpp"
#include "cards/TapSwitch.hpp"
#include "content/CardRecords.hpp"
#include "content/Scenes.hpp"
#include "content/UiBuilder.hpp"
#include "platform/engine/camera.hpp"
#include "platform/render/visuals.hpp"

namespace content {

using namespace ui;
using engine::Handle;
using engine::Text;

namespace {

const Color kInk = Color::rgb(40, 36, 56);
const Color kPaper = Color::rgb(246, 240, 226);
constexpr int kCardsInChest = 3;

// A card reward: the drawn card's picture and name, its progress bar counting up, and the award.
engine::Template cardRewardTemplate() {
    return engine::Template([](GameObject* parent) -> GameObject& {
        GameObject& o = engine::createObject("CardReward", parent);
        auto& rt = engine::RectTransform::of(o);
        rt.setSize({760, 1000});
        o.transform().localPosition = {540, 860, 0};  // the screen's middle, once under the canvas
        auto& back = o.addComponent<engine::Image>();
        back.sprite = "panel";
        back.color = kPaper;
        back.raycastTarget = false;
        auto& reward = o.addComponent<DataCardReward>();
        reward.charTitle =
            Handle<Text>(&label(o, "CardTitle", {{0.5f, 1}, {0, -80}, {700, 90}}, "", 60, kInk));
        auto& picture = image(o, "CardPicture", {{0.5f, 0.5f}, {0, 90}, {360, 460}}, "");
        picture.raycastTarget = false;
        reward.charCard = Handle<engine::Image>(&picture);
        auto& barBack =
            image(o, "ProgressBack", {{0.5f, 0}, {-40, 200}, {560, 60}}, "bar", Color::rgb(60, 56, 80));
        barBack.raycastTarget = false;
        auto& bar =
            image(barBack.gameObject(), "ProgressBar", {{0.5f, 0.5f}, {0, 0}, {560, 60}}, "orangeBar");
        bar.raycastTarget = false;
        reward.progressBar = Handle<engine::Image>(&bar);
        reward.progressCharText = Handle<Text>(
            &label(barBack.gameObject(), "ProgressCount", {{0.5f, 0.5f}, {0, 0}, {560, 60}}, "", 40));
        reward.cardCounter = Handle<Text>(
            &label(o, "CardCounter", {{0.5f, 0}, {300, 200}, {140, 80}}, "", 56, Color::rgb(60, 150, 60)));
        label(o, "Hint", {{0.5f, 0}, {0, 80}, {700, 60}}, "Tap for the next card", 36,
              Color::rgb(120, 110, 130));
        return o;
    });
}

}  // namespace

void buildChestScene(engine::Scene&) {
    GameObject& cameraObject = engine::createObject("Main Camera");
    cameraObject.tag = "MainCamera";
    cameraObject.transform().setPosition({0, 4, -8});
    cameraObject.transform().setEulerAngles({25, 0, 0});
    cameraObject.addComponent<engine::Camera>().backgroundColor = Color::rgb(60, 45, 20);

    // The chest on its table, with its name kept over it.
    GameObject& table = engine::createObject("Table");
    auto& top = table.addComponent<render::BoxVisual>();
    top.size = {6, 0.3f, 3};
    top.color = Color::rgb(110, 70, 40);
    GameObject& chest = engine::createObject("ChestModel");
    chest.transform().setPosition({0, 0.9f, 0});
    auto& box = chest.addComponent<render::BoxVisual>();
    box.size = {2, 1.2f, 1.3f};
    box.center = {0, -0.15f, 0};
    box.color = Color::rgb(170, 110, 45);
    GameObject& lid = engine::createObject("Lid", &chest);
    lid.transform().localPosition = {0, 0.6f, 0};
    auto& lidBox = lid.addComponent<render::BoxVisual>();
    lidBox.size = {2.1f, 0.35f, 1.4f};
    lidBox.color = Color::rgb(200, 140, 55);
    GameObject& lock = engine::createObject("Lock", &chest);
    lock.transform().localPosition = {0, 0.3f, -0.7f};
    auto& lockBox = lock.addComponent<render::BoxVisual>();
    lockBox.size = {0.3f, 0.4f, 0.1f};
    lockBox.color = Color::rgb(250, 200, 60);
    GameObject& nameAnchor = engine::createObject("NameAnchor", &chest);
    nameAnchor.transform().localPosition = {0, 1.9f, 0};  // clear of the cards shown over the chest

    GameObject& ui = canvas("ChestCanvas");
    auto& chestName =
        label(ui, "ChestName", {{0, 0}, {540, 900}, {600, 80}}, "Normal chest", 56, Color::white);
    nameAnchor.addComponent<ClampUIRewards>().nameLabel = Handle<Text>(&chestName);

    // The pool the card rewards draw from (the game's cards), and the chest's contents drawn from it
    // when the scene starts: the card rewards grant exactly these.
    GameObject& pool = engine::createObject("CardsPool");
    pool.tag = "cardsArray";
    pool.addComponent<CharData>().allCharactersList = cardRecords();
    auto& rewards = pool.addComponent<ChestRewardsData>();
    rewards.numberOfCards = kCardsInChest;

    // The contents card: the cards the chest grants, each with the progress it adds.
    GameObject& money =
        image(ui, "MoneyCard", {{0.5f, 0.5f}, {0, 100}, {760, 900}}, "panel", kPaper).gameObject();
    label(money, "Title", {{0.5f, 1}, {0, -90}, {700, 90}}, "In this chest", 60, kInk);
    Handle<Text>* counts[] = {&rewards.card1RewardText, &rewards.card2RewardText, &rewards.card3RewardText};
    for (int i = 0; i < 3; ++i) {
        float x = -240.0f + 240 * i;
        std::string n = std::to_string(i + 1);
        auto& picture = image(money, "CardKind" + n, {{0.5f, 0.5f}, {x, 60}, {190, 243}}, "");
        rewards.cardPictures[i] = Handle<engine::Image>(&picture);
        auto& name = label(money, "Card" + n + "Name", {{0.5f, 0.5f}, {x, -110}, {230, 60}}, "", 30, kInk);
        oneLine(name, 20, true);
        rewards.cardNameTexts[i] = Handle<Text>(&name);
        *counts[i] = Handle<Text>(&label(money, "Card" + n + "Count", {{0.5f, 0.5f}, {x, -180}, {200, 70}}, "",
                                         48, Color::rgb(60, 150, 60)));
    }
    label(money, "Hint", {{0.5f, 0}, {0, 60}, {700, 60}}, "Tap for the cards", 36, Color::rgb(120, 110, 130));
    money.setActive(false);

    // One tap control over the whole screen.
    auto& tap = ui.addComponent<TapSwitch>();
    tap.numberOfCards = kCardsInChest;
    tap.cardTemplate = cardRewardTemplate();
    tap.canvasUI = Handle<GameObject>(ui);
    tap.moneyCard = Handle<GameObject>(money);
    auto& area = button(ui, "TapArea", {{0.5f, 0.5f}, {0, 0}, {1080, 1920}}, "", {}, "", Color{0, 0, 0, 0});
    area.onClick.addListener([h = Handle<TapSwitch>(&tap)] {
        if (h) h->NextTap();
    });
    // The invitation to open goes with the first tap; the cards carry their own hints from then on.
    GameObject& hint =
        label(ui, "TapHint", {{0.5f, 0}, {0, 120}, {900, 60}}, "Tap to open", 40, Color::rgb(250, 220, 150))
            .gameObject();
    area.onClick.addListener([h = Handle<GameObject>(hint)] {
        if (h) h->setActive(false);
    });
    // The last card reward's next tap leaves the chest: its hint says so.
    area.onClick.addListener([h = Handle<TapSwitch>(&tap)] {
        if (!h || h->count != h->numberOfCards + 1 || !h->cardReward) return;
        if (GameObject* last = h->cardReward->find("Hint"))
            if (auto* text = last->getComponent<Text>()) text->text = "Tap to go back";
    });
}

}  // namespace content
