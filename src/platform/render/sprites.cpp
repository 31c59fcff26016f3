/*
 * Turns a sprite name into painted pixels and keeps the results as SDL textures. The generator
 * lowercases the name, strips a greying suffix, then tries its recognisers in a fixed order until
 * one matches, ending in a coloured rectangle for unknown names. The cache holds two maps, one by
 * name alone and one by name, pixel size and corner scale. A miss in either paints, uploads and
 * adds the time taken to a per-frame total that decides whether more art may be made. The frame's
 * counters must therefore be reset at the start of each frame, or sized art stops being made after
 * the first dozen.
 */
#include "platform/render/sprites.hpp"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>

#include "platform/render/fonts.hpp"
#include "platform/render/sprite_art.hpp"

namespace render {

using engine::Color;
using engine::Vector2;
using namespace raster;

namespace art {

// Up to 1 the factor scales the channel; above 1 it moves the channel towards 1 by the excess, so
// it cannot overshoot before f reaches 2. A channel of 0.5 becomes 0.4 at f = 0.8 and 0.6 at f =
// 1.2.
Color shade(Color c, float f) {
    auto ch = [f](float v) { return f <= 1 ? v * f : v + (1 - v) * (f - 1); };
    return {ch(c.r), ch(c.g), ch(c.b), c.a};
}

// FNV-1a over the bytes, wrapping in 32 bits, so a name gets the same colour on every run. With
// eight palette entries, two names can still share one.
Color hashedColour(std::string_view name) {
    std::uint32_t h = 2166136261u;
    for (char ch : name) h = (h ^ static_cast<unsigned char>(ch)) * 16777619u;
    static const Color kPalette[] = {Color::rgb(86, 156, 214),  Color::rgb(214, 112, 86),
                                     Color::rgb(98, 180, 110),  Color::rgb(200, 160, 60),
                                     Color::rgb(160, 100, 200), Color::rgb(70, 170, 170),
                                     Color::rgb(210, 90, 140),  Color::rgb(130, 130, 150)};
    return kPalette[h % std::size(kPalette)];
}

std::string lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values, hence the cast through unsigned char.
    for (auto& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

void letter(Canvas& c, FontCache& fonts, const std::string& text, Vector2 center, int size, Color colour) {
    // Pixels per art unit, taken from the tighter axis so that text on an unevenly scaled canvas
    // still fits. The text is rendered at its final pixel size instead of being enlarged.
    float k = std::min(c.scaleX(), c.scaleY());
    int pixelSize = std::max(4, static_cast<int>(std::lround(size * k)));
    SDL_Surface* s = fonts.renderWhite(text, pixelSize, true);
    if (!s) return;
    // The shadow is a sixteenth of the text size but at least one pixel, divided by k to get back
    // to art units. Size 32 at k = 2 gives 64 pixels, a shift of 4 pixels, so 2 units.
    float off = std::max(1.0f, pixelSize / 16.0f) / k;
    c.blitCentered(s, {center.x + off, center.y + off}, Color{0, 0, 0, 0.6f});
    c.blitCentered(s, center, colour);
    SDL_FreeSurface(s);
}

}  // namespace art

namespace {

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A whole number names a cost badge.
bool asNumber(std::string_view name, int& out) {
    if (name.empty() || name.size() > 3) return false;
    auto [p, ec] = std::from_chars(name.data(), name.data() + name.size(), out);
    // The whole name must be consumed: "12" passes, while "12a" stops at the letter and is
    // refused.
    return ec == std::errc() && p == name.data() + name.size();
}

void paintElixirDrop(Canvas& c, int number, FontCache& fonts) {
    float w = c.artWidth();
    Shape drop = unite(circle({w / 2, w * 0.6f}, w * 0.34f),
                       polygon({{w / 2, w * 0.04f}, {w * 0.2f, w * 0.5f}, {w * 0.8f, w * 0.5f}}));
    // The dark shape goes down first; the smaller one painted over it leaves its rim showing as an
    // outline.
    c.fill(drop, Color{0.16f, 0.02f, 0.25f, 1});
    Shape inner = unite(circle({w / 2, w * 0.6f}, w * 0.29f),
                        polygon({{w / 2, w * 0.12f}, {w * 0.25f, w * 0.52f}, {w * 0.75f, w * 0.52f}}));
    c.fill(inner, verticalGradient(w * 0.1f, Color::rgb(232, 120, 255), w * 0.9f, Color::rgb(120, 20, 170)));
    c.fill(ellipse({w * 0.38f, w * 0.5f}, {w * 0.07f, w * 0.12f}), Color{1, 1, 1, 0.45f});
    // Two digits need smaller lettering to fit the drop: at a width of 128, "9" is 53 units and
    // "10" is 43.
    art::letter(c, fonts, std::to_string(number), {w / 2, w * 0.6f},
                static_cast<int>(w * (number >= 10 ? 0.34f : 0.42f)));
}

// Expects a lowercase name. The first match wins, so "orangeredbar" is orange.
Color barColour(const std::string& n) {
    if (n.find("orange") != std::string::npos) return Color::rgb(255, 150, 30);
    if (n.find("red") != std::string::npos) return Color::rgb(225, 50, 45);
    if (n.find("green") != std::string::npos) return Color::rgb(70, 200, 70);
    if (n.find("elix") != std::string::npos || n.find("purple") != std::string::npos)
        return Color::rgb(200, 70, 230);
    if (n.find("blue") != std::string::npos) return Color::rgb(60, 140, 240);
    if (n.find("gold") != std::string::npos || n.find("yellow") != std::string::npos)
        return Color::rgb(250, 200, 40);
    return Color::white;  // tinted by the image colour
}

// A rounded bar, lighter on top, at the canvas's size (art: 96 x 32 with round ends of 16 pixels).
void paintBar(Canvas& c, Color base, float k) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    // Capping the radius at half the height keeps the ends round on low bars: at k = 1, a height
    // of 32 gives 16 and a height of 20 gives 10.
    float r = std::min(16 * k, h / 2);
    c.fill(roundRect(0, 0, w, h, r), verticalGradient(0, art::shade(base, 1.25f), h, art::shade(base, 0.8f)));
    c.fill(roundRect(r * 0.6f, h * 0.14f, w - r * 0.6f, h * 0.42f, h * 0.14f), Color{1, 1, 1, 0.35f});
}

// A panel or a button face at the canvas's size; corner features are k pixels per art pixel.
void paintFrame(Canvas& c, Color base, float radius, bool button, float k) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    radius *= k;
    if (button) {
        // The dark base is painted before the face, which stops 6k pixels above the bottom, so a
        // strip of the base stays visible as the button's lower edge.
        c.fill(roundRect(0, 4 * k, w, h, radius), art::shade(base, 0.55f));
        c.fill(roundRect(0, 0, w, h - 6 * k, radius),
               verticalGradient(0, art::shade(base, 1.3f), h, art::shade(base, 0.9f)));
        c.fill(roundRect(6 * k, 4 * k, w - 6 * k, h * 0.4f, radius * 0.6f), Color{1, 1, 1, 0.25f});
    } else {
        c.fill(roundRect(0, 0, w, h, radius),
               verticalGradient(0, art::shade(base, 1.1f), h, art::shade(base, 0.92f)));
        // The radius shrinks by the same 2k as the inset, which keeps the line parallel to the
        // outer corner.
        c.fill(ring(roundRect(2 * k, 2 * k, w - 2 * k, h - 2 * k, radius - 2 * k), 2 * k),
               Color{0, 0, 0, 0.25f});
    }
}

// Sees the name after its greying suffix is gone: "greybutton" is grey here, but "buttongrey"
// arrives as "button", gets white and is greyed afterwards.
Color buttonColour(const std::string& n) {
    if (n.find("green") != std::string::npos) return Color::rgb(70, 190, 70);
    if (n.find("red") != std::string::npos) return Color::rgb(220, 60, 50);
    if (n.find("blue") != std::string::npos) return Color::rgb(50, 130, 230);
    if (n.find("yellow") != std::string::npos || n.find("gold") != std::string::npos)
        return Color::rgb(250, 190, 40);
    if (n.find("grey") != std::string::npos || n.find("gray") != std::string::npos)
        return Color::rgb(150, 150, 155);
    return Color::white;  // tinted by the image colour
}

}  // namespace

