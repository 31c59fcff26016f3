/*
 * Drives the engine frame by frame and compares the notices, calls and object states that result
 * with exact expectations. Probe components write what happens to them into a shared list or into
 * locals of the test, and the fixture's step helper advances time by a fixed amount, so orders and
 * delays can be counted in frames. Pointers to a test's locals must be set on a component before
 * the first frame uses them. The later tests cover tags, quitting, the object tree and world
 * placement, mostly without stepping at all.
 */
#include "platform/engine/engine.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/template.hpp"

using namespace engine;

namespace {

// Kept outside the components so that disable and destroy notices can still be read after their
// sender is gone. SetUp empties it, since it outlives a single test.
std::vector<std::string> events;

// Records every notice it gets as "<name>.<step>".
struct Recorder : Component {
    explicit Recorder(std::string l = "r") : label(std::move(l)) {}
    std::string label;
    void awake() override { events.push_back(label + ".awake"); }
    void onEnable() override { events.push_back(label + ".enable"); }
    void start() override { events.push_back(label + ".start"); }
    void update() override { events.push_back(label + ".update"); }
    void lateUpdate() override { events.push_back(label + ".late"); }
    void onDisable() override { events.push_back(label + ".disable"); }
    void onDestroy() override { events.push_back(label + ".destroy"); }
    void onApplicationQuit() override { events.push_back(label + ".quit"); }
};

struct EngineTest : ::testing::Test {
    Engine engine;
    void SetUp() override { events.clear(); }
    // The default step of 1/60 s turns a delay into a frame count: 0.5 s is 30 frames.
    void frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) engine.step(dt);
    }
    Recorder& recorder(const std::string& label, GameObject* parent = nullptr) {
        // The label goes through addComponent to the constructor, so it is already in place when
        // awake is recorded during that call.
        return createObject(label, parent).addComponent<Recorder>(label);
    }
};

}  // namespace

TEST_F(EngineTest, should_run_the_steps_of_a_frame_in_the_documented_order) {
    std::vector<std::string> order;
    struct Probe : Component {
        std::vector<std::string>* order;
        void start() override {
            order->push_back("start");
            // A delay of 0 does not run the call on the spot: it lands after the update of the
            // same frame and before the late step.
            invoke(
                "call", [this] { order->push_back("scheduled"); }, 0);
            // The routine runs up to its first wait, so its entry appears only in the second
            // frame, between update and late.
            startRoutine(run());
        }
        Routine run() {
            co_await nextFrame();
            order->push_back("routine");
        }
        void update() override { order->push_back("update"); }
        void lateUpdate() override { order->push_back("late"); }
    };
    engine.addInputStep([&] { order.push_back("input"); });
    engine.addQueueStep([&] { order.push_back("queue"); });
    auto& probe = createObject("probe").addComponent<Probe>();
    probe.order = &order;
    engine.mainThread().post([&] { order.push_back("posted"); });
    // The lambda is called at once and hands back the load operation. Two frames later the builder
    // has still not run, as "scene built" is absent from the list; after four the load reports
    // that it is done.
    auto load = [&] {
        engine.scenes().add("S", [&](Scene&) { order.push_back("scene built"); });
        auto op = engine.scenes().loadAsync("S");
        return op;
    }();
    frames(1);
    frames(1);
    // The posted call, start and the scheduled call appear once only, while input, queue, update
    // and late repeat in both frames.
    EXPECT_EQ(order, (std::vector<std::string>{"input", "posted", "queue", "start", "update", "scheduled",
                                               "late", "input", "queue", "update", "routine", "late"}));
    frames(2);
    EXPECT_TRUE(load->isDone());
}

TEST_F(EngineTest, should_wake_at_creation_start_before_the_first_frame_and_step_late_after_all_updates) {
    recorder("a");
    recorder("b");
    // No frame has run yet, so awake and enable must come from within addComponent, one object
    // after the other.
    EXPECT_EQ(events, (std::vector<std::string>{"a.awake", "a.enable", "b.awake", "b.enable"}));
    events.clear();
    frames(1);
    EXPECT_EQ(events,
              (std::vector<std::string>{"a.start", "b.start", "a.update", "b.update", "a.late", "b.late"}));
}

