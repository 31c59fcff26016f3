#pragma once
// Painters of the generated art, shared by the sprite files. Canvas coordinates: pixels, y down.

#include <string>
#include <string_view>

#include "platform/render/raster.hpp"

namespace render {

class FontCache;

namespace art {

engine::Color shade(engine::Color c, float f);      // f < 1 darker, f > 1 lighter; alpha kept
engine::Color hashedColour(std::string_view name);  // a pleasant colour picked by the name
std::string lower(std::string_view s);

// Unit cards (sprite_units.cpp): true when the name is a unit card, painted into a 200 x 256 canvas.
bool isUnitCard(std::string_view lowerName);
void paintUnitCard(raster::Canvas& c, std::string_view lowerName, std::string_view label, FontCache& fonts);

// Crew cards (sprite_cards.cpp): true when the name is one, painted into a 200 x 256 canvas.
bool isCrewCard(std::string_view lowerName);
void paintCrewCard(raster::Canvas& c, std::string_view lowerName, FontCache& fonts);

// Things and icons (sprite_things.cpp): true when the name is known, painted into a 128 x 128 canvas.
bool paintThing(raster::Canvas& c, std::string_view lowerName);

// Text lettered onto art: white with a dark shadow, centred on a point; sizes in art units.
void letter(raster::Canvas& c, FontCache& fonts, const std::string& text, engine::Vector2 center,
            int pixelSize, engine::Color colour = engine::Color::white);

}  // namespace art
}  // namespace render
