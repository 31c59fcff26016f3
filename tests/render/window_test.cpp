// The window loop: opens a window (SDL's offscreen driver, or a real display when there is one),
// steps the engine with real frame times, writes a screenshot and ends after the asked game time.
#include "platform/render/window.hpp"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/render/visuals.hpp"
#include "support/process.hpp"

using namespace render;
using engine::Color;

namespace {

// Runs the window loop on tiny scenes and judges it by its return code, the engine's clock, the
// captured stderr and the screenshot on disk. Two tests share runTinyScene, one offscreen and one
// on a display; the other two make the start or the screenshot fail. The hooks and the QuitProbe
// component write into locals of runTinyScene, which stay alive while runWindow runs and are
// checked once it has returned.
struct QuitProbe : engine::Component {
    int* quits = nullptr;
    void onApplicationQuit() override { ++*quits; }
};

// A red box in front of the main camera; runs the window and checks the screenshot.
void runTinyScene(bool offscreen) {
    testsupport::TempDir dir;
    // Nothing here makes the "shots" folder, so the run has to create it before it can write the
    // file.
    std::filesystem::path shot = std::filesystem::path(dir.path()) / "shots" / "tiny.png";
    engine::Engine engine;
    auto& cam = engine::createObject("Main Camera");
    cam.tag = "MainCamera";
    cam.transform().localPosition = {0, 0, -10};
    cam.addComponent<engine::Camera>().backgroundColor = Color::rgb(0, 0, 80);
    auto& box = engine::createObject("Box").addComponent<BoxVisual>();
    box.size = {4, 4, 4};
    box.color = Color::red;
    int quits = 0;
    box.gameObject().addComponent<QuitProbe>().quits = &quits;

    RunOptions o;
    o.width = 270;
    o.height = 480;
    o.offscreen = offscreen;
    o.screenshot = shot;
    o.screenshotAt = 0.1;
    o.seconds = 0.3;
    int frames = 0;
    float longest = 0;
    o.beforeFrame = [&](float dt) {
        ++frames;
        longest = std::max(longest, dt);
    };
    std::vector<double> drawn;  // each drawn frame's time
    o.afterFrame = [&](double ms) { drawn.push_back(ms); };
    // A failed ASSERT returns from this helper at once, so the screenshot is not looked for after
    // a run that went wrong.
    ASSERT_EQ(runWindow(engine, o), 0);
    // 0.3 s of game time at about 60 frames a second, each frame taking some time.
    EXPECT_GT(drawn.size(), 2u);
    EXPECT_TRUE(std::all_of(drawn.begin(), drawn.end(), [](double ms) { return ms > 0 && ms < 1000; }));
    EXPECT_GE(engine::Time::time, 0.3);
    EXPECT_LT(engine::Time::time, 0.5) << "ends soon after the asked game time";
    EXPECT_GT(frames, 2);
    EXPECT_LE(longest, kMaxFrameTime);
    EXPECT_EQ(quits, 1);

    ASSERT_TRUE(std::filesystem::exists(shot));
    SDL_Surface* png = IMG_Load(shot.c_str());
    ASSERT_NE(png, nullptr) << IMG_GetError();
    // A PNG can load in another pixel layout, such as three bytes a pixel. The lambda below needs
    // four-byte pixels with red in bits 16 to 23: 0xFF000050 reads as blue 80.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_ARGB8888, 0);
    auto pixel = [&](int x, int y) {
        Uint32 v = static_cast<const Uint32*>(argb->pixels)[y * (argb->pitch / 4) + x];
        return Color::rgb((v >> 16) & 255, (v >> 8) & 255, v & 255);
    };
    EXPECT_EQ(argb->w, 270);
    EXPECT_EQ(argb->h, 480);
    // The camera looks straight at the origin, where the box stands, so the middle of the 270 x
    // 480 picture is red and the corner shows the background. The bound on red leaves room for
    // shading.
    Color centre = pixel(135, 240), corner = pixel(5, 5);
    EXPECT_GT(centre.r, 0.3f);
    EXPECT_LT(centre.b, 0.1f);
    EXPECT_NEAR(corner.b, 80 / 255.0f, 0.02f);
    SDL_FreeSurface(argb);
    SDL_FreeSurface(png);
}

}  // namespace

TEST(Window, should_run_a_scene_offscreen_write_the_screenshot_and_end_after_the_asked_time) {
    runTinyScene(true);
}

TEST(Window, should_run_the_same_on_a_real_display) {
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as no display, just like an unset one.
    if (!display || !*display) GTEST_SKIP() << "no display (run under xvfb-run to include this)";
    runTinyScene(false);
}

TEST(Window, should_fail_with_a_message_when_no_window_can_be_opened) {
    engine::Engine engine;
    RunOptions o;
    // SDL picks its video driver from this variable when video starts; the 1 replaces a value that
    // is already set.
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    int rc = runWindow(engine, o);
    std::string err = testing::internal::GetCapturedStderr();
    // Unset before the checks, since the variable belongs to the whole process and later tests
    // open windows too.
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_NE(rc, 0);
    EXPECT_NE(err.find("cannot open a window"), std::string::npos) << err;
}

TEST(Window, should_go_on_after_a_failed_screenshot_and_end_saying_so) {
    testsupport::TempDir dir;
    std::filesystem::path notADir = std::filesystem::path(dir.path()) / "file";
    {
        std::FILE* f = std::fopen(notADir.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    engine::Engine engine;
    RunOptions o;
    o.width = 180;
    o.height = 320;
    o.offscreen = true;
    o.screenshot = notADir / "shot.png";  // below a file: cannot be written
    // The shot is due at 0.05 s of a 0.2 s run, so a loop that stopped at the failure would leave
    // the clock well short of the 0.2 checked below.
    o.screenshotAt = 0.05;
    o.seconds = 0.2;
    testing::internal::CaptureStderr();
    int rc = runWindow(engine, o);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 1) << "a run whose screenshot was not written does not end as a success";
    EXPECT_GE(engine::Time::time, 0.2) << "the game goes on after the failed screenshot";
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
}
