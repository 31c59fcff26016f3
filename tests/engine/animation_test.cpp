/*
 * Steps an Engine by hand and checks what its animators do with clips and controllers built in
 * code: when events fire, which state is current, how parts are posed and where animation falls
 * within a frame. A Listener on the animator's object counts its own hits and also adds its name
 * to the shared list heard, which shows the order across objects. That list is global and outlives
 * a test, so SetUp clears it. Expected counts follow from frames times frame time, so changing a
 * clip's length, an event's moment or a step count means working them out again.
 */
#include "platform/engine/animation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/navigation.hpp"

using namespace engine;

namespace {

std::vector<std::string> heard;

// Registers "Hit" and records every call with its object's name and the game time.
struct Listener : Component, AnimationEventReceiver {
    int hits = 0;
    void awake() override {
        onAnimationEvent("Hit", [this] {
            ++hits;
            heard.push_back(gameObject().name);
        });
    }
};

// Leaves loop at its default and relies on that being on. A clip meant to play once has to switch
// it off, as unitController does for its shot.
std::shared_ptr<AnimationClip> loopWithHitAt(float at, float length = 1) {
    auto clip = std::make_shared<AnimationClip>();
    clip->name = "shoot";
    clip->length = length;
    clip->event(at, "Hit");
    return clip;
}

// Idle <-> Walk on the bool "Walking"; any state -> Shoot on the trigger "Shoot"; Shoot (once) back
// to Idle when it ends. Shoot's speed is multiplied by the float "Multiplier".
std::shared_ptr<AnimatorController> unitController() {
    auto idle = std::make_shared<AnimationClip>();
    idle->name = "idle";
    idle->key("arm", AnimatedProperty::Rotation, 0, {0, 0, 0});
    auto walk = std::make_shared<AnimationClip>();
    walk->name = "walk";
    // Both keys hold the same angle, so the walk pose is a steady 90 degrees and the arm's angle
    // during a blend shows the blend weight alone.
    walk->key("arm", AnimatedProperty::Rotation, 0, {90, 0, 0})
        .key("arm", AnimatedProperty::Rotation, 1, {90, 0, 0});
    auto shoot = std::make_shared<AnimationClip>();
    shoot->name = "shoot";
    shoot->loop = false;
    shoot->length = 0.5f;
    shoot->event(0.25f, "Hit");
    auto c = std::make_shared<AnimatorController>();
    c->addParameter("Walking", AnimatorParameterType::Bool)
        .addParameter("Shoot", AnimatorParameterType::Trigger)
        .addParameter("Multiplier", AnimatorParameterType::Float, 1);
    c->addState("Idle", idle);
    c->addState("Walk", walk);
    // The state's own speed of 1 is multiplied by the parameter: at 2 the 0.5 s clip lasts 0.25 s.
    c->addState("Shoot", shoot, 1, "Multiplier");
    c->addTransition("Idle", "Walk", 0.2f).when("Walking");
    c->addTransition("Walk", "Idle").when("Walking", ConditionMode::IfNot);
    c->addTransition("", "Shoot").when("Shoot");
    auto& back = c->addTransition("Shoot", "Idle");
    // This transition has no condition, so the exit time alone triggers it. It is counted in clip
    // lengths: 1 means after one full play, 0.5 s at normal speed.
    back.hasExitTime = true;
    back.exitTime = 1;
    return c;
}

struct AnimationTest : ::testing::Test {
    Engine engine;
    void SetUp() override { heard.clear(); }
    void frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) engine.step(dt);
    }
    // An animator playing one looping state with the given clip, speed multiplied by "Multiplier".
    Animator& looping(std::shared_ptr<AnimationClip> clip, const char* name = "unit") {
        // Each call builds its own controller and object, so a multiplier set on one animator
        // leaves the others at 1.
        auto c = std::make_shared<AnimatorController>();
        c->addParameter("Multiplier", AnimatorParameterType::Float, 1);
        c->addState("Loop", std::move(clip), 1, "Multiplier");
        auto& o = createObject(name);
        o.addComponent<Listener>();
        auto& a = o.addComponent<Animator>();
        a.controller = c;
        return a;
    }
    // Dereferences the lookup directly, so the animator's object must carry a Listener, as those
    // made by looping do.
    Listener& listener(Animator& a) { return *a.gameObject().getComponent<Listener>(); }
};

}  // namespace