SpriteArt generateSprite(std::string_view name, FontCache& fonts, int width, int height, float cornerScale) {
    std::string n = art::lower(name);
    bool grey = false;
    for (std::string_view tail : {"disabled", "_disabled", "grey", "gray", "off"})
        if (endsWith(n, tail) && n.size() > tail.size()) {
            // The length test above keeps a name that is only a suffix, such as "off", from being
            // emptied. "Coin_Disabled" loses "disabled" and then the underscore, leaving "coin".
            grey = true;
            n.resize(n.size() - tail.size());
            while (!n.empty() && (n.back() == '_' || n.back() == ' ' || n.back() == '-')) n.pop_back();
            // One suffix at most is removed.
            break;
        }
    // Fixed art is painted in its own units and scaled to the asked size; stretchable art (bars,
    // frames) is painted at the asked size with corners of cornerScale pixels per art pixel.
    auto fixed = [&](int w, int h) {
        // The axes scale separately: a 200 x 256 card asked for at 100 x 256 is painted at 0.5
        // across and 1 down. Unless both sizes are positive, the art keeps its own size.
        return width > 0 && height > 0
                   ? Canvas(width, height, static_cast<float>(width) / w, static_cast<float>(height) / h)
                   : Canvas(w, h);
    };
    // The floor keeps corner features from vanishing or turning negative when the given scale is
    // zero or less.
    float k = width > 0 && height > 0 ? std::max(cornerScale, 0.05f) : 1;
    auto stretchable = [&](int w, int h) {
        return width > 0 && height > 0 ? Canvas(width, height) : Canvas(w, h);
    };
    // Captures grey by reference, so its value at the time of the call counts. The border is
    // dropped for art painted at an asked size, as its corners are already final.
    auto done = [&](Canvas& c, int border) {
        if (grey) c.toGrey();
        return SpriteArt{c.toSurface(), width > 0 && height > 0 ? 0 : border};
    };

    int number = 0;
    // From here the first match returns, so the order of the tests is a rule of its own: a name
    // with both "bar" and "button" becomes a bar.
    if (asNumber(n, number)) {
        Canvas c = fixed(128, 128);
        paintElixirDrop(c, number, fonts);
        return done(c, 0);
    }
    if (art::isUnitCard(n)) {
        Canvas c = fixed(200, 256);
        // The label keeps the original capitals but not the suffix: "DonDisabled" has n = "don",
        // so its first three characters, "Don", are passed.
        art::paintUnitCard(c, n, name.substr(0, std::min(name.size(), n.size())), fonts);
        return done(c, 0);
    }
    if (art::isCrewCard(n)) {
        Canvas c = fixed(200, 256);
        art::paintCrewCard(c, n, fonts);
        return done(c, 0);
    }
    // Gold bars are kept out so that they reach paintThing further down.
    if (n.find("bar") != std::string::npos && n.find("goldbar") == std::string::npos &&
        n.find("gold bar") == std::string::npos && n.find("gold_bar") == std::string::npos) {
        Canvas c = stretchable(96, 32);
        paintBar(c, barColour(n), k);
        return done(c, 15);
    }
    if (n.find("button") != std::string::npos) {
        Canvas c = stretchable(128, 72);
        paintFrame(c, buttonColour(n), 22, true, k);
        return done(c, 26);
    }
    if (n.find("panel") != std::string::npos || n == "uisprite" || n == "background" ||
        n == "inputfieldbackground") {
        Canvas c = stretchable(96, 96);
        paintFrame(c, Color::white, n == "uisprite" || n.find("input") != std::string::npos ? 12 : 28, false,
                   k);
        return done(c, 30);
    }
    {
        // This canvas is dropped if the name is not known; the block ends its life before the next
        // one is made.
        Canvas c = fixed(128, 128);
        if (art::paintThing(c, n)) return done(c, 0);
    }
    // Unknown: a rounded rectangle in a colour of its own, so different names stay apart.
    Canvas c = stretchable(64, 64);
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    // Hashes the name as given, not n, so capitals and a removed suffix still influence the
    // colour.
    Color base = art::hashedColour(name);
    c.fill(roundRect(0, 0, w, h, 14 * k), verticalGradient(0, art::shade(base, 1.2f), h, base));
    c.fill(ring(roundRect(1.5f * k, 1.5f * k, w - 1.5f * k, h - 1.5f * k, 13 * k), 1.5f * k),
           Color{0, 0, 0, 0.3f});
    // An unknown name may end in a suffix by chance, as "takeoff" does, and must keep its
    // distinguishing colour.
    grey = false;
    return done(c, 20);
}

