/*
 * Walks agents over a flat navigation surface and checks how they plan, steer, stop and recover.
 * Each test builds a Field, places agents through their transforms, gives them destinations and
 * steps the engine, then reads back positions and remaining distances. A planned distance can be
 * read straight after setDestination, while movement needs frames. Frame times are passed in, so a
 * number of frames is a fixed stretch of game time: 60 at the default dt make one second.
 */
#include "platform/engine/navigation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"

using namespace engine;

namespace {

// A 20 x 20 field; optionally a wall 8 wide across the middle, between z = -5 and z = +5.
struct Field {
    // Members are built before the constructor body runs, so the objects created there already
    // have an engine.
    Engine engine;
    NavMeshSurface* surface = nullptr;

    explicit Field(bool wall = true) {
        surface = &createObject("ground").addComponent<NavMeshSurface>();
        if (wall) {
            auto& w = createObject("wall");
            w.transform().localPosition = {0, 1, 0};
            // Centred at y = 1 with height 2, the wall stands on the ground and covers x from -4
            // to 4 and z from -0.5 to 0.5. insideWall uses the same bounds, so change both
            // together.
            w.addComponent<NavMeshObstacle>().size = {8, 2, 1};
        }
    }
    NavMeshAgent& agent(Vector3 at, const char* name = "walker") {
        auto& o = createObject(name);
        o.transform().localPosition = at;
        return o.addComponent<NavMeshAgent>();
    }
    void frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) engine.step(dt);
    }
};

// Tests the bare footprint of the wall without the agent's radius. A point exactly on a face
// counts as outside.
bool insideWall(Vector3 p) {
    return std::fabs(p.x) < 4 && std::fabs(p.z) < 0.5f;
}

}  // namespace

TEST(NavigationTest, should_walk_round_the_wall_and_stop_at_the_stopping_distance) {
    // The long frame is the harder case: at speed 3.5 an agent covers 0.7 in one step of 0.2 s,
    // enough to cut a corner or overshoot the stopping distance if movement were not limited along
    // the path.
    for (float dt : {1.0f / 60, 1.0f / 5}) {
        SCOPED_TRACE(dt);
        Field f;
        NavMeshAgent& a = f.agent({0, 0, -5});
        a.stoppingDistance = 2;
        f.frames(1, dt);
        ASSERT_TRUE(a.setDestination({0, 0, 5}));
        // Valid at once: the path round the wall, not the straight 10.
        float planned = a.remainingDistance();
        EXPECT_NEAR(planned, f.surface->pathLength({0, 0, -5}, {0, 0, 5}), 0.01f);
        // The shortest way round the bare wall goes by two of its corners: about 6.02 to (4,
        // -0.5), 1 along the end and 6.02 on to the goal, 13.04 in all. Keeping clear of the wall
        // makes it a little longer.
        EXPECT_GT(planned, 13.0f);
        EXPECT_LT(planned, 16.0f);

        int frames = 0;
        float last = planned;
        // The frame limit ends the loop for an agent that gets stuck; the distance check after it
        // then fails instead of the test hanging.
        while (a.remainingDistance() > a.stoppingDistance && frames < 2000) {
            f.frames(1, dt);
            ++frames;
            EXPECT_FALSE(insideWall(a.transform().position()))
                << "walked through the wall at frame " << frames;
            EXPECT_LE(a.remainingDistance(), last + 1e-3f) << "went back at frame " << frames;
            last = a.remainingDistance();
        }
        EXPECT_LE(a.remainingDistance(), 2.0f);
        // The lower bound catches overshoot: the agent may end at most 0.05 inside its stopping
        // distance, even with the long frames.
        EXPECT_GE(a.remainingDistance(), 1.95f);
        Vector3 rest = a.transform().position();
        EXPECT_GT(rest.z, 0.5f) << "came round the wall";
        f.frames(30, dt);
        EXPECT_EQ(a.transform().position(), rest) << "stays where it stopped";
    }
}

TEST(NavigationTest, should_report_no_remaining_distance_without_a_destination_and_refuse_when_off) {
    Field f;
    NavMeshAgent& a = f.agent({0, 0, -5});
    EXPECT_EQ(a.remainingDistance(), 0);
    // Start and goal both lie at z = -5, clear of the wall, so the path is the straight 3. No
    // frame has run yet: planning does not wait for one.
    EXPECT_TRUE(a.setDestination({3, 0, -5}));
    EXPECT_NEAR(a.remainingDistance(), 3, 0.01f);
    a.resetPath();
    EXPECT_EQ(a.remainingDistance(), 0);
    a.setEnabled(false);
    EXPECT_FALSE(a.setDestination({3, 0, -5}));
    EXPECT_EQ(a.remainingDistance(), 0);
}

