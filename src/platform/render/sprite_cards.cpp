// Card faces of the crew cards that are not battle units: a coloured card with an emblem and the
// name on a banner, in the style of the unit cards.
#include <array>

#include "platform/render/fonts.hpp"
#include "platform/render/sprite_art.hpp"

namespace render::art {

using engine::Color;
using engine::Vector2;
using namespace raster;

namespace {

enum class Emblem { Dollar, Eye, Car, Cross, Wrench };

struct Crew {
    const char* key;    // lower-case sprite name
    const char* label;  // name on the banner
    Color card;
    Emblem emblem;
};

// Keep the array size equal to the number of rows: a larger size would leave a trailing entry with
// a null key, which findCrew must not compare against.
const std::array<Crew, 5> kCrew{{
    {"bookie", "Bookie", Color::rgb(70, 140, 80), Emblem::Dollar},
    {"lookout", "Lookout", Color::rgb(70, 110, 170), Emblem::Eye},
    {"getaway", "Getaway", Color::rgb(200, 80, 60), Emblem::Car},
    {"medic", "Medic", Color::rgb(230, 230, 235), Emblem::Cross},
    {"fixer", "Fixer", Color::rgb(140, 110, 70), Emblem::Wrench},
}};

// Matches the whole name, so "medic" is found but "medic_card" is not, and row order has no
// effect. The result points into kCrew and stays valid for the whole run; null means no match.
const Crew* findCrew(std::string_view lowerName) {
    for (const auto& c : kCrew)
        if (lowerName == c.key) return &c;
    return nullptr;
}

// Draws the emblem around m, which is (100, 102.4) on a 200 x 256 card. Offsets from m are fixed
// art units, so they don't follow w and h.
void emblem(Canvas& c, const Crew& crew, FontCache& fonts, float w, float h) {
    Vector2 m{w / 2, h * 0.40f};
    Color ink = Color::rgb(30, 28, 40);
    switch (crew.emblem) {
        case Emblem::Dollar:
            // Coins go from bottom to top, each 12 units higher and a little darker (factors 1,
            // 0.92, 0.84), so each one overlaps the one before.
            for (int i = 0; i < 3; ++i)  // a stack of coins behind the sign
                c.fill(ellipse({m.x, m.y + 40 - i * 12.0f}, {52, 16}),
                       shade(Color::rgb(240, 190, 50), 1 - i * 0.08f));
            letter(c, fonts, "$", {m.x, m.y - 20}, 86, Color::rgb(255, 230, 120));
            break;
        case Emblem::Eye:
            c.fill(ellipse(m, {70, 38}), Color::white);
            c.fill(circle(m, 26), Color::rgb(60, 140, 200));
            c.fill(circle(m, 12), ink);
            c.fill(circle({m.x - 8, m.y - 8}, 5), Color{1, 1, 1, 0.8f});
            c.fill(ring(ellipse(m, {70, 38}), 3), ink);
            break;
        case Emblem::Car:
            c.fill(roundRect(m.x - 72, m.y - 4, m.x + 72, m.y + 34, 12), Color::rgb(40, 40, 50));
            // The cabin reaches 8 units into the body, which leaves no gap between the two.
            c.fill(roundRect(m.x - 42, m.y - 36, m.x + 36, m.y + 4, 14), Color::rgb(60, 60, 75));
            c.fill(roundRect(m.x - 34, m.y - 28, m.x + 28, m.y - 2, 8), Color::rgb(160, 200, 230));
            c.fill(circle({m.x - 42, m.y + 36}, 16), ink);
            c.fill(circle({m.x + 42, m.y + 36}, 16), ink);
            c.fill(circle({m.x - 42, m.y + 36}, 6), Color::rgb(190, 190, 200));
            c.fill(circle({m.x + 42, m.y + 36}, 6), Color::rgb(190, 190, 200));
            break;
        case Emblem::Cross:
            c.fill(circle(m, 62), Color::rgb(210, 50, 50));
            c.fill(roundRect(m.x - 16, m.y - 44, m.x + 16, m.y + 44, 6), Color::white);
            c.fill(roundRect(m.x - 44, m.y - 16, m.x + 44, m.y + 16, 6), Color::white);
            break;
        case Emblem::Wrench: {
            Color steel = Color::rgb(200, 205, 215);
            c.fill(segment({m.x - 40, m.y + 44}, {m.x + 24, m.y - 20}, 12), steel);
            // The cut-out square covers the upper right of the circle, leaving a jaw that opens
            // away from the handle.
            Shape head = subtract(circle({m.x + 34, m.y - 30}, 28),
                                  roundRect(m.x + 28, m.y - 64, m.x + 68, m.y - 24, 4));
            c.fill(head, steel);
            c.fill(circle({m.x - 40, m.y + 44}, 7), shade(steel, 0.6f));
            break;
        }
    }
}

}  // namespace

bool isCrewCard(std::string_view lowerName) {
    return findCrew(lowerName) != nullptr;
}

// Call only after isCrewCard has accepted the same lower-case name, since the lookup result is
// dereferenced unchecked. Layers go from back to front: rim, card face, pale disc, emblem, banner,
// name.
void paintCrewCard(Canvas& c, std::string_view lowerName, FontCache& fonts) {
    const Crew& crew = *findCrew(lowerName);
    float w = c.artWidth(), h = c.artHeight();
    // The gold fill covers the whole card; the face above is inset by 7 units, so a rim of that
    // width remains visible.
    c.fill(roundRect(0, 0, w, h, 22), Color::rgb(250, 225, 120));
    c.fill(roundRect(7, 7, w - 7, h - 7, 17),
           verticalGradient(7, shade(crew.card, 1.3f), h - 7, shade(crew.card, 0.65f)));
    c.fill(circle({w / 2, h * 0.42f}, w * 0.38f), Color{1, 1, 1, 0.12f});
    emblem(c, crew, fonts, w, h);
    c.fill(roundRect(7, h * 0.78f, w - 7, h - 7, 12), Color{0.05f, 0.05f, 0.1f, 0.75f});
    // The text is centred between the banner's edges: with h = 256 they are 199.68 and 249, giving
    // y = 224.34.
    letter(c, fonts, crew.label, {w / 2, h * 0.78f + (h * 0.22f - 7) / 2}, 28);
}

}  // namespace render::art
