#pragma once
// The hub's cards and rewards: the card collection with its info panel, the earnings chest with its
// collect control, the crates, the reminder control, and the flights of rewards into the counters.

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

class RoyalCollectingController;

namespace content {

// Twelve cards on the twelve places of the collection, on `page`; their info panel on `overlay`.
void buildCardCollection(engine::GameObject& page, engine::GameObject& overlay);
// The controller of the flights into the top bar's counters (and of the score postings), on `system`.
RoyalCollectingController& buildCollecting(engine::GameObject& system, engine::Text& coins,
                                           engine::Text& gold, engine::Text& hats);
// The earnings chest, three crates and the reminder control, on the chest page.
void buildChestPage(engine::GameObject& page, engine::GameObject& system, RoyalCollectingController& royal);

}  // namespace content