TEST_F(AnimationTest, should_fire_an_event_once_per_loop_whatever_the_frame_time) {
    // The first, second and fourth cases all cover 10 s of a 1 s loop, hence 10 hits. The single
    // 2.2 s frame passes 0.5 and 1.5, hence 2. In the 0.5 s case the event falls right on a
    // frame's edge, where it could be missed or counted twice.
    struct Case {
        float dt;
        int frames;
        int hits;
    } cases[] = {{1.0f / 60, 600, 10}, {1.0f / 5, 50, 10}, {2.2f, 1, 2}, {0.5f, 20, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dt);
        Animator& a = looping(loopWithHitAt(0.5f));
        frames(c.frames, c.dt);
        EXPECT_EQ(listener(a).hits, c.hits);
        destroy(&a.gameObject());
    }
}

TEST_F(AnimationTest, should_double_the_event_rate_with_a_multiplier_of_two_and_halve_it_at_half_time_scale) {
    Animator& fast = looping(loopWithHitAt(0.5f), "fast");
    Animator& plain = looping(loopWithHitAt(0.5f), "plain");
    fast.setFloat("Multiplier", 2);
    frames(600);
    // 600 frames are 10 s: twenty loops at double speed against ten at normal speed.
    EXPECT_EQ(listener(fast).hits, 20);
    EXPECT_EQ(listener(plain).hits, 10);

    Time::timeScale = 0.5f;
    float before = plain.normalizedTime();
    frames(600);
    // At half time scale the same 600 frames are 5 s of game time, adding 5 hits to the plain one
    // and 10 to the fast one.
    EXPECT_EQ(listener(plain).hits, 15);
    EXPECT_EQ(listener(fast).hits, 30);
    // The normalized time keeps counting whole loops instead of wrapping at 1, so five loops add
    // 5.
    EXPECT_NEAR(plain.normalizedTime() - before, 5, 1e-3);
}

TEST_F(AnimationTest, should_call_the_events_of_a_frame_in_the_order_their_moments_were_passed) {
    // The later event belongs to the object created first. Calling events object by object would
    // give late, early; only sorting by moment within the 0.5 s frame gives early, late.
    looping(loopWithHitAt(0.3f), "late");
    looping(loopWithHitAt(0.2f), "early");
    frames(1, 0.5f);
    EXPECT_EQ(heard, (std::vector<std::string>{"early", "late"}));
}

TEST_F(AnimationTest, should_freeze_and_stay_silent_while_switched_off) {
    Animator& a = looping(loopWithHitAt(0.5f));
    // 15 frames bring the clip to 0.25 s, short of the event at 0.5. The 2 s spent switched off
    // would have passed it twice.
    frames(15);
    a.setEnabled(false);
    float t = a.normalizedTime();
    frames(120);
    EXPECT_EQ(listener(a).hits, 0);
    EXPECT_EQ(a.normalizedTime(), t);
    a.setEnabled(true);
    // Playing resumes from 0.25 s and reaches 0.75 s, so the event is passed exactly once.
    frames(30);
    EXPECT_EQ(listener(a).hits, 1);
}

TEST_F(AnimationTest, should_follow_its_parameters_through_the_transitions) {
    auto& o = createObject("unit");
    createObject("arm", &o);
    auto& l = o.addComponent<Listener>();
    auto& a = o.addComponent<Animator>();
    a.controller = unitController();
    // No start state is named anywhere. The animator enters Idle, the state added first.
    frames(1);
    EXPECT_EQ(a.currentState(), "Idle");

    a.setBool("Walking", true);
    frames(6);  // 0.1 s of a 0.2 s blend: the arm halfway to 90 degrees
    EXPECT_TRUE(a.isInTransition());
    EXPECT_NEAR(o.find("arm")->transform().localEulerAngles().x, 45, 1);
    frames(12);
    EXPECT_TRUE(a.isInState("Walk"));
    EXPECT_NEAR(o.find("arm")->transform().localEulerAngles().x, 90, 0.01f);

    a.setTrigger("Shoot");
    frames(1);
    EXPECT_TRUE(a.isInState("Shoot"));
    EXPECT_FALSE(a.getBool("Shoot")) << "the transition consumed the trigger";
    frames(30);  // the half-second clip ends: back to Idle, having hit once
    // Walking is still true, so Idle hands over to Walk at once and the state's exact name here
    // depends on that blend. The test therefore asks only that Shoot is over.
    EXPECT_NE(a.currentState(), "Shoot");
    EXPECT_EQ(l.hits, 1);

    a.setBool("Walking", false);
    frames(15);  // a blend runs to its end before the next transition
    EXPECT_TRUE(a.isInState("Idle"));
    EXPECT_NEAR(o.find("arm")->transform().localEulerAngles().x, 0, 0.01f);
}