TEST(NavigationTest, should_leave_the_object_alone_while_off_and_snap_it_to_the_surface_when_on_again) {
    Field f;
    NavMeshAgent& a = f.agent({-6, 0, -5});
    f.frames(1);
    a.setDestination({6, 0, -5});
    f.frames(20);
    a.setEnabled(false);
    // The height of 0.5 tells the two halves of the test apart: while off, the agent must keep it;
    // once on again, y must drop to the ground while x and z stay.
    Vector3 held{-2, 0.5f, -5};
    a.transform().localPosition = held;  // carried by the player, raised off the ground
    f.frames(30);
    EXPECT_EQ(a.transform().position(), held);
    EXPECT_FALSE(a.hasPath());

    a.setEnabled(true);
    f.frames(1);
    Vector3 p = a.transform().position();
    EXPECT_NEAR(p.y, 0, 0.06f);
    EXPECT_NEAR(p.x, -2, 0.01f);
    EXPECT_NEAR(p.z, -5, 0.01f);
    // Switching off dropped the destination at x = 6, so an agent that had kept it would walk away
    // during these frames.
    f.frames(30);
    EXPECT_EQ(a.transform().position(), p) << "no destination after coming back on";
}

TEST(NavigationTest, should_follow_its_object_when_code_moves_it) {
    Field f;
    NavMeshAgent& a = f.agent({-6, 0, -5});
    f.frames(1);
    // No frame runs between the move and setDestination, so the plan has to start from the
    // transform as it is now. From the old place at (-6, 0, -5) the distance would be over 17
    // instead of 2.
    a.transform().localPosition = {6, 0, 6};
    ASSERT_TRUE(a.setDestination({6, 0, 8}));
    EXPECT_NEAR(a.remainingDistance(), 2, 0.01f);
}

TEST(NavigationTest, should_keep_two_agents_walking_at_each_other_apart) {
    Field f(false);
    NavMeshAgent& a = f.agent({-5, 0, 0}, "a");
    NavMeshAgent& b = f.agent({5, 0, 0}, "b");
    f.frames(1);
    a.setDestination({5, 0, 0});
    b.setDestination({-5, 0, 0});
    // Larger than any distance that can occur here, as the agents start 10 apart, so the first
    // frame replaces it.
    float closest = 100;
    for (int i = 0; i < 600; ++i) {
        f.frames(1);
        closest = std::min(closest, Vector3::distance(a.transform().position(), b.transform().position()));
    }
    // Allows a tenth of overlap between the two radii. The checks on x that follow make sure the
    // agents kept apart by passing each other and not by stopping face to face.
    EXPECT_GE(closest, (a.radius + b.radius) * 0.9f);
    EXPECT_GT(a.transform().position().x, 4) << "a got past b";
    EXPECT_LT(b.transform().position().x, -4) << "b got past a";
}

TEST(NavigationTest, should_stay_put_and_say_so_once_without_a_surface) {
    Field f;
    // Has to exist before the frames run, or a message from the first of them would be missed. The
    // field reaches 10 from its centre, so (100, 0, 100) is far off it.
    log::Capture capture;
    NavMeshAgent& a = f.agent({100, 0, 100}, "stray");
    f.frames(10);
    EXPECT_FALSE(a.setDestination({0, 0, 0}));
    f.frames(10);
    EXPECT_EQ(a.transform().position(), (Vector3{100, 0, 100}));
    int said = 0;
    for (const auto& line : capture.lines())
        said += line.find("\"stray\": no navigation surface") != std::string::npos;
    // Twenty frames and a refused setDestination in between must still give one message, not one
    // per frame or per call.
    EXPECT_EQ(said, 1);
}

TEST(NavigationTest, should_walk_half_as_far_per_frame_at_half_time_scale) {
    auto walked = [](float scale) {
        Field f(false);
        NavMeshAgent& a = f.agent({-8, 0, 0});
        // Brings the agent to full speed almost at once, and the ten frames before x0 is read keep
        // the start out of the measurement. The goal is 16 away, so the agent does not reach it
        // while being measured.
        a.acceleration = 1000;
        f.frames(1);
        a.setDestination({8, 0, 0});
        // The time scale is shared by the whole engine and not part of the Field, so each run sets
        // its own.
        Time::timeScale = scale;
        f.frames(10);
        float x0 = a.transform().position().x;
        f.frames(60);
        return a.transform().position().x - x0;
    };
    float full = walked(1), half = walked(0.5f);
    EXPECT_NEAR(full, 3.5f, 0.01f);  // one second at speed 3.5
    EXPECT_NEAR(half / full, 0.5f, 0.01f);
}

