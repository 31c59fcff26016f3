// Generated art: every known name draws something of its own, unknown names never fail.
#include "platform/render/sprites.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/render/fonts.hpp"
#include "scene_fixture.hpp"

using namespace render;
using namespace render::test;
using engine::Color;

namespace {

// Draws generated sprites and laid-out text and judges them by sampled pixels and measured widths.
// Art takes over the surface of a SpriteArt and frees it at the end of its scope, so a surface may
// be handed to one Art at most. The text and budget tests need a renderer but no window: they put
// a software one on an 8 x 8 surface, and hold fonts and caches in an inner block so that these
// are gone before the renderer is destroyed.
struct Art {
    SDL_Surface* s;
    explicit Art(SpriteArt a) : s(a.surface) {}
    Art(const Art&) = delete;
    Art& operator=(const Art&) = delete;
    ~Art() { SDL_FreeSurface(s); }
    // fx and fy go from 0 to 1 and are scaled by the last index, not the size, so 1 stays inside
    // the art: at a width of 101, 0.5 reads column 50 and 1 reads column 100.
    Color at(float fx, float fy) const {
        int x = static_cast<int>(fx * (s->w - 1)), y = static_cast<int>(fy * (s->h - 1));
        // pitch is a row's length in bytes and can include padding, so a row is pitch / 4
        // four-byte pixels long, not w.
        Uint32 v = static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
        Uint8 r, g, b, a;
        SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
        return Color::rgb(r, g, b, a);
    }
    float saturation() const {  // mean colourfulness over the art
        float sum = 0;
        for (float y = 0.05f; y < 1; y += 0.1f)
            for (float x = 0.05f; x < 1; x += 0.1f) {
                Color c = at(x, y);
                // The gap between the strongest and the weakest channel is 0 for a grey and 1 for
                // full red. Two arts are sampled at the same fractions, so their totals can be
                // compared.
                sum += std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
            }
        return sum;
    }
};

// Samples about 19 by 19 points and counts those where red, green or blue is more than 0.05 apart.
// near leaves alpha out, so a difference in transparency alone does not count.
int differingSamples(const Art& a, const Art& b) {
    int n = 0;
    for (float y = 0.05f; y < 1; y += 0.05f)
        for (float x = 0.05f; x < 1; x += 0.05f)
            if (!near(a.at(x, y), b.at(x, y), 0.05f)) ++n;
    return n;
}

}  // namespace

TEST(Sprites, should_draw_every_known_name_with_a_solid_middle) {
    FontCache fonts;
    for (const char* name :
         {"Don",         "BuffBill", "MarlonSquad", "BlackHatGuy", "Colt",      "Marlon", "SkeletonArmy",
          "1",           "5",        "10",          "bar",         "orangeBar", "redBar", "greenBar",
          "coin",        "goldbar",  "chest",       "hat",         "elixir",    "star",   "heart",
          "shield",      "sword",    "trophy",      "crown",       "building",  "panel",  "button",
          "greenButton", "UISprite", "Knob"}) {
        SCOPED_TRACE(name);
        Art a(generateSprite(name, fonts));
        ASSERT_NE(a.s, nullptr);
        EXPECT_GT(a.at(0.5f, 0.55f).a, 0.9f);
    }
}

TEST(Sprites, should_tell_units_and_costs_apart_and_grey_out_disabled_cards) {
    FontCache fonts;
    Art don(generateSprite("Don", fonts)), colt(generateSprite("Colt", fonts));
    EXPECT_GT(differingSamples(don, colt), 40);
    Art three(generateSprite("3", fonts)), four(generateSprite("4", fonts));
    EXPECT_GT(differingSamples(three, four), 3) << "the number is lettered on the badge";
    Color drop = three.at(0.3f, 0.6f);
    EXPECT_GT(drop.b, drop.g) << "an elixir drop is purple";
    Art greyed(generateSprite("DonDisabled", fonts));
    EXPECT_LT(greyed.saturation(), don.saturation() * 0.5f);
}

TEST(Sprites, should_draw_an_unknown_name_as_a_rounded_rectangle_of_its_own_colour) {
    FontCache fonts;
    SpriteArt art = generateSprite("NoSuchThing", fonts);
    // art keeps the border for the check below, while a alone frees the surface they both point
    // to.
    Art a(art);
    EXPECT_GT(art.border, 0) << "drawn nine-sliced so it stretches without blurring its corners";
    EXPECT_GT(a.at(0.5f, 0.5f).a, 0.9f);
    EXPECT_LT(a.at(0, 0).a, 0.1f) << "rounded corner";
    EXPECT_GT(a.at(0.5f, 0).a, 0.5f) << "straight edge";
}

