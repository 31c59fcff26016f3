#include "cards/GoldenMonk.hpp"

#include <array>

namespace cards {

namespace {

struct Place {
    engine::Vector2 centre;
    float xMin, xMax, yMin, yMax;  // drop rectangle, bounds excluded (deck slots only)
};

// The middle column's rectangles are wider than the outer ones, and the bottom row is the tallest.
const std::array<Place, kPlaces> kPlaceTable{{
    {{-300, 195}, -390, -269, 70, 245},
    {{0, 195}, -269, 280, 70, 245},
    {{300, 195}, 280, 430, 70, 245},
    {{-300, -80}, -390, -269, -105, 70},
    {{0, -80}, -269, 280, -105, 70},
    {{300, -80}, 280, 430, -105, 70},
    {{-300, -355}, -390, -269, -475, -105},
    {{0, -355}, -269, 280, -475, -105},
    {{300, -355}, 280, 430, -475, -105},
    {{-300, -720}, 0, 0, 0, 0},
    {{0, -720}, 0, 0, 0, 0},
    {{300, -720}, 0, 0, 0, 0},
}};

}  // namespace

engine::Vector2 placeCentre(int place) {
    return kPlaceTable.at(place - 1).centre;
}

std::optional<int> slotAt(engine::Vector2 p) {
    for (int k = 1; k <= kDeckSlots; ++k) {
        const Place& s = kPlaceTable[k - 1];
        if (p.x > s.xMin && p.x < s.xMax && p.y > s.yMin && p.y < s.yMax) return k;
    }
    return std::nullopt;
}

bool outsideGrid(engine::Vector2 p) {
    return p.y < -405 || p.y > 430 || p.x < -390 || p.x > 430;
}

std::string placeTag(int place) {
    return "Card" + std::to_string(place);
}

}  // namespace cards

namespace {

void moveTo(engine::GameObject& card, int place) {
    engine::Vector2 c = cards::placeCentre(place);
    card.transform().localPosition = {c.x, c.y, 0};
}

}  // namespace

void GoldenMonk::start() {
    if (Original1) Original1->transform().setPosition({-300, 195, 0});
}

void GoldenMonk::update() {
    const std::string& tag = gameObject().tag;
    for (int k = 1; k <= cards::kPlaces; ++k) {
        if (tag != cards::placeTag(k)) continue;
        if (k <= cards::kDeckSlots) {
            SelectedCardInt = 1;
            Step1 = 0;
        } else {
            SelectedCardInt = 0;
            OwnCard = k;
        }
        return;
    }
}

void GoldenMonk::onBeginDrag(engine::PointerEventData& e) {
    // A card in a deck slot does not move, so the drag is left to what lies under it (the hub's pages).
    if (SelectedCardInt == 1) e.passOn = true;
}

void GoldenMonk::onDrag(engine::PointerEventData& e) {
    if (SelectedCardInt == 1) return;  // a card in a deck slot stays put
    transform().setPosition({e.position.x, e.position.y, 0});
    gameObject().setAsLastSibling();  // drawn above the other cards
}

void GoldenMonk::onEndDrag(engine::PointerEventData&) {
    int r = OwnCard;
    if (SelectedCardInt == 1 || r < 10) return;
    engine::Vector3 local = transform().localPosition;
    for (int k = 1; k <= cards::kDeckSlots; ++k) {
        if (Step1 != 0 || cards::slotAt({local.x, local.y}) != k) continue;
        engine::GameObject* displaced = engine::findWithTag(cards::placeTag(k));
        Tag1Temp = engine::Handle<engine::GameObject>(displaced);
        if (displaced) moveTo(*displaced, r);
        moveTo(gameObject(), k);
        gameObject().tag = cards::placeTag(k);
        if (displaced) displaced->tag = cards::placeTag(r);
        Step1 = 1;
    }
    local = transform().localPosition;
    if (cards::outsideGrid({local.x, local.y})) moveTo(gameObject(), r);
}
