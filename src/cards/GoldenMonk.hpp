#pragma once
// The card collection's deck slots: a card's place is its tag ("Card1" to "Card9" the 3 x 3 deck,
// "Card10" to "Card12" the reserve row). A reserve card follows the pointer while dragged; released
// inside a deck slot's drop rectangle it swaps places with that slot's card, released outside the grid
// it goes back to its reserve place, and anywhere else it stays where it was let go.

#include <optional>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_events.hpp"

namespace cards {

constexpr int kPlaces = 12;
constexpr int kDeckSlots = 9;

engine::Vector2 placeCentre(int place);  // local centre in the panel of place 1..12
// The deck slot (1..9) whose drop rectangle holds the local point, bounds excluded; none elsewhere.
std::optional<int> slotAt(engine::Vector2 local);
bool outsideGrid(engine::Vector2 local);  // y below -405 or above 430, x below -390 or above 430
std::string placeTag(int place);          // "Card" + place

}  // namespace cards

class GoldenMonk : public engine::Component,
                   public engine::IBeginDragHandler,
                   public engine::IDragHandler,
                   public engine::IEndDragHandler {
public:
    int SelectedCardInt = 0;                      // 1 while in a deck slot, 0 while in the reserve
    int OwnCard = 0;                              // the reserve place 10..12 while in the reserve
    int Step1 = 0;                                // 1 once a swap was done for the current drop
    engine::Handle<engine::GameObject> Tag1Temp;  // the card displaced by the last swap
    engine::Handle<engine::GameObject>
        Original1;  // [opt] moved to the world position (-300, 195, 0) at start

    void start() override;
    void update() override;
    void onBeginDrag(engine::PointerEventData& e) override;  // a deck card passes the drag on (page swipes)
    void onDrag(engine::PointerEventData& e) override;
    void onEndDrag(engine::PointerEventData& e) override;
};
