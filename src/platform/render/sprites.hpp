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

#include <cstdint>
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

// Draws the art of a name at its own size (width, height 0), or at width x height pixels: fixed art
// scaled to fit, stretchable art (bars, frames, unknown names) painted at that size with corners of
// cornerScale pixels per art pixel and no border left to slice. Numbers are lettered with the fonts;
// nullptr surface only when out of memory.
SpriteArt generateSprite(std::string_view name, FontCache& fonts, int width = 0, int height = 0,
                         float cornerScale = 1);

struct SpriteTexture {
    SDL_Texture* texture = nullptr;  // owned by the cache
    int width = 0, height = 0;       // pixels of the art
    int border = 0;                  // nine-slice border in art pixels
};

// Textures of generated sprites by name, made at first use. Besides the art at its own size, the
// cache keeps the art painted at the exact pixel sizes it is drawn at (sharp, and drawn without
// scaling, which is what the software renderer does fastest); those are made a few per frame and the
// least recently used are dropped past a limit.
class SpriteCache {
public:
    static constexpr int kMadePerFrame = 12;         // sized textures painted per frame at most
    static constexpr std::size_t kSizedLimit = 384;  // sized textures kept
    static constexpr int kMaxSide = 2048;            // pixels: larger sizes are drawn scaled

    SpriteCache(SDL_Renderer* renderer, FontCache& fonts) : renderer_(renderer), fonts_(fonts) {}
    ~SpriteCache();
    SpriteCache(const SpriteCache&) = delete;
    SpriteCache& operator=(const SpriteCache&) = delete;
    const SpriteTexture& get(const std::string& name);  // the art at its own size, made now if need be
    // The art at its own size; nullptr while it is not made yet and this frame has spent its time for
    // new art (frameBudgetMs): it is made in a later frame, and the image waits for it.
    const SpriteTexture* ready(const std::string& name);
    // The art painted at width x height pixels (cornerScale: see generateSprite); nullptr when it is
    // not made yet and this frame's budget is spent (draw get() scaled meanwhile).
    const SpriteTexture* sized(const std::string& name, int width, int height, float cornerScale);
    void beginFrame() {
        madeThisFrame_ = 0;
        spentMs_ = 0;
    }
    // Milliseconds a frame may spend painting new art; 0: no limit (a single frame drawn on its own,
    // as a screenshot is, has everything). A window's first frame of a new screen would otherwise paint
    // all of it at once, many frames' worth: the rest is made in the frames that follow.
    double frameBudgetMs = 0;
    std::size_t sizedCount() const { return sized_.size(); }

private:
    struct SizedKey {
        std::string name;
        int width, height, corner;  // corner: cornerScale in 1/16 steps
        bool operator==(const SizedKey&) const = default;
    };
    struct SizedHash {
        std::size_t operator()(const SizedKey& k) const;
    };
    struct Sized {
        SpriteTexture texture;
        std::uint64_t lastUse;
    };
    SpriteTexture upload(SpriteArt art);
    bool budgetSpent() const { return frameBudgetMs > 0 && spentMs_ >= frameBudgetMs; }
    template <class Make>
    SpriteTexture timed(Make make);

    SDL_Renderer* renderer_;
    FontCache& fonts_;
    std::unordered_map<std::string, SpriteTexture> textures_;
    std::unordered_map<SizedKey, Sized, SizedHash> sized_;
    std::uint64_t uses_ = 0;
    int madeThisFrame_ = 0;
    double spentMs_ = 0;  // painting new art this frame
};

// The window's time for new art in a frame: the rest of the frame's 1/60 s draws it.
inline constexpr double kWindowArtMsPerFrame = 4;

}  // namespace render
