#include "platform/render/window.hpp"

#include <SDL.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "platform/engine/engine.hpp"
#include "platform/engine/fixed_step.hpp"
#include "platform/render/mixer_audio.hpp"
#include "platform/render/offscreen.hpp"
#include "platform/render/painter.hpp"
#include "platform/render/window_input.hpp"

namespace render {

namespace {

// SDL's window, renderer and video subsystem, released in order.
struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool videoUp = false;
    // Goes in reverse order of creation, as the renderer depends on the window and both on the
    // video subsystem. The checks let a half-opened window be released too.
    ~Window() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        if (videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

bool open(Window& w, const RunOptions& o) {
    // The hint must be in place before the subsystem starts, because the driver is chosen then.
    // Override priority makes it win over the environment variable.
    if (o.offscreen)
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    else
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);  // the environment's SDL_VIDEODRIVER, if any, holds
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::cerr << "wijk: cannot open a window (SDL video: " << SDL_GetError()
                  << "); is a display there? Use --headless, or run under xvfb-run\n";
        return false;
    }
    w.videoUp = true;
    w.window = SDL_CreateWindow(o.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::max(1, o.width),
                                std::max(1, o.height), SDL_WINDOW_RESIZABLE);
    if (!w.window) {
        std::cerr << "wijk: cannot open a window: " << SDL_GetError() << "\n";
        return false;
    }
    // Whatever renderer SDL offers, else its software one: no GPU is needed.
    w.renderer = SDL_CreateRenderer(w.window, -1, 0);
    if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    if (!w.renderer) {
        std::cerr << "wijk: cannot draw in the window: " << SDL_GetError() << "\n";
        return false;
    }
    return true;
}

bool saveScreenshot(SDL_Renderer* r, int width, int height, const std::filesystem::path& file) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    bool ok = SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0;
    if (!ok) std::cerr << "wijk: cannot read the window for a screenshot: " << SDL_GetError() << "\n";
    // A failed read skips the writing, but the surface is freed either way.
    ok = ok && writePng(s, file);
    SDL_FreeSurface(s);
    if (ok) std::cerr << "wijk: screenshot written to " << file.string() << "\n";
    return ok;
}

}  // namespace

int runWindow(engine::Engine& engine, const RunOptions& o) {
    Window w;
    if (!open(w, o)) return 1;
    MixerSession sound;  // the sound device, or SDL's dummy driver; the record of plays is kept either way
    std::unique_ptr<Painter> painter;
    try {
        painter = std::make_unique<Painter>(w.renderer);
        painter->sprites().frameBudgetMs = kWindowArtMsPerFrame;  // a new screen's art over a few frames
    } catch (const std::exception& e) {
        std::cerr << "wijk: " << e.what() << "\n";
        return 1;
    }

    WindowInput input;
    bool minimised = false, screenshotDone = !o.screenshot;
    int rc = 0;  // 1 once the asked screenshot could not be written: the run goes on, its end says so
    engine::FixedStepClock clock;
    Uint64 last = SDL_GetPerformanceCounter();
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    while (true) {
        const Uint64 frameStart = SDL_GetPerformanceCounter();
        int ww = 0, wh = 0;
        SDL_GetRendererOutputSize(w.renderer, &ww, &wh);
        int winW = 0, winH = 0;
        SDL_GetWindowSize(w.window, &winW, &winH);
        // Events come in window coordinates, which differ from output pixels on high-density screens.
        Letterbox eventBox = Letterbox::fit(winW, winH);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT ||
                (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
                engine.quit();
                return rc;
            }
            if (e.type == SDL_WINDOWEVENT) {
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_MINIMIZED:
                        if (!minimised) engine.pause(true);
                        minimised = true;
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN:
                        if (minimised) engine.pause(false);
                        minimised = false;
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        engine.focus(false);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        engine.focus(true);
                        break;
                    default:
                        break;
                }
                continue;
            }
            input.handle(e, eventBox, winW, winH);
        }
        if ((o.seconds && engine::Time::time + 1e-9 >= *o.seconds) ||
            (o.stopRequested && o.stopRequested())) {
            engine.quit();
            return rc;
        }

        // The catching-up loop: the real time since the last display frame (a stall counts as
        // kMaxFrameTime) runs as many whole fixed steps as it holds, at most kMaxStepsPerFrame, the
        // remainder waiting for the next frame; then the latest state is drawn. Input that came since
        // the last step reaches the first of them.
        Uint64 now = SDL_GetPerformanceCounter();
        double real = std::min((now - last) / freq, static_cast<double>(kMaxFrameTime));
        last = now;
        clock.run(engine, real, [&] {
            input.frame(engine::kFixedStep);
            if (o.beforeFrame) o.beforeFrame(engine::kFixedStep);
        });

        if (minimised) {
            SDL_Delay(20);  // nothing to show; keep stepping slowly so answers still arrive
            continue;
        }
        painter->drawFrame(ww, wh);
        if (!screenshotDone && engine::Time::time + 1e-9 >= o.screenshotAt) {
            if (!saveScreenshot(w.renderer, ww, wh, *o.screenshot)) rc = 1;
            screenshotDone = true;
        }
        SDL_RenderPresent(w.renderer);
        if (o.afterFrame) o.afterFrame((SDL_GetPerformanceCounter() - frameStart) / freq * 1000);

        // About 60 frames a second at most; the software renderer has no vertical sync to wait on.
        double spent = (SDL_GetPerformanceCounter() - now) / freq;
        if (spent < 1.0 / 60) SDL_Delay(static_cast<Uint32>((1.0 / 60 - spent) * 1000));
    }
}

}  // namespace render