// Must run while the renderer still exists, since destroying an SDL renderer frees its textures
// too.
SpriteCache::~SpriteCache() {
    for (auto& [name, t] : textures_)
        if (t.texture) SDL_DestroyTexture(t.texture);
    for (auto& [key, s] : sized_)
        if (s.texture.texture) SDL_DestroyTexture(s.texture.texture);
}

// Takes over the surface and frees it whether or not a texture could be made, so the size is read
// first.
SpriteTexture SpriteCache::upload(SpriteArt a) {
    SpriteTexture t;
    if (!a.surface) return t;
    t.texture = SDL_CreateTextureFromSurface(renderer_, a.surface);
    t.width = a.surface->w;
    t.height = a.surface->h;
    t.border = a.border;
    SDL_FreeSurface(a.surface);
    if (t.texture) SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
    return t;
}

// The measured time covers both painting and upload.
template <class Make>
SpriteTexture SpriteCache::timed(Make make) {
    auto start = std::chrono::steady_clock::now();
    SpriteTexture t = upload(make());
    spentMs_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return t;
}

// Ignores the budget but its time still counts towards it. The reference stays valid while the
// cache lives, as unordered_map does not move its elements and none are erased from this map.
const SpriteTexture& SpriteCache::get(const std::string& name) {
    if (auto it = textures_.find(name); it != textures_.end()) return it->second;
    return textures_.emplace(name, timed([&] { return generateSprite(name, fonts_); })).first->second;
}

