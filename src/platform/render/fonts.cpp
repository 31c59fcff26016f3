/*
 * Turns strings into things that can be drawn. FontCache opens a font file once per clamped size
 * and weight, and TextCache builds on it in two separate ways: get() renders a string to a white
 * texture and keeps it in least-recently-used order, while layout() breaks a string into measured
 * lines without rendering. Both are keyed by text, size, weight and wrap width. TextCache refers
 * to the FontCache and the renderer without owning them, so both must outlive it.
 */
#include "platform/render/fonts.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace render {

namespace {

const char* fileName(bool bold) {
    return bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
}

}  // namespace

std::optional<std::filesystem::path> findFont(bool bold) {
    std::vector<std::filesystem::path> dirs;
    // Tried first, so it overrides the system fonts; an empty value counts as unset.
    if (const char* env = std::getenv("WIJK_FONT_DIR"); env && *env) dirs.emplace_back(env);
    dirs.emplace_back("/usr/share/fonts/truetype/dejavu");
    dirs.emplace_back("/usr/share/fonts/TTF");
    dirs.emplace_back("/usr/share/fonts/dejavu");
    dirs.emplace_back("/usr/local/share/fonts");
    for (const auto& d : dirs) {
        std::error_code ec;
        auto p = d / fileName(bold);
        // With the error_code overload an unreadable directory gives false instead of throwing,
        // and the search moves on.
        if (std::filesystem::is_regular_file(p, ec)) return p;
    }
    return std::nullopt;
}

std::string fontError(bool bold) {
    return std::string("font ") + fileName(bold) +
           " not found (looked in $WIJK_FONT_DIR and /usr/share/fonts/truetype/dejavu); "
           "install the Debian package fonts-dejavu-core";
}

FontCache::~FontCache() {
    for (auto& [key, font] : fonts_) TTF_CloseFont(font);
    // Balances the one TTF_Init in get(), which happened only if a font was opened. Fonts must be
    // closed before the library shuts down.
    if (!fonts_.empty()) TTF_Quit();
}

TTF_Font* FontCache::get(int pixelSize, bool bold) {
    // Clamped before the key is made, so sizes 0 and 4 share one font, and 1000 is stored as 400.
    pixelSize = std::clamp(pixelSize, 4, 400);
    auto key = std::make_pair(pixelSize, bold);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    auto path = findFont(bold);
    if (!path) throw std::runtime_error(fontError(bold));
    // An empty map means the library is not yet initialised on behalf of this cache.
    if (fonts_.empty() && TTF_Init() != 0)
        throw std::runtime_error(std::string("SDL_ttf: ") + TTF_GetError());
    TTF_Font* font = TTF_OpenFont(path->c_str(), pixelSize);
    if (!font) {
        // The destructor skips TTF_Quit for an empty map, so the TTF_Init just made is undone
        // here.
        if (fonts_.empty()) TTF_Quit();
        throw std::runtime_error("cannot open font " + path->string() + ": " + TTF_GetError());
    }
    fonts_[key] = font;
    return font;
}

SDL_Surface* FontCache::renderWhite(const std::string& utf8, int pixelSize, bool bold, int wrapWidth) {
    if (utf8.empty()) return nullptr;
    TTF_Font* font = get(pixelSize, bold);
    SDL_Color white{255, 255, 255, 255};
    return wrapWidth > 0
               ? TTF_RenderUTF8_Blended_Wrapped(font, utf8.c_str(), white, static_cast<Uint32>(wrapWidth))
               : TTF_RenderUTF8_Blended(font, utf8.c_str(), white);
}

// Mixes every field in, so one string at several sizes spreads over buckets. A collision costs
// only time, since the map still compares whole keys.
std::size_t TextCache::KeyHash::operator()(const Key& k) const {
    std::size_t h = std::hash<std::string>()(std::get<0>(k));
    h ^= (static_cast<std::size_t>(std::get<1>(k)) * 0x9E3779B97F4A7C15ull) + (std::get<2>(k) ? 0x51ull : 0);
    h ^= static_cast<std::size_t>(std::get<3>(k)) * 0xC2B2AE3D27D4EB4Full;
    return h;
}

TextCache::TextCache(SDL_Renderer* renderer, FontCache& fonts, std::size_t limit)
    : renderer_(renderer), fonts_(fonts), limit_(std::max<std::size_t>(limit, 8)) {}

TextCache::~TextCache() {
    for (auto& [key, e] : entries_)
        if (e.text.texture) SDL_DestroyTexture(e.text.texture);
}

