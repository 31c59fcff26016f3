/*
 * Repaints the map's building prisms when the hub's owners change version, and builds the legend
 * from the same colour constants. Buildings are matched to owners by object name. An entry in
 * base_ means the building now wears an owner colour and holds the type colour to put back.
 */
#include "content/MapOwners.hpp"

#include "content/UiBuilder.hpp"
#include "platform/render/visuals.hpp"
#include "world/LiveHub.hpp"
#include "world/Wachten.hpp"

namespace content {

void MapOwnerColours::update() {
    // The hub's scene comes and goes beside the map's: looked for once a second while it is not there.
    if (!hub_ && engine::Time::time - lookedAt_ >= 1) {
        // Set before the search, so a failed one also waits a second; starting at -1 lets the
        // first search run at time 0.
        lookedAt_ = engine::Time::time;
        if (auto* hub = engine::Engine::current().findObjectOfType<world::LiveHub>()) {
            hub_ = engine::Handle<world::LiveHub>(hub);
            // A new hub may carry the version last shown, so this forces a repaint.
            shown_ = -1;
        }
    }
    if (!hub_ || hub_->version() == shown_) return;
    shown_ = hub_->version();
    const auto& known = hub_->knownOwners();
    // Every map building carries a Wachten: a walk over them only when the owners changed.
    for (Wachten* w : Wachten::all()) {
        auto* prism = w->gameObject().getComponent<render::PrismVisual>();
        if (!prism) continue;
        const std::string& id = w->gameObject().name;
        auto it = known.find(id);
        const world::Owner owner = it == known.end() ? world::Owner::Unknown : it->second;
        auto base = base_.find(id);
        if (owner == world::Owner::Own || owner == world::Owner::Rival) {
            // When Own turns to Rival the prism already wears the own colour, so the saved type
            // colour must stay.
            if (base == base_.end()) base_.emplace(id, prism->color);
            prism->color = owner == world::Owner::Own ? kOwnColour : kRivalColour;
        } else if (base != base_.end()) {
            prism->color = base->second;
            base_.erase(base);
        }
    }
}

void buildOwnerLegend(engine::GameObject& page) {
    using namespace ui;
    engine::GameObject& legend =
        image(page, "OwnerLegend", {{0.5f, 0}, {0, 150}, {900, 70}}, "panel", Color::rgb(246, 240, 226, 230))
            .gameObject();
    // The last colour equals that of the plain "building" type; other unowned types keep their own
    // tint.
    const struct {
        const char* name;
        const char* text;
        engine::Color colour;
    } kEntries[] = {{"LegendOwn", "Yours", kOwnColour},
                    {"LegendRival", "Rivals'", kRivalColour},
                    {"LegendNoOwner", "No owner", kNoOwnerColour}};
    // Entries centre on -300, 0 and 300; the first has its swatch at -390 and its label at -270.
    float x = -300;
    for (const auto& e : kEntries) {
        image(legend, std::string(e.name) + "Swatch", {{0.5f, 0.5f}, {x - 90, 0}, {44, 44}}, "panel",
              e.colour);
        label(legend, e.name, {{0.5f, 0.5f}, {x + 30, 0}, {180, 50}}, e.text, 32, Color::rgb(40, 36, 56),
              engine::TextAnchor::MiddleLeft);
        x += 300;
    }
}

}  // namespace content