TEST(NavigationTest, should_repeat_exactly_for_the_same_frame_times) {
    auto run = [] {
        Field f;
        std::vector<NavMeshAgent*> agents;
        // Starts run from x = -5 to 5 and goals from 5 to -5, so the agents cross over while
        // rounding the wall. That makes them avoid each other, where a dependence on chance or on
        // earlier runs would show.
        for (int i = 0; i < 6; ++i) agents.push_back(&f.agent({-5.0f + 2 * i, 0, -6}));
        f.frames(1);
        for (int i = 0; i < 6; ++i) agents[i]->setDestination({5.0f - 2 * i, 0, 6});
        f.frames(200);
        std::vector<Vector3> out;
        for (auto* a : agents) out.push_back(a->transform().position());
        return out;
    };
    // Compares the positions for exact equality; there is no tolerance to hide a small drift.
    EXPECT_EQ(run(), run());
}

TEST(NavigationTest, should_walk_at_full_speed_up_to_a_standing_agent_when_chasing_it_every_frame) {
    // As a unit does: the destination is the other unit's position, set again every frame, and the
    // walker comes to its stopping distance, however close that is to touching.
    Field f(false);
    NavMeshAgent& target = f.agent({4, 0, 0}, "target");
    NavMeshAgent& walker = f.agent({-6, 0, 0}, "walker");
    for (NavMeshAgent* a : {&target, &walker}) a->radius = 0.3f;
    walker.speed = 1.2f;
    walker.acceleration = 1000;
    // The radii add up to 0.6, so the walker has to stop with just 0.3 between the two. Avoidance
    // must not slow it down or turn it aside before that.
    walker.stoppingDistance = 0.9f;
    f.frames(1);
    int frames = 0;
    while (frames < 1200) {
        walker.setDestination(target.transform().position());
        if (walker.remainingDistance() <= walker.stoppingDistance) break;
        f.frames(1);
        ++frames;
        if (frames == 120) {
            // Two seconds at 1.2 cover 2.4, which puts the walker at x = -3.6. Setting the
            // destination again each frame must not cost it its speed.
            EXPECT_NEAR(walker.transform().position().x, -6 + 2 * 1.2f, 0.05f);
        }
    }
    EXPECT_LE(walker.remainingDistance(), 0.9f);
    // The walker has 9.1 to go at 1.2 per second, which is 455 frames; ten either way are allowed.
    EXPECT_NEAR(frames, (10 - 0.9f) / 1.2f * 60, 10);
}

TEST(NavigationTest, should_hold_a_stopped_agent_on_its_path_and_walk_on_when_let_go) {
    Field f(false);
    NavMeshAgent& a = f.agent({-6, 0, 0});
    f.frames(1);
    a.setDestination({6, 0, 0});
    f.frames(30);
    a.isStopped = true;
    Vector3 held = a.transform().position();
    float left = a.remainingDistance();
    f.frames(30);
    EXPECT_EQ(a.transform().position(), held);
    // isStopped keeps the path, unlike switching the agent off, which brings the remaining
    // distance to 0.
    EXPECT_FLOAT_EQ(a.remainingDistance(), left);
    a.isStopped = false;
    f.frames(30);
    // Half a second at full speed would cover 1.75; asking for just over 1 leaves room for
    // speeding up again.
    EXPECT_LT(a.remainingDistance(), left - 1);
}

TEST(NavigationTest, should_plan_round_an_obstacle_added_later_once_the_surface_is_built_again) {
    Field f(false);
    NavMeshAgent& a = f.agent({0, 0, -5});
    f.frames(1);
    a.setDestination({0, 0, 5});
    EXPECT_NEAR(a.remainingDistance(), 10, 0.01f);
    auto& w = createObject("new wall");
    w.transform().localPosition = {0, 1, 0};
    w.addComponent<NavMeshObstacle>().size = {8, 2, 1};
    // The obstacle takes effect through this build. The new distance is read without a frame in
    // between, so the rebuild has to renew the agent's path as well.
    ASSERT_TRUE(f.surface->build());
    EXPECT_TRUE(a.hasPath()) << "the destination is kept over a rebuild";
    EXPECT_GT(a.remainingDistance(), 13);
}

