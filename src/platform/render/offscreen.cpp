/*
 * Draws frames into memory instead of a window. A software renderer writes straight into a surface
 * owned by the canvas, the painter draws through that renderer, and the result can be read back by
 * pixel or saved as PNG. The three are built in the order surface, renderer, painter and released
 * in reverse.
 */
#include "platform/render/offscreen.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <iostream>
#include <stdexcept>

#include "platform/render/painter.hpp"

namespace render {

bool writePng(SDL_Surface* surface, const std::filesystem::path& file) {
    if (!surface) return false;
    std::error_code ec;
    // A failure here is left to show up as the save error below.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    static const bool pngReady = (IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) != 0;
    (void)pngReady;  // saving works through SDL_image's own writer even when the loader is missing
    if (IMG_SavePNG(surface, file.c_str()) != 0) {
        std::cerr << "wijk: cannot write " << file.string() << ": " << IMG_GetError() << "\n";
        return false;
    }
    return true;
}

OffscreenCanvas::OffscreenCanvas(int width, int height) {
    if (width < 1 || height < 1 || width > 8192 || height > 8192)
        throw std::runtime_error("offscreen canvas size out of range: " + std::to_string(width) + " x " +
                                 std::to_string(height));
    // pixel() relies on this format having four bytes per pixel.
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_)
        throw std::runtime_error(std::string("cannot make an offscreen surface: ") + SDL_GetError());
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) {
        // Copied before the cleanup, as later SDL calls may replace the message.
        std::string why = SDL_GetError();
        SDL_FreeSurface(surface_);
        throw std::runtime_error("cannot make a software renderer: " + why);
    }
    try {
        painter_ = std::make_unique<Painter>(renderer_);
    } catch (...) {
        // A constructor that throws never gets its destructor run, so the raw pointers are
        // released by hand.
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
        throw;
    }
}

OffscreenCanvas::~OffscreenCanvas() {
    painter_.reset();  // its textures belong to the renderer
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
}

void OffscreenCanvas::draw(engine::Engine&) {
    painter_->drawFrame(surface_->w, surface_->h);
    // Flushes the renderer's queued drawing, so the surface holds the finished frame.
    SDL_RenderPresent(renderer_);
}

bool OffscreenCanvas::savePng(const std::filesystem::path& file) const {
    return writePng(surface_, file);
}

engine::Color OffscreenCanvas::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return engine::Color::clear;
    SDL_LockSurface(surface_);
    // The pitch is in bytes, so the row is found before the cast and the column after it: x = 3, y
    // = 2 reads at 2 * pitch + 12 bytes.
    Uint32 v =
        reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch)[x];
    SDL_UnlockSurface(surface_);
    Uint8 r, g, b, a;
    SDL_GetRGBA(v, surface_->format, &r, &g, &b, &a);
    return engine::Color::rgb(r, g, b, a);
}

int OffscreenCanvas::width() const {
    return surface_->w;
}
int OffscreenCanvas::height() const {
    return surface_->h;
}

}  // namespace render
