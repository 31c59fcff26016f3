// Things and icons of the game, painted into a 128 x 128 canvas.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/render/sprite_art.hpp"

namespace render::art {

using engine::Color;
using engine::Vector2;
using namespace raster;

namespace {

const Color kGold = Color::rgb(250, 200, 50);
const Color kGoldDark = Color::rgb(180, 120, 20);

// Ten corners, 36 degrees apart, alternate between the outer and inner radius. The start angle of
// -90 degrees points up because y grows downwards: star({64, 62}, 26, 11) begins at (64, 36).
Shape star(Vector2 c, float outer, float inner) {
    std::vector<Vector2> pts;
    for (int i = 0; i < 10; ++i) {
        float a = engine::mathf::kPi * (i / 5.0f) - engine::mathf::kPi / 2;
        float r = i % 2 ? inner : outer;
        pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return polygon(pts);
}

// The dark disc sits 6 units lower than the bright one of the same size, so it shows as a thick
// lower edge. The gradient runs from 8 to 116, exactly the top and bottom of the bright disc.
void coin(Canvas& c) {
    c.fill(circle({64, 68}, 54), kGoldDark);
    c.fill(circle({64, 62}, 54), verticalGradient(8, Color::rgb(255, 230, 110), 116, kGold));
    c.fill(ring(circle({64, 62}, 40), 4), kGoldDark);
    c.fill(star({64, 62}, 26, 11), shade(kGold, 0.75f));
    c.fill(ellipse({44, 36}, {10, 6}), Color{1, 1, 1, 0.5f});
}

// The bright trapezoid is inset in the dark one to leave a rim, and the translucent strip near its
// top reads as a reflection.
void goldBar(Canvas& c) {
    c.fill(polygon({{14, 100}, {114, 100}, {96, 40}, {32, 40}}), kGoldDark);
    c.fill(polygon({{20, 94}, {108, 94}, {92, 46}, {36, 46}}),
           verticalGradient(46, Color::rgb(255, 235, 120), 94, kGold));
    c.fill(polygon({{40, 52}, {88, 52}, {84, 60}, {44, 60}}), Color{1, 1, 1, 0.45f});
}

void chest(Canvas& c) {
    Color wood = Color::rgb(150, 85, 35);
    c.fill(roundRect(12, 52, 116, 114, 8), shade(wood, 0.6f));
    c.fill(roundRect(16, 56, 112, 110, 6), wood);
    // The lid reaches down to y = 58, past the body's top at 52, so the two halves overlap.
    c.fill(roundRect(12, 18, 116, 58, 26), shade(wood, 0.6f));
    c.fill(roundRect(16, 22, 112, 56, 22), shade(wood, 1.2f));
    for (float x : {30.0f, 98.0f}) c.fill(roundRect(x - 6, 20, x + 6, 112, 2), kGold);
    // This strip hides the join between lid and body. The latch and its keyhole follow because
    // they lie across it.
    c.fill(roundRect(12, 50, 116, 60, 2), kGold);
    c.fill(roundRect(54, 46, 74, 72, 4), kGoldDark);
    c.fill(circle({64, 56}, 4), Color::rgb(40, 20, 10));
}

// The crown is painted over the brim, hiding the brim's middle and leaving its ends visible; the
// red band then goes over the crown.
void hat(Canvas& c) {
    c.fill(ellipse({64, 88}, {58, 14}), Color::rgb(25, 25, 30));
    c.fill(roundRect(30, 30, 98, 90, 18), Color::rgb(40, 40, 46));
    c.fill(roundRect(30, 70, 98, 82, 2), Color::rgb(170, 30, 40));
    c.fill(ellipse({64, 34}, {20, 6}), Color::rgb(28, 28, 32));
}

void elixir(Canvas& c) {
    // The triangle's base corners lie 36 units from the centre line at y = 62, where the circle is
    // about 36.7 wide on each side. They fall just inside it, so the outline has no notches.
    // Moving either part needs this checked again.
    Shape drop = unite(circle({64, 78}, 40), polygon({{64, 6}, {28, 62}, {100, 62}}));
    c.fill(drop, Color{0.16f, 0.02f, 0.25f, 1});
    c.fill(unite(circle({64, 78}, 34), polygon({{64, 16}, {33, 64}, {95, 64}})),
           verticalGradient(10, Color::rgb(232, 120, 255), 118, Color::rgb(120, 20, 170)));
    c.fill(ellipse({48, 66}, {8, 14}), Color{1, 1, 1, 0.45f});
}

void heart(Canvas& c) {
    // Two lobes and a triangle are joined into one shape before filling, so a single gradient runs
    // across them without seams. The triangle's top corners at x = 18 and 110 meet the lobes'
    // outer edges at y = 60 to within a unit.
    Shape h =
        unite(unite(circle({44, 48}, 28), circle({84, 48}, 28)), polygon({{18, 60}, {110, 60}, {64, 112}}));
    c.fill(h, verticalGradient(20, Color::rgb(255, 90, 100), 112, Color::rgb(190, 20, 40)));
}

void shield(Canvas& c) {
    Shape s = polygon({{64, 8}, {112, 24}, {106, 76}, {64, 120}, {22, 76}, {16, 24}});
    c.fill(s, Color::rgb(60, 70, 90));
    c.fill(polygon({{64, 18}, {102, 31}, {97, 73}, {64, 108}, {31, 73}, {26, 31}}),
           verticalGradient(18, Color::rgb(90, 150, 240), 108, Color::rgb(40, 80, 180)));
    c.fill(star({64, 60}, 22, 9), kGold);
}

void sword(Canvas& c) {
    c.fill(segment({30, 98}, {104, 24}, 7), Color::rgb(210, 220, 235));
    c.fill(segment({34, 94}, {100, 28}, 2), Color{1, 1, 1, 0.8f});
    // The guard crosses the blade at a right angle, with its middle at (34, 94) on the blade's
    // axis. It is painted after the blade to lie on top, and the grip continues from the blade's
    // lower end at (30, 98).
    c.fill(segment({22, 82}, {46, 106}, 6), kGoldDark);
    c.fill(segment({14, 114}, {30, 98}, 6), Color::rgb(110, 60, 30));
}

void trophy(Canvas& c) {
    // The handles are full rings painted first; the cup, starting at x = 28, covers their inner
    // parts.
    c.fill(ring(circle({30, 44}, 14), 4), kGoldDark);
    c.fill(ring(circle({98, 44}, 14), 4), kGoldDark);
    c.fill(roundRect(28, 18, 100, 70, 30), verticalGradient(18, Color::rgb(255, 230, 110), 70, kGold));
    c.fill(roundRect(56, 66, 72, 92, 2), kGoldDark);
    c.fill(roundRect(38, 92, 90, 110, 4), Color::rgb(110, 60, 30));
}

void lock(Canvas& c) {
    // The shackle is a closed ring whose lower part disappears behind the body, so the body has to
    // be painted after it.
    c.fill(ring(roundRect(36, 14, 92, 74, 26), 7), Color::rgb(150, 150, 160));
    c.fill(roundRect(24, 54, 104, 114, 10), kGold);
    c.fill(circle({64, 78}, 8), Color::rgb(60, 40, 20));
    c.fill(roundRect(60, 80, 68, 98, 3), Color::rgb(60, 40, 20));
}

void crown(Canvas& c) {
    c.fill(polygon({{14, 100}, {114, 100}, {120, 34}, {88, 62}, {64, 22}, {40, 62}, {8, 34}}),
           verticalGradient(22, Color::rgb(255, 230, 110), 100, kGoldDark));
    // Each ball sits 2 units above its peak: y = 20 for the middle one, 32 for the outer two. The
    // float comparison is exact because x comes straight from the literal 64.
    for (float x : {8.0f, 64.0f, 120.0f}) c.fill(circle({x, x == 64 ? 20.0f : 32.0f}, 8), kGold);
    c.fill(circle({64, 76}, 9), Color::rgb(220, 40, 60));
}

void building(Canvas& c) {
    c.fill(polygon({{10, 58}, {64, 12}, {118, 58}}), Color::rgb(180, 60, 50));
    // The walls start 4 units above the roof's base and are painted over it, which closes the
    // joint.
    c.fill(roundRect(22, 54, 106, 116, 3), Color::rgb(220, 200, 170));
    c.fill(roundRect(54, 78, 74, 116, 2), Color::rgb(110, 70, 40));
    for (float x : {32.0f, 82.0f}) c.fill(roundRect(x, 66, x + 16, 82, 2), Color::rgb(120, 180, 230));
}

void pin(Canvas& c) {
    c.fill(unite(circle({64, 46}, 34), polygon({{36, 62}, {92, 62}, {64, 120}})), Color::rgb(220, 50, 50));
    c.fill(circle({64, 46}, 13), Color::white);
}

void checkmark(Canvas& c) {
    // Both strokes share the point (52, 96) and are filled as one shape, so the corner is painted
    // only once.
    c.fill(unite(segment({22, 66}, {52, 96}, 10), segment({52, 96}, {108, 30}, 10)), Color::white);
}

void knob(Canvas& c) {
    c.fill(circle({64, 64}, 60), Color::white);
}

void arrow(Canvas& c) {
    // The tip is at the larger y, so the arrow points down.
    c.fill(polygon({{16, 40}, {112, 40}, {64, 96}}), Color::white);
}

void starIcon(Canvas& c) {
    // The dark star is 4 units larger and 4 lower than the bright one, which gives a rim that is
    // heavier at the bottom.
    c.fill(star({64, 68}, 60, 26), kGoldDark);
    c.fill(star({64, 64}, 56, 24), verticalGradient(8, Color::rgb(255, 235, 120), 120, kGold));
}

}  // namespace

// Looks for each key anywhere in the lower-case name and paints the first hit in table order:
// "gold_bar" stops at the bar before "gold" could turn it into a coin. A false result leaves the
// canvas untouched, and generateSprite relies on that answer to fall back to a plain rectangle.
bool paintThing(Canvas& c, std::string_view n) {
    // Order matters: the more specific words first.
    static const std::vector<std::pair<std::string_view, std::function<void(Canvas&)>>> kThings{
        {"goldbar", goldBar},   {"gold bar", goldBar}, {"gold_bar", goldBar}, {"ingot", goldBar},
        {"coin", coin},         {"gold", coin},        {"money", coin},       {"chest", chest},
        {"hat", hat},           {"elix", elixir},      {"heart", heart},      {"health", heart},
        {"shield", shield},     {"defen", shield},     {"sword", sword},      {"attack", sword},
        {"trophy", trophy},     {"rank", trophy},      {"lock", lock},        {"crown", crown},
        {"building", building}, {"house", building},   {"home", building},    {"pin", pin},
        {"marker", pin},        {"check", checkmark},  {"knob", knob},        {"circle", knob},
        {"arrow", arrow},       {"star", starIcon},
    };
    for (const auto& [key, paint] : kThings)
        if (n.find(key) != std::string_view::npos) {
            paint(c);
            return true;
        }
    return false;
}

}  // namespace render::art
