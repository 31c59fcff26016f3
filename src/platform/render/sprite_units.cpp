// Card faces of the units: a coloured card with the unit's figure and its name on a banner.
#include <algorithm>
#include <array>

#include "platform/render/fonts.hpp"
#include "platform/render/sprite_art.hpp"

namespace render::art {

using engine::Color;
using engine::Vector2;
using namespace raster;

namespace {

// Selects the details that figure adds. Squad has no details of its own there; paintUnitCard uses
// it to draw three figures instead of one.
enum class Feature { Fedora, Muscles, Squad, WideHat, Cowboy, Shades, Skull };

struct Unit {
    const char* key;    // lower-case part of the sprite name; longer keys first
    const char* label;  // name on the banner
    Color card, clothes, skin;
    Feature feature;
};

// "marlonsquad" has to stay ahead of "marlon": the shorter key also occurs in the longer name, so
// after a swap the squad card could not be reached.
const std::array<Unit, 7> kUnits{{
    {"marlonsquad", "Marlon Squad", Color::rgb(60, 120, 210), Color::rgb(40, 60, 120),
     Color::rgb(235, 190, 150), Feature::Squad},
    {"blackhatguy", "Black Hat", Color::rgb(90, 90, 110), Color::rgb(30, 30, 35), Color::rgb(225, 180, 140),
     Feature::WideHat},
    {"buffbill", "Buff Bill", Color::rgb(220, 110, 40), Color::rgb(200, 40, 40), Color::rgb(210, 150, 110),
     Feature::Muscles},
    {"skeleton", "Skeletons", Color::rgb(120, 80, 160), Color::rgb(70, 60, 80), Color::rgb(240, 240, 230),
     Feature::Skull},
    {"marlon", "Marlon", Color::rgb(40, 170, 160), Color::rgb(240, 240, 240), Color::rgb(200, 150, 110),
     Feature::Shades},
    {"colt", "Colt", Color::rgb(190, 150, 60), Color::rgb(120, 70, 30), Color::rgb(230, 185, 145),
     Feature::Cowboy},
    {"don", "Don", Color::rgb(150, 40, 50), Color::rgb(35, 35, 40), Color::rgb(230, 190, 150),
     Feature::Fedora},
}};

// Accepts a key anywhere in the name, unlike the exact match for crew cards, so "colt_card" finds
// Colt. Returns the first row that fits, or null.
const Unit* findUnit(std::string_view lowerName) {
    for (const auto& u : kUnits)
        if (lowerName.find(u.key) != std::string_view::npos) return &u;
    return nullptr;
}

// One figure: shoulders and body, head, eyes and mouth, centred at x with the head centre at y.
void figure(Canvas& c, const Unit& u, float x, float y, float s) {
    Color outline = shade(u.clothes, 0.5f);
    float shoulders = u.feature == Feature::Muscles ? 62 : 46;
    Shape body = roundRect(x - shoulders * s, y + 30 * s, x + shoulders * s, y + 120 * s, 30 * s);
    // The outline goes first, so the body covers whatever part of it falls inside.
    c.fill(ring(body, 2.5f * s), outline);
    c.fill(body, verticalGradient(y + 30 * s, shade(u.clothes, 1.2f), y + 120 * s, shade(u.clothes, 0.85f)));
    if (u.feature == Feature::Muscles) {  // arms: two big round biceps
        // The biceps are centred 58 units out with radius 20, so they bulge 16 units past the
        // widened shoulders at 62.
        c.fill(circle({x - 58 * s, y + 52 * s}, 20 * s), shade(u.skin, 0.95f));
        c.fill(circle({x + 58 * s, y + 52 * s}, 20 * s), shade(u.skin, 0.95f));
    }
    // Painted before the head, so the tie's top edge is tucked under the chin.
    if (u.feature == Feature::Fedora || u.feature == Feature::Shades)  // shirt collar and tie
        c.fill(polygon({{x - 8 * s, y + 34 * s},
                        {x + 8 * s, y + 34 * s},
                        {x + 4 * s, y + 90 * s},
                        {x - 4 * s, y + 90 * s}}),
               u.feature == Feature::Fedora ? Color::rgb(200, 30, 40) : Color::rgb(30, 30, 30));
    // A darker disc 2.5 units larger than the head forms its outline.
    c.fill(circle({x, y}, 34 * s + 2.5f * s), shade(u.skin, 0.6f));
    c.fill(circle({x, y}, 34 * s), u.skin);
    Color eye = u.feature == Feature::Skull ? Color::rgb(30, 20, 40) : Color::rgb(40, 30, 30);
    float er = u.feature == Feature::Skull ? 9 * s : 4.5f * s;
    c.fill(circle({x - 12 * s, y - 2 * s}, er), eye);
    c.fill(circle({x + 12 * s, y - 2 * s}, er), eye);
    // The glasses come after the eyes and cover them completely: each lens spans 3 to 25 units
    // from the middle, each eye 7.5 to 16.5.
    if (u.feature == Feature::Shades)
        c.fill(unite(roundRect(x - 25 * s, y - 9 * s, x - 3 * s, y + 5 * s, 5 * s),
                     unite(roundRect(x + 3 * s, y - 9 * s, x + 25 * s, y + 5 * s, 5 * s),
                           segment({x - 5 * s, y - 4 * s}, {x + 5 * s, y - 4 * s}, 2 * s))),
               Color::rgb(20, 20, 25));
    c.fill(segment({x - 10 * s, y + 16 * s}, {x + 10 * s, y + 16 * s}, 2.2f * s), shade(u.skin, 0.45f));
    // Headwear is painted last because it has to cover the top of the head. Shades is already
    // finished at this point and takes the default branch, as does Squad.
    switch (u.feature) {
        case Feature::Fedora:
            c.fill(roundRect(x - 46 * s, y - 28 * s, x + 46 * s, y - 20 * s, 4 * s), Color::rgb(25, 25, 30));
            c.fill(roundRect(x - 28 * s, y - 58 * s, x + 28 * s, y - 22 * s, 10 * s), Color::rgb(35, 35, 40));
            // The band overlaps both crown and brim, so it must follow them.
            c.fill(roundRect(x - 28 * s, y - 32 * s, x + 28 * s, y - 24 * s, 2 * s), Color::rgb(150, 30, 40));
            c.fill(segment({x + 10 * s, y + 20 * s}, {x + 34 * s, y + 24 * s}, 3 * s),
                   Color::rgb(120, 70, 40));
            break;
        case Feature::WideHat:
            c.fill(ellipse({x, y - 24 * s}, {58 * s, 9 * s}), Color::rgb(15, 15, 18));
            c.fill(roundRect(x - 30 * s, y - 62 * s, x + 30 * s, y - 24 * s, 12 * s), Color::rgb(20, 20, 24));
            break;
        case Feature::Cowboy:
            c.fill(ellipse({x, y - 26 * s}, {56 * s, 11 * s}), Color::rgb(140, 90, 40));
            c.fill(roundRect(x - 26 * s, y - 60 * s, x + 26 * s, y - 26 * s, 14 * s),
                   Color::rgb(160, 105, 50));
            // The neckerchief starts at 26 units, above the chin at 34, so it overlaps the lower
            // face.
            c.fill(polygon({{x - 30 * s, y + 26 * s}, {x + 30 * s, y + 26 * s}, {x, y + 54 * s}}),
                   Color::rgb(200, 40, 40));
            break;
        case Feature::Muscles:
            c.fill(roundRect(x - 35 * s, y - 22 * s, x + 35 * s, y - 12 * s, 4 * s), Color::rgb(230, 40, 40));
            break;
        case Feature::Skull:
            // The nose is a small triangle with its tip upwards.
            c.fill(polygon({{x - 4 * s, y + 8 * s}, {x + 4 * s, y + 8 * s}, {x, y + 2 * s}}),
                   Color::rgb(30, 20, 40));
            break;
        default:
            break;
    }
}

}  // namespace

bool isUnitCard(std::string_view lowerName) {
    return findUnit(lowerName) != nullptr;
}

// Requires a name that isUnitCard accepts, because the lookup result is dereferenced without a
// check.
void paintUnitCard(Canvas& c, std::string_view lowerName, std::string_view, FontCache& fonts) {
    const Unit& u = *findUnit(lowerName);
    float w = c.artWidth(), h = c.artHeight();
    c.fill(roundRect(0, 0, w, h, 22), Color::rgb(250, 225, 120));
    c.fill(roundRect(7, 7, w - 7, h - 7, 17),
           verticalGradient(7, shade(u.card, 1.35f), h - 7, shade(u.card, 0.7f)));
    c.fill(circle({w / 2, h * 0.42f}, w * 0.38f), Color{1, 1, 1, 0.12f});
    // The two smaller figures stand at the sides and are painted first, so the larger middle one
    // overlaps them and appears in front. On a 200 x 256 card their centres are x = 54, 146 and
    // 100.
    if (u.feature == Feature::Squad) {
        figure(c, u, w * 0.27f, h * 0.36f, 0.55f);
        figure(c, u, w * 0.73f, h * 0.36f, 0.55f);
        figure(c, u, w * 0.5f, h * 0.44f, 0.7f);
    } else {
        figure(c, u, w / 2, h * 0.40f, 0.95f);
    }
    // The banner must follow the figure: a single figure's body reaches y = 216.4 on a 256-unit
    // card, below the banner's top at 199.68, and the banner darkens that part behind the name.
    c.fill(roundRect(7, h * 0.78f, w - 7, h - 7, 12), Color{0.05f, 0.05f, 0.1f, 0.75f});
    // Labels over 8 characters get smaller lettering to fit the banner: "Black Hat" has 9 and uses
    // 22, "Marlon" has 6 and uses 28.
    letter(c, fonts, u.label, {w / 2, h * 0.78f + (h * 0.22f - 7) / 2},
           std::string_view(u.label).size() > 8 ? 22 : 28);
}

}  // namespace render::art