TEST_F(AnimationTest, should_leave_a_once_clip_at_its_end_within_a_long_frame_and_play_on_in_the_next_state) {
    auto& o = createObject("unit");
    auto& l = o.addComponent<Listener>();
    auto& a = o.addComponent<Animator>();
    a.controller = unitController();
    frames(1);
    a.setFloat("Multiplier", 2);  // a 0.25 s shot
    for (int shots = 1; shots <= 3; ++shots) {
        a.setTrigger("Shoot");
        // At double speed the hit comes 0.125 s into the frame and the clip ends at 0.25 s; the
        // remaining 0.75 s is played in Idle. The trigger is consumed by each shot, so the loop
        // sets it anew.
        frames(1, 1.0f);  // one long frame: shoots, hits, ends, and is back in Idle
        EXPECT_EQ(l.hits, shots);
        EXPECT_TRUE(a.isInState("Idle"));
    }
}

TEST_F(AnimationTest, should_log_an_unknown_parameter_once_and_ignore_it) {
    // Must exist before the first use of the unknown name, or the one line logged would escape it.
    log::Capture capture;
    Animator& a = looping(loopWithHitAt(0.5f));
    a.setBool("Nope", true);
    a.setBool("Nope", true);
    EXPECT_FALSE(a.getBool("Nope"));
    int said = 0;
    for (const auto& line : capture.lines()) said += line.find("no parameter \"Nope\"") != std::string::npos;
    EXPECT_EQ(said, 1);
}

TEST_F(AnimationTest, should_move_agents_and_call_events_after_routines_and_before_late_steps) {
    // The motion step of engine.hpp: a walker's position as the late step sees it is already this
    // frame's, and an event at the clip's start comes between the routine and the late step.
    std::vector<std::string> order;
    auto clip = std::make_shared<AnimationClip>();
    clip->event(0, "Mark");
    auto c = std::make_shared<AnimatorController>();
    c->addState("Loop", clip);
    createObject("ground").addComponent<NavMeshSurface>();
    struct Probe : Component, AnimationEventReceiver {
        std::vector<std::string>* order;
        NavMeshAgent* agent;
        Vector3 atUpdate;
        void awake() override {
            // Reads order only when the event is called, so it does no harm that the pointer is
            // set after the component was added.
            onAnimationEvent("Mark", [this] { order->push_back("event"); });
        }
        void start() override {
            // The target must be far enough away that the agent is still walking when the clip
            // comes round, or the last check would see "late, not moved".
            agent->setDestination({5, 0, 0});
            startRoutine(run());
        }
        Routine run() {
            co_await nextFrame();
            order->push_back("routine");
        }
        void update() override {
            order->push_back("update");
            atUpdate = agent->transform().position();
        }
        void lateUpdate() override {
            order->push_back(agent->transform().position() == atUpdate ? "late, not moved" : "late, moved");
        }
    };
    auto& o = createObject("unit");
    auto& agent = o.addComponent<NavMeshAgent>();
    // High enough for the walker to gain speed at once, so that its position differs within a
    // single frame.
    agent.acceleration = 1000;
    auto& probe = o.addComponent<Probe>();
    probe.order = &order;
    probe.agent = &agent;
    o.addComponent<Animator>().controller = c;
    // Uses up the first frame, in which start runs and the routine goes as far as its nextFrame.
    // The next frame then shows the routine resuming without an event beside it.
    frames(1);
    order.clear();
    frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"update", "routine", "late, moved"}));
    order.clear();
    frames(59);  // the loop comes round: its event at 0 fires again
    auto first = std::find(order.begin(), order.end(), "event");
    // Stops the test here if no event came, because the lines below step to both neighbours of
    // this iterator.
    ASSERT_NE(first, order.end());
    // The routine has long finished by now, so update is the event's direct neighbour.
    EXPECT_EQ(*(first - 1), "update");
    EXPECT_EQ(*(first + 1), "late, moved");
}

