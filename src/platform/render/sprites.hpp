#pragma once
// The game's own art, drawn in code by sprite name the first time it is asked for, then kept as a
// texture. Names the generator knows:
//   unit cards   "Don", "BuffBill", "MarlonSquad", "BlackHatGuy", "Colt", "Marlon", "SkeletonArmy"
//                (any name containing one of them; ending in "Disabled", "Grey"/"Gray" or "Off": greyed)
//   cost badges  "1".."10" (any whole number): a purple elixir drop carrying the number
//   bars         "bar", "orangeBar", "redBar", "greenBar", "elixirBar", anything with "bar": rounded bars
//   things       "coin", "goldbar", "chest", "hat", "elixir", "star", "heart", "shield", "sword",
//                "trophy", "lock", "crown", "building", "pin", "checkmark", "knob", "arrow"
//   frames       "panel", "button" (with "green", "red", "blue", "yellow", "grey"), "UISprite",
//                "Background", "InputFieldBackground": rounded and drawn nine-sliced
// Any other name gives a rounded rectangle tinted by the name, also nine-sliced: never an error.

#include <string>
#include <string_view>
#include <unordered_map>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace render {

class FontCache;

struct SpriteArt {
    SDL_Surface* surface = nullptr;  // ARGB8888, straight alpha; owned by the caller
    int border = 0;                  // pixels kept unscaled at each edge when drawn nine-sliced; 0 = stretch
};

// Draws the art of a name. Numbers are lettered with the fonts; nullptr surface only when out of memory.
SpriteArt generateSprite(std::string_view name, FontCache& fonts);

struct SpriteTexture {
    SDL_Texture* texture = nullptr;  // owned by the cache
    int width = 0, height = 0;       // pixels of the art
    int border = 0;                  // nine-slice border in art pixels
};

// Textures of generated sprites by name, made at first use and kept until the cache goes.
class SpriteCache {
public:
    SpriteCache(SDL_Renderer* renderer, FontCache& fonts) : renderer_(renderer), fonts_(fonts) {}
    ~SpriteCache();
    SpriteCache(const SpriteCache&) = delete;
    SpriteCache& operator=(const SpriteCache&) = delete;
    const SpriteTexture& get(const std::string& name);

private:
    SDL_Renderer* renderer_;
    FontCache& fonts_;
    std::unordered_map<std::string, SpriteTexture> textures_;
};

} // namespace render