TEST_F(EngineTest, should_wake_the_components_of_a_template_copy_once_the_copy_is_built) {
    std::string seenAtAwake;
    struct Valued : Component {
        std::string value;
        std::string* seen;
        // Writes through a pointer that the builder sets after addComponent, so awake has to wait
        // until the builder has returned. Run any earlier, it would use an unset pointer and an
        // empty value.
        void awake() override { *seen = value; }
    };
    Template t([&](GameObject* parent) -> GameObject& {
        auto& root = createObject("unit", parent);
        auto& v = root.addComponent<Valued>();
        v.seen = &seenAtAwake;
        v.value = "set by the builder";
        createObject("model", &root);
        return root;
    });
    auto& copy = t.instantiate(Vector3{1, 2, 3}, Quaternion::identity());
    EXPECT_EQ(seenAtAwake, "set by the builder");
    EXPECT_EQ(copy.transform().position(), (Vector3{1, 2, 3}));
    ASSERT_NE(copy.find("model"), nullptr);
    auto& second = t.instantiate();
    EXPECT_NE(&second, &copy);  // every copy is a fresh hierarchy
}

TEST_F(EngineTest, should_step_only_shown_objects_and_enabled_components) {
    auto& parent = createObject("parent");
    auto& a = recorder("a", &parent);
    auto& b = recorder("b");
    // Uses up the start notices, so that the lists below hold only what hiding and showing cause.
    frames(1);
    events.clear();
    parent.setActive(false);
    b.setEnabled(false);
    // Both notices arrive during the calls themselves, before another frame. The recorder on the
    // child hears of its parent being hidden.
    EXPECT_EQ(events, (std::vector<std::string>{"a.disable", "b.disable"}));
    events.clear();
    frames(1);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(a.gameObject().activeInHierarchy());
    // Hiding the parent leaves the child's own flag alone, which is why showing the parent is
    // enough to bring the child back.
    EXPECT_TRUE(a.gameObject().activeSelf());
    parent.setActive(true);
    frames(1);
    // Start is not repeated after the object is shown again, and b stays silent because its
    // component is still disabled.
    EXPECT_EQ(events, (std::vector<std::string>{"a.enable", "a.update", "a.late"}));
}

TEST_F(EngineTest, should_wake_a_component_on_a_hidden_object_only_once_it_is_shown) {
    auto& o = createObject("hidden");
    o.setActive(false);
    // Added while the object is hidden, so even awake is held back; nothing is recorded until
    // setActive(true).
    recorder("r", &o);
    frames(1);
    EXPECT_TRUE(events.empty());
    o.setActive(true);
    frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"r.awake", "r.enable", "r.start", "r.update", "r.late"}));
}

TEST_F(EngineTest, should_read_a_handle_as_empty_once_its_object_is_destroyed) {
    auto& o = createObject("o");
    auto& r = o.addComponent<Recorder>();
    Handle<GameObject> ho(o);
    Handle<Recorder> hr(r);
    EXPECT_TRUE(ho && hr);
    destroy(&o);
    // The handles read as empty right after destroy, before a frame has passed, so code later in
    // the same frame can already rely on them.
    EXPECT_FALSE(ho);
    EXPECT_FALSE(hr);
    EXPECT_EQ(ho, nullptr);
    frames(1);
    auto& other = createObject("reuses the slot");
    EXPECT_FALSE(ho);  // a new object in the same slot has another generation
    EXPECT_TRUE(Handle<GameObject>(other));
}

TEST_F(EngineTest, should_survive_components_destroying_siblings_their_own_object_and_the_next_object) {
    struct Killer : Component {
        std::vector<Handle<GameObject>> victims;
        void update() override {
            // The list may hold the killer's own object. The loop and the line after it still use
            // this component then, so its memory must last until update returns. Handles make a
            // victim that is already gone read as null.
            for (auto& v : victims) destroy(v.get());
            events.push_back("killer.update");
        }
    };
    auto& first = createObject("first");
    auto& killer = first.addComponent<Killer>();
    first.addComponent<Recorder>("sibling");
    auto& next = recorder("next");
    // The object after the killer goes first, then the killer's own object with the sibling
    // recorder on it, all while the update pass is still walking over them.
    killer.victims = {Handle<GameObject>(next.gameObject()), Handle<GameObject>(first)};
    frames(1);
    events.clear();
    killer.victims.clear();
    // Destroying them from a fresh killer mid-pass.
    auto& k2 = createObject("k2").addComponent<Killer>();
    auto& a = recorder("a");
    auto& b = recorder("b");
    frames(1);
    events.clear();
    // The killer's own object stands in the middle, so destroying b shows that the loop carries on
    // after its owner has been destroyed.
    k2.victims = {Handle<GameObject>(a.gameObject()), Handle<GameObject>(k2.gameObject()),
                  Handle<GameObject>(b.gameObject())};
    frames(1);
    // Neither a nor b records an update in this frame: objects destroyed earlier in a pass are
    // skipped by the rest of it. Their notices come at once, before the killer's own entry.
    EXPECT_EQ(events, (std::vector<std::string>{"a.disable", "a.destroy", "b.disable", "b.destroy",
                                                "killer.update"}));
    events.clear();
    frames(2);
    EXPECT_TRUE(events.empty());
    // Objects made here keep the default tag, so a null result means that none of the five is
    // left.
    EXPECT_EQ(engine.findWithTag("Untagged"), nullptr);
}