TEST_F(AnimationTest, should_lose_no_hit_in_a_long_frame_full_of_quick_exits) {
    // Two 0.01 s once clips that hand over to each other at their ends: a 3 s frame holds 300 of them
    // and every other one hits.
    auto a = std::make_shared<AnimationClip>(), b = std::make_shared<AnimationClip>();
    a->length = b->length = 0.01f;
    a->loop = b->loop = false;
    // An event at time 0 must fire on every entry into the state, not just on the first.
    a->event(0, "Hit");
    auto c = std::make_shared<AnimatorController>();
    c->addState("A", a);
    c->addState("B", b);
    for (auto [from, to] : {std::pair{"A", "B"}, std::pair{"B", "A"}}) {
        auto& t = c->addTransition(from, to);
        t.hasExitTime = true;
    }
    auto& o = createObject("unit");
    auto& l = o.addComponent<Listener>();
    o.addComponent<Animator>().controller = c;
    frames(1, 3.0f);
    // 3 s divided by 0.02 s per round of A and B gives 150 hits. The margin of one allows for
    // rounding in the summed times.
    EXPECT_NEAR(l.hits, 150, 1);
}

TEST_F(AnimationTest, should_pose_parts_between_keys_given_in_any_order_and_hold_them_outside) {
    auto clip = std::make_shared<AnimationClip>();
    clip->length = 2;
    clip->loop = false;
    // The later key is given first, so sampling is right only if the curve puts its keys in order.
    // Position is the first property keyed, which makes it curves[0] below.
    clip->key("leg", AnimatedProperty::Position, 2, {0, 0, 4})
        .key("leg", AnimatedProperty::Position, 1, {0, 0, 2})
        .key("leg", AnimatedProperty::Scale, 0, {1, 1, 1})
        .key("leg", AnimatedProperty::Scale, 2, {3, 1, 1});
    const AnimationCurve& pos = clip->curves[0];
    // Before the first key at 1 s its value 2 is held, and after the last at 2 s its value 4. At
    // 1.5 s the result is halfway, 3.
    struct Case {
        float t;
        float z;
    } cases[] = {{0, 2}, {1, 2}, {1.5f, 3}, {2, 4}, {5, 4}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(pos.sample(c.t).z, c.z) << c.t;

    auto ctl = std::make_shared<AnimatorController>();
    // A state without a clip poses nothing, so entering it lets the leg return to its own
    // position.
    ctl->addState("Rest", nullptr);
    ctl->addState("Kick", clip);
    auto& o = createObject("unit");
    auto& leg = createObject("leg", &o);
    auto& a = o.addComponent<Animator>();
    a.controller = ctl;
    frames(1);
    a.play("Kick", 0.75f);  // 1.5 s in
    // No frame is stepped after play, so the pose must be applied within the call. The scale is 1
    // + 2 * 0.75 = 2.5.
    EXPECT_FLOAT_EQ(leg.transform().localPosition.z, 3);
    EXPECT_FLOAT_EQ(leg.transform().localScale.x, 2.5f);
    a.crossFade("Rest", 1);  // blends back to the pose the part had before the clip took it
    frames(30);
    EXPECT_NEAR(leg.transform().localPosition.z, 2, 0.05f);  // halfway from 4 (the clip ran on) to 0
    // With the 30 before, this makes 61 frames, just beyond the one-second blend.
    frames(31);
    EXPECT_TRUE(a.isInState("Rest"));
    EXPECT_NEAR(leg.transform().localPosition.z, 0, 1e-4f);
}

TEST_F(AnimationTest, should_hand_an_events_parameters_to_every_operation_of_its_name) {
    auto clip = std::make_shared<AnimationClip>();
    AnimationEvent e;
    e.time = 0.1f;
    e.function = "Say";
    e.stringParameter = "hey";
    e.intParameter = 3;
    clip->events.push_back(e);
    struct Talker : Component, AnimationEventReceiver {
        std::vector<std::string> said;
        void awake() override {
            // Both handlers share one name and must run in the order they were registered, since
            // the expected list is hey, then 3.
            onAnimationEvent("Say", [this](const AnimationEvent& ev) { said.push_back(ev.stringParameter); });
            onAnimationEvent(
                "Say", [this](const AnimationEvent& ev) { said.push_back(std::to_string(ev.intParameter)); });
        }
    };
    auto ctl = std::make_shared<AnimatorController>();
    ctl->addState("Talk", clip);
    auto& o = createObject("unit");
    auto& t = o.addComponent<Talker>();
    o.addComponent<Animator>().controller = ctl;
    frames(10);
    EXPECT_EQ(t.said, (std::vector<std::string>{"hey", "3"}));
}