TEST(NavigationTest, should_walk_to_the_nearest_reachable_point_of_a_destination_walled_off) {
    Field f(false);
    // A closed pen round (5, 0, 5): its inside is cut off from the rest of the field.
    for (auto [at, size] :
         {std::pair{Vector3{5, 1, 3}, Vector3{5, 2, 0.4f}}, std::pair{Vector3{5, 1, 7}, Vector3{5, 2, 0.4f}},
          std::pair{Vector3{3, 1, 5}, Vector3{0.4f, 2, 5}},
          std::pair{Vector3{7, 1, 5}, Vector3{0.4f, 2, 5}}}) {
        // The walls are 5 long but stand 4 apart, so they overlap at the corners and leave no gap:
        // each reaches from 2.5 to 7.5, past its neighbours at 3 and 7.
        auto& w = createObject("pen");
        w.transform().localPosition = at;
        w.addComponent<NavMeshObstacle>().size = size;
    }
    NavMeshAgent& a = f.agent({-5, 0, -5});
    f.frames(1);
    ASSERT_TRUE(a.setDestination({5, 0, 5}));
    // destination() gives the point the path really ends at, not the one asked for, so it can be
    // compared with where the agent comes to rest.
    Vector3 end = a.destination();
    EXPECT_GT(Vector3::distance(end, {5, 0, 5}), 1.5f) << "the end of the path lies outside the pen";
    for (int i = 0; i < 600; ++i) f.frames(1);
    EXPECT_LE(a.remainingDistance(), a.stoppingDistance);
    EXPECT_NEAR(Vector3::distance(a.transform().position(), end), 0, 0.05f);
}

TEST(NavigationTest, should_take_more_agents_than_its_crowd_first_holds_and_keep_them_walking) {
    // The crowd is made for 64; the 65th makes it again, larger, with everyone's place and path kept.
    Field f(false);
    // The grid reaches z = 6 and its walkers go 8 further, to 14, which is past the edge of the
    // usual field at 10.
    f.surface->size = {40, 40};
    std::vector<NavMeshAgent*> agents;
    // Lays out eight columns and eight rows, 2 apart: i = 10 is column 2 of row 1, at (-4, 0, -6).
    for (int i = 0; i < 64; ++i) agents.push_back(&f.agent({-8.0f + (i % 8) * 2, 0, -8.0f + (i / 8) * 2}));
    f.frames(1);
    for (auto* a : agents) a->setDestination(a->transform().position() + Vector3{0, 0, 8});
    f.frames(30);
    std::vector<float> before;
    for (auto* a : agents) before.push_back(a->remainingDistance());
    NavMeshAgent& wide = f.agent({8, 0, 8}, "wide");
    wide.radius = 1.5f;  // wider than the crowd was made for, too
    f.frames(30);
    EXPECT_TRUE(wide.isOnNavMesh());
    for (std::size_t i = 0; i < agents.size(); ++i) {
        // Checked first because an agent that lost its path reports a distance of 0, which would
        // pass the next check.
        ASSERT_TRUE(agents[i]->hasPath()) << i;
        EXPECT_LT(agents[i]->remainingDistance(), before[i] - 0.5f) << i;
    }
}

TEST(NavigationTest, should_hold_its_agents_still_when_the_surface_goes_and_take_them_on_a_new_one) {
    Field f(false);
    NavMeshAgent& a = f.agent({-6, 0, 0});
    f.frames(1);
    a.setDestination({6, 0, 0});
    f.frames(20);
    // The surface belongs to this object, so f.surface must not be used after this line.
    destroy(&f.surface->gameObject());  // as when its scene is unloaded
    Vector3 held = a.transform().position();
    f.frames(20);
    EXPECT_EQ(a.transform().position(), held);
    EXPECT_FALSE(a.isOnNavMesh());
    EXPECT_EQ(a.remainingDistance(), 0);

    createObject("new ground").addComponent<NavMeshSurface>();
    f.frames(1);
    EXPECT_TRUE(a.isOnNavMesh());
    // A new destination is given here, as the remaining distance fell to 0 with the old surface.
    ASSERT_TRUE(a.setDestination({6, 0, 0}));
    f.frames(20);
    EXPECT_GT(a.transform().position().x, held.x + 0.3f);
}

TEST(NavigationTest, should_leave_a_standing_agent_in_place_when_walkers_crowd_onto_it) {
    // Eight walkers all make for the standing agent itself, with no stopping distance, from all sides:
    // they steer round it and each other, and the standing one is not shoved.
    Field f(false);
    NavMeshAgent& post = f.agent({0, 0, 0}, "post");  // no destination: standing
    std::vector<NavMeshAgent*> walkers;
    for (int i = 0; i < 8; ++i) {
        // 0.785 is about an eighth of a full turn in radians, so the walkers stand evenly on a
        // circle of radius 6: i = 2 is close to (0, 0, 6).
        float a = i * 0.785f;
        walkers.push_back(&f.agent({6 * std::cos(a), 0, 6 * std::sin(a)}, "walker"));
    }
    f.frames(1);
    Vector3 at = post.transform().position();
    for (int i = 0; i < 300; ++i) {
        for (auto* w : walkers) w->setDestination(post.transform().position());
        f.frames(1);
        // Exact equality in each frame, so even a small push that is later undone fails, and the
        // message names the first frame it happened in.
        ASSERT_EQ(post.transform().position(), at) << "frame " << i;
    }
    for (auto* w : walkers)
        EXPECT_GE(Vector3::distance(w->transform().position(), at), (post.radius + w->radius) * 0.95f);
}
