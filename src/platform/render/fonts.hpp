#pragma once
// Fonts and rendered text: DejaVu Sans (regular and bold) found at run time, opened per pixel size,
// and strings rendered once into white textures that are tinted when drawn.

#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

namespace render {

// The font file, looked for in WIJK_FONT_DIR, then the usual Debian places (fonts-dejavu-core).
// Empty when missing; the message of fontError() then says what to install.
std::optional<std::filesystem::path> findFont(bool bold);
std::string fontError(bool bold);

// Open TTF fonts by (pixel size, bold). Initialises SDL_ttf on first use. Throws std::runtime_error
// with a clear message when the font file is missing or cannot be opened.
class FontCache {
public:
    FontCache() = default;
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;
    TTF_Font* get(int pixelSize, bool bold);  // [Limits: 4..400] (clamped)
    SDL_Surface* renderWhite(const std::string& utf8, int pixelSize, bool bold,
                             int wrapWidth = 0);  // caller frees

private:
    std::map<std::pair<int, bool>, TTF_Font*> fonts_;
};

struct TextTexture {
    SDL_Texture* texture = nullptr;  // white glyphs on transparent; owned by the cache
    int width = 0, height = 0;       // pixels
};

// Lines of a text broken for a width: at "\n" and, when wrapWidth > 0, between words (a word longer
// than the width is broken between characters).
struct TextLayout {
    std::vector<std::string> lines;
    std::vector<int> widths;  // pixels, per line
    int lineSkip = 0;         // pixels from one baseline to the next
    int height = 0;           // pixels of one line's glyph box
};

// Rendered strings by (text, size, bold, wrap width), least recently used dropped past a limit; also
// the line layouts of texts.
class TextCache {
public:
    TextCache(SDL_Renderer* renderer, FontCache& fonts, std::size_t limit = 768);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;
    // Empty text gives an empty TextTexture. wrapWidth in pixels, 0 = one line.
    TextTexture get(const std::string& utf8, int pixelSize, bool bold, int wrapWidth = 0);
    std::size_t size() const { return entries_.size(); }
    const TextLayout& layout(const std::string& utf8, int pixelSize, bool bold, int wrapWidth);
    FontCache& fonts() { return fonts_; }

private:
    using Key = std::tuple<std::string, int, bool, int>;
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    struct Entry {
        TextTexture text;
        std::list<Key>::iterator use;
    };
    SDL_Renderer* renderer_;
    FontCache& fonts_;
    std::size_t limit_;
    std::list<Key> order_;  // most recent first
    std::unordered_map<Key, Entry, KeyHash> entries_;
    std::unordered_map<Key, TextLayout, KeyHash> layouts_;  // cleared when it grows past the limit
};

}  // namespace render
