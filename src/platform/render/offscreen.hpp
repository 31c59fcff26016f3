#pragma once
// Headless drawing: the game drawn into a memory surface through SDL's software renderer (no video
// driver needed), for --headless --screenshot and for tests that look at pixels.

#include <filesystem>
#include <memory>

#include "platform/engine/math.hpp"

struct SDL_Surface;
struct SDL_Renderer;

namespace engine {
class Engine;
}

namespace render {

class Painter;

class OffscreenCanvas {
public:
    // A canvas of width x height pixels [Limits: 1..8192]. Throws std::runtime_error with a clear
    // message when the surface, the renderer or the game's fonts cannot be had.
    OffscreenCanvas(int width, int height);
    ~OffscreenCanvas();
    OffscreenCanvas(const OffscreenCanvas&) = delete;
    OffscreenCanvas& operator=(const OffscreenCanvas&) = delete;

    void draw(engine::Engine& engine);                      // the engine's loaded scenes as they are now
    bool savePng(const std::filesystem::path& file) const;  // false (and a message on stderr) on failure
    engine::Color pixel(int x, int y) const;  // window pixels, origin top-left; clear when outside
    int width() const;
    int height() const;
    Painter& painter() { return *painter_; }

private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<Painter> painter_;
};

// Writes an SDL surface as PNG, making the folder if needed; false with a message on stderr on failure.
bool writePng(SDL_Surface* surface, const std::filesystem::path& file);

}  // namespace render