const SpriteTexture* SpriteCache::ready(const std::string& name) {
    if (auto it = textures_.find(name); it != textures_.end()) return &it->second;
    // Checked before painting, so the last piece may overrun: with a budget of 4 ms and 3.9 spent,
    // one more is made.
    if (budgetSpent()) return nullptr;
    return &get(name);
}

std::size_t SpriteCache::SizedHash::operator()(const SizedKey& k) const {
    return std::hash<std::string>()(k.name) ^ (static_cast<std::size_t>(k.width) * 0x9E3779B97F4A7C15ull) ^
           (static_cast<std::size_t>(k.height) << 20) ^ (static_cast<std::size_t>(k.corner) << 40);
}

const SpriteTexture* SpriteCache::sized(const std::string& name, int width, int height, float cornerScale) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return nullptr;
    // Rounding to sixteenths lets nearly equal scales share a texture: 1.03 becomes 16, and the
    // art is then painted at exactly 1.0.
    SizedKey key{name, width, height, static_cast<int>(std::lround(cornerScale * 16))};
    if (auto it = sized_.find(key); it != sized_.end()) {
        it->second.lastUse = ++uses_;
        return &it->second.texture;
    }
    if (madeThisFrame_ >= kMadePerFrame || budgetSpent()) return nullptr;
    ++madeThisFrame_;
    // Room is made before inserting, so the map never exceeds its limit. The scan for the oldest
    // use is linear but runs only when new art is made. Eviction destroys the texture, so a
    // pointer from an earlier call should not be kept across later ones.
    if (sized_.size() >= kSizedLimit) {
        auto oldest = sized_.begin();
        for (auto it = sized_.begin(); it != sized_.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        if (oldest->second.texture.texture) SDL_DestroyTexture(oldest->second.texture.texture);
        sized_.erase(oldest);
    }
    // Must come before the key is moved into the map below, because the painting reads its corner.
    SpriteTexture t = timed([&] { return generateSprite(name, fonts_, width, height, key.corner / 16.0f); });
    return &sized_.emplace(std::move(key), Sized{t, ++uses_}).first->second.texture;
}

}  // namespace render