TEST_F(EngineTest, should_destroy_children_with_their_parent_and_after_a_delay) {
    auto& parent = createObject("parent");
    recorder("child", &parent);
    auto& later = createObject("later");
    // The frame below and the 28 after it add up to 29/60 = 0.483 s, still short of the delay. The
    // next frame reaches 0.5 s and the handle turns empty.
    destroy(&later, 0.5f);
    frames(1);
    events.clear();
    destroy(&parent);
    // Only the child carries a recorder, so these entries prove that destroying the parent reaches
    // down the tree, and does so immediately.
    EXPECT_EQ(events, (std::vector<std::string>{"child.disable", "child.destroy"}));
    Handle<GameObject> h(later);
    frames(28);
    EXPECT_TRUE(h);
    frames(1);
    EXPECT_FALSE(h);
}

TEST_F(EngineTest, should_count_scheduled_calls_and_routine_waits_in_scaled_time) {
    struct Timed : Component {
        // A value of -1 means not yet; a real time is zero or more.
        double calledAt = -1, routineAt = -1;
        int repeats = 0;
        void start() override {
            // The wait counts scaled time but the moment is noted in unscaled time, so at half
            // speed a delay of 1 s should show up as about 2 s.
            invoke(
                "once", [this] { calledAt = Time::unscaledTime; }, 1.0f);
            invoke(
                "again", [this] { ++repeats; }, 0.5f, 0.5f);
            startRoutine(run());
        }
        Routine run() {
            co_await seconds(1.0f);
            routineAt = Time::unscaledTime;
        }
    };
    Time::timeScale = 0.5f;
    auto& t = createObject("t").addComponent<Timed>();
    frames(100, 0.01f);  // 1 s real, 0.5 s scaled
    EXPECT_LT(t.calledAt, 0);
    EXPECT_LT(t.routineAt, 0);
    EXPECT_EQ(t.repeats, 0);
    // Now 201 frames have passed: 2.01 s real and 1.005 s scaled. That covers the repeats due at
    // about 0.5 and 1.0 and both waits of 1 s.
    frames(101, 0.01f);
    // The margins are just over one frame for the call and two for the routine, as both can fire
    // only on a frame boundary.
    EXPECT_NEAR(t.calledAt, 2.0, 0.011);
    EXPECT_NEAR(t.routineAt, 2.0, 0.021);
    EXPECT_EQ(t.repeats, 2);
    // Cancelling goes by the name given to invoke. The next 200 frames add 1 s of scaled time,
    // which would have brought two more repeats.
    t.cancelInvoke("again");
    frames(200, 0.01f);
    EXPECT_EQ(t.repeats, 2);
}

TEST_F(EngineTest, should_end_scheduled_calls_and_routines_with_their_component) {
    int calls = 0, resumed = 0;
    struct Owner : Component {
        // These point at locals of the test, so the counts can be read after the component is
        // destroyed.
        int* calls;
        int* resumed;
        void start() override {
            invoke(
                "c", [this] { ++*calls; }, 0.1f);
            startRoutine(run());
        }
        Routine run() {
            // Has no exit of its own; the routine stops only because its component does.
            for (;;) {
                co_await nextFrame();
                ++*resumed;
            }
        }
    };
    auto& o = createObject("o").addComponent<Owner>();
    o.calls = &calls;
    o.resumed = &resumed;
    frames(2);
    // Start runs in the first frame and leaves the routine waiting, so two frames give one resume.
    EXPECT_EQ(resumed, 1);
    destroy(&o.gameObject());
    // Twenty frames are 0.33 s, well past the 0.1 s delay, so a call that outlived its component
    // would have been counted.
    frames(20);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(resumed, 1);
}