TextTexture TextCache::get(const std::string& utf8, int pixelSize, bool bold, int wrapWidth) {
    if (utf8.empty()) return {};
    Key key{utf8, pixelSize, bold, wrapWidth};
    if (auto it = entries_.find(key); it != entries_.end()) {
        // splice moves the list node without invalidating iterators, so the entry's stored
        // position stays good.
        order_.splice(order_.begin(), order_, it->second.use);
        return it->second.text;
    }
    TextTexture t;
    if (SDL_Surface* s = fonts_.renderWhite(utf8, pixelSize, bold, wrapWidth)) {
        t.texture = SDL_CreateTextureFromSurface(renderer_, s);
        t.width = s->w;
        t.height = s->h;
        SDL_FreeSurface(s);
        if (t.texture) SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
    }
    // Room is made before the insertion. Both containers hold the same keys, so the lookup of the
    // last one succeeds. Eviction destroys the texture, so callers should not keep a returned one
    // across later get() calls.
    while (entries_.size() >= limit_) {
        auto old = entries_.find(order_.back());
        if (old->second.text.texture) SDL_DestroyTexture(old->second.text.texture);
        entries_.erase(old);
        order_.pop_back();
    }
    order_.push_front(key);
    entries_.emplace(key, Entry{t, order_.begin()});
    return t;
}

namespace {

int measure(TTF_Font* font, const std::string& s) {
    int w = 0, h = 0;
    if (s.empty() || TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0) return 0;
    return w;
}

// Length of the UTF-8 sequence starting with byte c.
std::size_t utf8Length(unsigned char c) {
    // The lead byte's high bits give the length: 0xE2 >> 4 is 14, so 3 bytes. Stray continuation
    // bytes count as 1, which keeps the scan moving.
    return c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
}

// Breaks one paragraph (no "\n") into lines no wider than width.
void breakParagraph(TTF_Font* font, const std::string& text, int width, std::vector<std::string>& out) {
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(i, end - i);
        std::string candidate = line.empty() ? word : line + " " + word;
        // A width of 0 or less turns wrapping off, so the paragraph stays one line.
        if (width <= 0 || measure(font, candidate) <= width) {
            line = std::move(candidate);
        } else {
            if (!line.empty()) out.push_back(line);
            line.clear();
            // A word wider than the whole line is cut between characters.
            while (measure(font, word) > width && word.size() > 1) {
                std::size_t cut = 0;
                for (std::size_t k = 0; k < word.size();
                     k += utf8Length(static_cast<unsigned char>(word[k]))) {
                    std::size_t next = k + utf8Length(static_cast<unsigned char>(word[k]));
                    // The k > 0 test accepts the first character even when it alone is too wide,
                    // so each cut makes progress.
                    if (k > 0 && measure(font, word.substr(0, next)) > width) break;
                    cut = next;
                }
                // Nothing is left to split off, as with a single multi-byte character wider than
                // the line.
                if (cut == 0 || cut >= word.size()) break;
                out.push_back(word.substr(0, cut));
                word.erase(0, cut);
            }
            // The remainder starts the next line, and following words may still join it.
            line = std::move(word);
        }
        i = end + 1;
    }
    // Pushed even when empty, so a blank paragraph keeps its line: "a\n\nb" gives "a", "" and "b".
    out.push_back(line);
}

}  // namespace

const TextLayout& TextCache::layout(const std::string& utf8, int pixelSize, bool bold, int wrapWidth) {
    Key key{utf8, pixelSize, bold, wrapWidth};
    if (auto it = layouts_.find(key); it != layouts_.end()) return it->second;
    // Drops all layouts at once, at 1536 with the default limit of 768. References returned
    // earlier then dangle, so use each before asking for another layout.
    if (layouts_.size() >= limit_ * 2) layouts_.clear();
    TTF_Font* font = fonts_.get(pixelSize, bold);
    TextLayout l;
    l.lineSkip = TTF_FontLineSkip(font);
    l.height = TTF_FontHeight(font);
    std::size_t start = 0;
    while (true) {
        std::size_t nl = utf8.find('\n', start);
        std::string para = utf8.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        // Strips the carriage return of a "\r\n" line ending.
        if (!para.empty() && para.back() == '\r') para.pop_back();
        breakParagraph(font, para, wrapWidth, l.lines);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    for (const auto& line : l.lines) l.widths.push_back(measure(font, line));
    return layouts_.emplace(key, std::move(l)).first->second;
}

}  // namespace render