TEST_F(SceneFixture, should_draw_sprite_images_tinted_and_unknown_sprites_as_tinted_panels) {
    auto& card = element({300, 960}, {300, 384}).addComponent<engine::Image>();
    card.sprite = "Don";
    auto& unknown = element({800, 960}, {300, 300}).addComponent<engine::Image>();
    unknown.sprite = "NoSuchThing";
    unknown.color = Color::red;
    drawFrame();
    EXPECT_FALSE(near(at({300, 960}), kSky));
    Color u = at({800, 960});
    EXPECT_TRUE(u.r > 0.2f && u.g < 0.05f && u.b < 0.05f) << "tinted red: " << describe(u);
    // The square spans x 650 to 950 and y 810 to 1110, so logical (651, 1109) lies just inside its
    // upper left corner: pixel (325, 405), where the rounding lets the sky through.
    EXPECT_TRUE(near(at({800 - 149, 960 + 149}), kSky, 0.1f)) << "rounded corner";
}

TEST(TextLayout, should_break_lines_at_newlines_and_words_and_cut_words_longer_than_a_line) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    {
        FontCache fonts;
        TextCache texts(r, fonts);
        const TextLayout& one = texts.layout("first\nsecond", 20, false, 0);
        EXPECT_EQ(one.lines, (std::vector<std::string>{"first", "second"}));
        const TextLayout& words = texts.layout("the quick brown fox jumps over the lazy dog", 20, false, 150);
        EXPECT_GT(words.lines.size(), 2u);
        for (int w : words.widths) EXPECT_LE(w, 150);
        std::string joined;
        for (auto& l : words.lines) joined += (joined.empty() ? "" : " ") + l;
        // Single spaces between the lines give the sentence back, so a break takes the place of
        // one space and no word is lost, repeated or cut.
        EXPECT_EQ(joined, "the quick brown fox jumps over the lazy dog");
        const TextLayout& longWord = texts.layout("Wijkwijkwijkwijkwijkwijk", 20, false, 60);
        EXPECT_GT(longWord.lines.size(), 2u);
        for (int w : longWord.widths) EXPECT_LE(w, 60);
        TextTexture t = texts.get("Ünïcode ✓", 20, true);
        EXPECT_NE(t.texture, nullptr);
        EXPECT_GT(t.width, 40);
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(s);
}

// With a time for new art per frame, a frame that has spent it leaves the rest for the frames after:
// what is made stays, a name not made yet waits (the image shows nothing of it meanwhile), and each
// frame makes at least one. Without a limit everything asked for is made at once.
TEST(SpriteBudget, should_spread_new_art_over_frames_only_when_a_frame_has_a_budget) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    {
        FontCache fonts;
        const std::vector<std::string> names = {"Don", "BuffBill", "Colt", "coin", "chest"};
        SpriteCache unlimited(r, fonts);
        unlimited.beginFrame();
        for (const auto& n : names) EXPECT_NE(unlimited.ready(n), nullptr) << n;

        SpriteCache window(r, fonts);
        window.frameBudgetMs = 1e-6;  // spent by the first new art of a frame
        std::set<std::string> made;
        int frames = 0;
        // The limit of 20 ends the loop when frames stop making anything new.
        while (made.size() < names.size() && frames < 20) {
            window.beginFrame();
            ++frames;
            int newThisFrame = 0;
            for (const auto& n : names) {
                const SpriteTexture* t = window.ready(n);
                if (!t) continue;
                EXPECT_NE(t->texture, nullptr) << n;
                // insert reports false for a name made in an earlier frame, which stays ready:
                // frame 2 gets Don again but counts BuffBill alone.
                if (made.insert(n).second) ++newThisFrame;
            }
            EXPECT_EQ(newThisFrame, 1) << "frame " << frames;
            // Don has been ready since frame 1, so what is refused here is its separate sized art,
            // which draws on the same budget as the named art.
            EXPECT_EQ(window.sized("Don", 50, 60, 1), nullptr) << "no sized art once the frame's time is spent";
        }
        EXPECT_EQ(frames, static_cast<int>(names.size()));
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(s);
}