TEST_F(EngineTest, should_wait_in_a_routine_until_a_condition_holds) {
    bool flag = false;
    int after = 0;
    struct Waiter : Component {
        bool* flag;
        int* after;
        void start() override { startRoutine(run()); }
        Routine run() {
            // The condition is tested again as frames pass. It reads the flag through the
            // component, so a change made between two frames is noticed in the next one.
            co_await until([this] { return *flag; });
            ++*after;
        }
    };
    auto& w = createObject("w").addComponent<Waiter>();
    w.flag = &flag;
    w.after = &after;
    frames(5);
    EXPECT_EQ(after, 0);
    flag = true;
    frames(1);
    EXPECT_EQ(after, 1);
}

TEST_F(EngineTest, should_find_shown_objects_by_tag_in_creation_order) {
    auto& a = createObject("a");
    auto& b = createObject("b");
    auto& c = createObject("c");
    a.tag = b.tag = c.tag = "Building";
    // Hiding b, the middle one, shows that the search skips it without ending there.
    b.setActive(false);
    EXPECT_EQ(engine.findWithTag("Building"), &a);
    EXPECT_EQ(engine.findAllWithTag("Building"), (std::vector<GameObject*>{&a, &c}));
    EXPECT_EQ(engine.findWithTag("Wachten"), nullptr);
}

TEST_F(EngineTest, should_deliver_the_quit_notice_to_shown_objects) {
    recorder("shown");
    auto& h = recorder("hidden");
    frames(1);
    h.gameObject().setActive(false);
    events.clear();
    // The notice goes out inside the call, with no frame needed. The hidden recorder gets nothing,
    // although its component is still enabled.
    engine.quit();
    EXPECT_EQ(events, (std::vector<std::string>{"shown.quit"}));
}

TEST_F(EngineTest, should_find_children_by_index_and_path_and_reorder_siblings) {
    auto& root = createObject("BUFFBILL");
    auto& b1 = createObject("BuffBill1", &root);
    auto& b2 = createObject("BuffBill2", &root);
    auto& card = createObject("Kaart", &b1);
    // A path is followed from the object it is called on, with a slash between levels; a missing
    // step gives null.
    EXPECT_EQ(root.find("BuffBill1/Kaart"), &card);
    EXPECT_EQ(root.find("BuffBill1/Nope"), nullptr);
    EXPECT_EQ(root.child(1), &b2);
    EXPECT_EQ(root.child(2), nullptr);
    // Moving b1 to the end shifts b2 down to index 0, so indices taken before a reorder no longer
    // name the same child.
    b1.setAsLastSibling();
    EXPECT_EQ(root.child(0), &b2);
    EXPECT_EQ(b1.siblingIndex(), 1u);
}

TEST_F(EngineTest, should_compose_world_placement_through_parents) {
    auto& parent = createObject("p");
    parent.transform().localPosition = {10, 0, 0};
    parent.transform().localRotation = Quaternion::euler(0, 90, 0);
    parent.transform().localScale = {2, 2, 2};
    auto& child = createObject("c", &parent);
    child.transform().localPosition = {0, 0, 1};
    // Worked through: (0, 0, 1) is scaled to (0, 0, 2), turned by the yaw to (2, 0, 0), then moved
    // by the parent to (12, 0, 0).
    Vector3 p = child.transform().position();
    EXPECT_NEAR(p.x, 12, 1e-4);
    EXPECT_NEAR(p.z, 0, 1e-4);
    // Takes a world position and has to undo the parent's placement to store it: here the local
    // position becomes (0, 0, -5).
    child.transform().setPosition({0, 0, 0});
    EXPECT_NEAR(child.transform().position().x, 0, 1e-4);
    // With the parent gone, its scale of 2 must move into the child's own scale, or the child
    // would shrink to half its size.
    child.setParent(nullptr);  // keeps its world placement
    EXPECT_NEAR(child.transform().localPosition.x, 0, 1e-4);
    EXPECT_NEAR(child.transform().localScale.x, 2, 1e-4);
}
