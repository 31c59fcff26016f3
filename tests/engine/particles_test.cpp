/*
 * Runs particle systems for a set number of frames and checks how many particles live and where
 * they are. A system is set up through its fields and started with play(), which gives the burst
 * at once; the frames then emit at the rate, move the particles and let them die. Emitting and
 * playing are separate states: a system goes on playing until its last particle is gone.
 */
#include "platform/engine/particles.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/engine.hpp"

using namespace engine;

namespace {

struct ParticlesTest : ::testing::Test {
    Engine engine;
    void frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) engine.step(dt);
    }
    ParticleSystem& system(const char* name = "dust") {
        auto& ps = createObject(name).addComponent<ParticleSystem>();
        // Long enough that particles outlive the frames of a test that counts emission; tests
        // about dying set a shorter one.
        ps.lifetime = 10;
        return ps;
    }
};

}  // namespace

TEST_F(ParticlesTest, should_emit_its_burst_then_its_rate_for_its_duration) {
    ParticleSystem& ps = system();
    ps.burst = 5;
    ps.rate = 100;
    ps.duration = 0.5f;
    ps.play();
    EXPECT_EQ(ps.particles().size(), 5u);
    ps.play();  // already emitting: nothing more
    EXPECT_EQ(ps.particles().size(), 5u);
    frames(60);
    // The burst gives 5 and half a second at 100 per second gives 50. One either way allows for
    // where the frames fall at the end of the duration.
    EXPECT_NEAR(static_cast<int>(ps.particles().size()), 55, 1);
    EXPECT_FALSE(ps.isEmitting());
    EXPECT_TRUE(ps.isPlaying()) << "particles still alive";
    ps.stop(true);
    EXPECT_FALSE(ps.isPlaying());
}

TEST_F(ParticlesTest, should_loop_until_stopped_and_let_its_particles_play_out) {
    ParticleSystem& ps = system();
    ps.burst = 3;
    ps.duration = 0.25f;
    ps.loop = true;
    ps.lifetime = 0.3f;
    ps.lifetimeSpread = 0;
    ps.play();
    frames(60);  // bursts at 0, 0.25, 0.5, 0.75 and 1.0 s; the first two are gone
    EXPECT_EQ(ps.particles().size(), 6u);
    ps.stop();
    frames(30);
    EXPECT_FALSE(ps.isPlaying());
}

TEST_F(ParticlesTest, should_throw_particles_within_its_cone_and_fade_them_over_their_life) {
    ParticleSystem& ps = system();
    ps.burst = 50;
    ps.speed = 2;
    ps.speedSpread = 0;
    ps.spreadAngle = 20;
    ps.lifetime = 1;
    ps.lifetimeSpread = 0;
    ps.startColor = Color::white;
    ps.endColor = {1, 1, 1, 0};
    ps.play();
    frames(30);
    for (const auto& p : ps.particles()) {
        // With both spreads at 0, each particle has flown half a second at speed 2, so it is 1
        // from the origin. It is also halfway through its life, so its alpha is halfway from 1 to
        // 0.
        EXPECT_NEAR(p.position.magnitude(), 1, 1e-3f);
        EXPECT_LE(Vector3::angle(Vector3::up, p.position), 20.01f);
        EXPECT_NEAR(ps.colorOf(p).a, 0.5f, 0.01f);
    }
}

TEST(ParticlesRunTest, should_repeat_exactly_and_hold_still_on_a_hidden_object) {
    auto run = [](bool hideHalfway) {
        Engine e;
        auto& ps = createObject("spark").addComponent<ParticleSystem>();
        ps.burst = 20;
        ps.gravity = {0, -9.8f, 0};
        ps.play();
        for (int i = 0; i < 20; ++i) e.step(1.0f / 60);
        // The hidden system should stay at its state after 20 frames while the other goes on to
        // 40, so the two results differ.
        if (hideHalfway) ps.gameObject().setActive(false);
        for (int i = 0; i < 20; ++i) e.step(1.0f / 60);
        std::vector<Vector3> out;
        for (const auto& p : ps.particles()) out.push_back(p.position);
        return out;
    };
    EXPECT_EQ(run(false), run(false));
    EXPECT_NE(run(false), run(true));
}
