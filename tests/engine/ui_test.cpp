/*
 * Drives the UI through simulated input and engine frames on a screen of 1080 x 1920 pixels with
 * its origin at the bottom left, then checks rectangles, hits and callbacks. A test builds objects
 * under a canvas, queues presses, drags or text with InputDriver, and calls play(), which steps
 * the engine until the queue is empty. Callbacks write into local lists or the fixture's log, and
 * these are compared whole, so that extra or misplaced events fail too. Tests of layout groups run
 * a frame before they read rectangles.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/audio.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_event_system.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/engine/ui_layout.hpp"
#include "platform/engine/ui_rect.hpp"
#include "platform/engine/ui_scroll.hpp"

using namespace engine;

namespace {

// Records the pointer events it gets as "<label>.<event>".
struct Recorder : Component,
                  IPointerDownHandler,
                  IPointerUpHandler,
                  IPointerClickHandler,
                  IBeginDragHandler,
                  IDragHandler,
                  IEndDragHandler {
    // Not owned, and null until UiTest::recorder() sets it; note() writes through it, so it must
    // be set before the first event arrives.
    std::vector<std::string>* log = nullptr;
    // How far the pointer moved with each onDrag call, in call order; the sum is the whole path
    // that reached this element.
    std::vector<Vector2> dragDeltas;
    void note(const char* what) { log->push_back(gameObject().name + "." + what); }
    void onPointerDown(PointerEventData&) override { note("down"); }
    void onPointerUp(PointerEventData&) override { note("up"); }
    void onPointerClick(PointerEventData&) override { note("click"); }
    void onBeginDrag(PointerEventData&) override { note("begin"); }
    void onDrag(PointerEventData& e) override {
        note("drag");
        dragDeltas.push_back(e.delta);
    }
    void onEndDrag(PointerEventData&) override { note("end"); }
};

struct UiTest : ::testing::Test {
    Engine engine;
    std::vector<std::string> log;

    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) engine.step(1.0f / 60);
    }
    // Runs frames until every queued input event has been applied, and one more.
    void play() {
        // At most 200 frames, so that a queue that does not drain cannot hang the test.
        for (int i = 0; i < 200 && Input::pendingCount() > 0; ++i) frames();
        frames();
    }
    Canvas& canvas(const std::string& name, int order = 0) {
        auto& o = createObject(name);
        RectTransform::of(o);
        auto& c = o.addComponent<Canvas>();
        c.sortingOrder = order;
        return c;
    }
    // An element with an Image, `size` pixels, its centre at `centre` on the screen (parent at screen
    // centre).
    GameObject& element(const std::string& name, GameObject& parent, Vector2 centre,
                        Vector2 size = {200, 200}) {
        auto& o = createObject(name, &parent);
        auto& rt = RectTransform::of(o);
        rt.setSizeDelta(size);
        // New rectangles are anchored to the parent's centre, so the anchored position is the
        // offset between the two centres: {300, 960} under a full-screen canvas centred at {540,
        // 960} becomes {-240, 0}. The parent must already be in its place, since the offset is
        // taken once.
        Vector2 parentCentre = parent.getComponent<RectTransform>()->screenRect().center();
        rt.setAnchoredPosition(centre - parentCentre);
        o.addComponent<Image>();
        return o;
    }
    Recorder& recorder(GameObject& o) {
        auto& r = o.addComponent<Recorder>();
        r.log = &log;
        return r;
    }
    // Name of the top-most element hit at p, or an empty string when nothing is hit, so that a
    // miss can be compared like a name.
    std::string top(Vector2 p) {
        GameObject* o = EventSystem::raycast(p);
        return o ? o->name : "";
    }
};

}  // namespace

TEST_F(UiTest, should_place_elements_by_anchors_pivot_size_and_position) {
    auto& c = canvas("c").gameObject();
    // The anchors mark out a region of the parent, sizeDelta is added to the size of that region,
    // and anchoredPosition moves the element's pivot. Third row: the anchor at {1080, 1920} moved
    // by {-10, -20} puts the top-right corner at {1070, 1900}, and taking off 100 x 50 gives {970,
    // 1850}. Fourth row: the region is the whole screen, so -40 leaves 1040 x 1880.
    struct Case {
        Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
        Rect expected;
    } cases[] = {
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}, {490, 935, 100, 50}},
        {{0, 0}, {0, 0}, {0, 0}, {100, 50}, {10, 20}, {10, 20, 100, 50}},          // bottom-left corner
        {{1, 1}, {1, 1}, {1, 1}, {100, 50}, {-10, -20}, {970, 1850, 100, 50}},     // top-right corner
        {{0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -40}, {0, 0}, {20, 20, 1040, 1880}},  // stretched, inset 20
        {{0, 1}, {1, 1}, {0.5f, 1}, {0, 200}, {0, 0}, {0, 1720, 1080, 200}},       // top bar
    };
    for (const auto& k : cases) {
        auto& o = createObject("e", &c);
        auto& rt = RectTransform::of(o);
        rt.setAnchors(k.anchorMin, k.anchorMax);
        rt.setPivot(k.pivot);
        rt.setSizeDelta(k.sizeDelta);
        rt.setAnchoredPosition(k.anchoredPosition);
        EXPECT_EQ(rt.screenRect(), k.expected) << k.expected.x << "," << k.expected.y;
        destroy(&o);
    }
}

TEST_F(UiTest,
       should_move_an_element_with_its_transform_and_keep_anchored_positions_when_the_parent_resizes) {
    auto& c = canvas("c").gameObject();
    auto& panel = createObject("panel", &c);
    auto& prt = RectTransform::of(panel);
    prt.setSizeDelta({400, 400});
    auto& child = createObject("child", &panel);
    auto& crt = RectTransform::of(child);
    crt.setAnchors({1, 1}, {1, 1});
    crt.setPivot({1, 1});
    crt.setSizeDelta({50, 50});
    crt.setAnchoredPosition({0, 0});  // in the panel's top-right corner
    // The panel is centred and 400 square, so its top-right corner is {740, 1160}; 50 less on both
    // axes gives {690, 1110}.
    EXPECT_EQ(crt.screenRect(), (Rect{690, 1110, 50, 50}));

    prt.setSizeDelta({600, 400});  // the corner moves out by 100; the child goes with it
    EXPECT_EQ(crt.screenRect(), (Rect{790, 1110, 50, 50}));
    EXPECT_EQ(crt.anchoredPosition(), (Vector2{0, 0}));

    child.transform().localPosition.x -= 30;  // a move from game code is a layout move
    EXPECT_EQ(crt.screenRect(), (Rect{760, 1110, 50, 50}));
    EXPECT_EQ(crt.anchoredPosition(), (Vector2{-30, 0}));

    // World position of a screen-canvas element is its pivot in screen pixels.
    child.transform().setPosition({300, 400, 0});
    // The pivot is the top-right corner, so the rectangle starts 50 to the left of and 50 below
    // {300, 400}.
    EXPECT_EQ(crt.screenRect(), (Rect{250, 350, 50, 50}));

    panel.transform().localScale = {2, 2, 1};  // scales around the panel's pivot (the screen centre)
    Rect r = crt.screenRect();
    EXPECT_FLOAT_EQ(r.width, 100);
    // The child's left edge lay 290 to the left of the panel's pivot at x = 540; doubled, that is
    // 580, so the edge lands at -40, off the screen.
    EXPECT_FLOAT_EQ(r.x, 540 + (250 - 540) * 2);
}

TEST_F(UiTest, should_hit_the_top_most_shown_element_and_skip_hidden_and_disabled_ones) {
    auto& low = canvas("low", 0);
    auto& high = canvas("high", 5);
    const Vector2 p{540, 960};
    auto& parent = element("parent", low.gameObject(), p, {400, 400});
    auto& child = element("child", parent, p);
    auto& sibling = element("sibling", low.gameObject(), p);
    auto& cover = element("cover", high.gameObject(), p);
    (void)child;

    // Hits come front to back: the canvas with the higher sortingOrder first, then later siblings
    // before earlier ones, and children before their parent.
    std::vector<std::string> names;
    for (GameObject* o : EventSystem::raycastAll(p)) names.push_back(o->name);
    EXPECT_EQ(names, (std::vector<std::string>{"cover", "sibling", "child", "parent"}));

    // Each change is undone before the next; `expected` is the top-most element with it in place.
    struct Case {
        const char* what;
        std::function<void(bool)> set;  // true applies the change
        std::string expected;
    } cases[] = {
        {"cover hidden", [&](bool on) { cover.setActive(!on); }, "sibling"},
        {"cover image disabled", [&](bool on) { cover.getComponent<Image>()->setEnabled(!on); }, "sibling"},
        {"high canvas disabled", [&](bool on) { high.setEnabled(!on); }, "sibling"},
        {"cover not a raycast target", [&](bool on) { cover.getComponent<Image>()->raycastTarget = !on; },
         "sibling"},
        {"sortingOrder swapped", [&](bool on) { low.sortingOrder = on ? 9 : 0; }, "sibling"},
        {"sibling moved first",
         [&](bool on) { on ? sibling.setAsFirstSibling() : sibling.setAsLastSibling(); }, "cover"},
    };
    // The last row still expects cover, because sibling order counts only inside one canvas and
    // cover sits on the higher one. The sortingOrder row does change the result, since low at 9
    // then beats high at 5.
    for (auto& k : cases) {
        k.set(true);
        EXPECT_EQ(top(p), k.expected) << k.what;
        k.set(false);
    }
    high.setEnabled(false);
    sibling.setActive(false);
    EXPECT_EQ(top(p), "child") << "a child is above its parent";
    // x = 690 lies past the child's right edge at 640 but inside the parent's at 740.
    EXPECT_EQ(top({540 + 150, 960}), "parent") << "outside the child, inside the parent";
    EXPECT_EQ(top({10, 10}), "");
}

TEST_F(UiTest, should_clip_hits_to_a_masked_view) {
    auto& c = canvas("c").gameObject();
    auto& view = element("view", c, {540, 960}, {200, 200});
    view.addComponent<RectMask>();
    // The element covers x from 500 to 900 and the view from 440 to 640, so 620 is in both, while
    // 700 is in the element only and must miss.
    element("inside", view, {700, 960}, {400, 100});  // reaches out of the view to the right
    EXPECT_EQ(top({620, 960}), "inside");
    EXPECT_EQ(top({700, 960}), "") << "the part outside the view is clipped away";
}

TEST_F(UiTest, should_keep_a_drag_on_the_element_it_began_on_and_click_only_when_released_on_it) {
    auto& c = canvas("c").gameObject();
    auto& a = element("A", c, {300, 960});
    auto& b = element("B", c, {800, 960});
    auto& ra = recorder(a);
    recorder(b);

    // Five moves of 100 px. The first one begins the drag and also counts as a drag, hence one
    // begin and five drag entries. B's recorder stays silent though the pointer ends over it.
    InputDriver::drag({300, 960}, {800, 960}, 5);  // leaves A, ends over B
    play();
    EXPECT_EQ(log, (std::vector<std::string>{"A.down", "A.begin", "A.drag", "A.drag", "A.drag", "A.drag",
                                             "A.drag", "A.up", "A.end"}));
    float total = 0;
    for (auto d : ra.dragDeltas) total += d.x;
    EXPECT_FLOAT_EQ(total, 500) << "every move reaches A, the one that began the drag too";

    log.clear();
    InputDriver::pointerDown({300, 960});
    InputDriver::nextFrame();
    // The release comes without a move before it, so no begin or drag is logged. A took the press,
    // so A gets the up event even though the pointer is over B.
    InputDriver::pointerUp({800, 960});  // a jump: press on A, release on B
    play();
    EXPECT_EQ(log, (std::vector<std::string>{"A.down", "A.up"})) << "no click on either element";

    log.clear();
    // The taps are 5 px apart and queued back to back, yet each must give its own down, up and
    // click.
    InputDriver::tap({800, 960});
    InputDriver::tap({805, 965});
    play();
    EXPECT_EQ(log, (std::vector<std::string>{"B.down", "B.up", "B.click", "B.down", "B.up", "B.click"}));
}

TEST_F(UiTest, should_click_a_button_once_through_its_child_text_and_not_when_it_is_not_interactable) {
    auto& c = canvas("c").gameObject();
    auto& under = element("under", c, {540, 960}, {600, 600});
    // Lies behind the button and records whatever falls through, so an empty log shows that the
    // button took the press.
    recorder(under);
    auto& buttonObject = element("button", c, {540, 960}, {300, 100});
    auto& button = buttonObject.addComponent<Button>();
    int clicks = 0;
    button.onClick.addListener([&] { ++clicks; });
    auto& label = createObject("label", &buttonObject);
    RectTransform::of(label).stretchToParent();
    label.addComponent<Text>().text = "Attack";

    // The label covers the whole button and is hit first, so a click can reach the button only by
    // passing from the label up to its parent.
    EXPECT_EQ(top({540, 960}), "label");
    InputDriver::pointerDown({540, 960});
    // Run between press and release, so that the Pressed state can be seen while the pointer is
    // held down.
    play();
    EXPECT_EQ(button.state(), SelectionState::Pressed);
    InputDriver::pointerUp({540, 960});
    play();
    EXPECT_EQ(clicks, 1);
    EXPECT_NE(button.state(), SelectionState::Pressed);

    button.interactable = false;
    InputDriver::tap({540, 960});
    play();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(log.empty()) << "a button that is not interactable still blocks what is under it";

    buttonObject.setActive(false);
    InputDriver::tap({540, 960});
    play();
    EXPECT_EQ(log, (std::vector<std::string>{"under.down", "under.up", "under.click"}))
        << "a hidden one does not";
}

TEST_F(UiTest, should_flip_a_toggle_and_report_each_change_once) {
    auto& c = canvas("c").gameObject();
    auto& o = element("toggle", c, {540, 960});
    auto& toggle = o.addComponent<Toggle>();
    auto& check = element("check", o, {540, 960}, {50, 50});
    // The toggle shows its on state through this graphic. By the second tap the check mark is
    // shown and lies over the toggle's centre, so that tap has to pass up to the parent.
    toggle.graphic = check.getComponent<Image>();
    std::vector<bool> changes;
    toggle.onValueChanged.addListener([&](bool on) { changes.push_back(on); });

    InputDriver::tap({540, 960});
    play();
    EXPECT_TRUE(toggle.isOn());
    EXPECT_TRUE(check.getComponent<Image>()->enabled());
    InputDriver::tap({540, 960});
    play();
    toggle.setIsOn(false);              // already off: no change
    toggle.setIsOnWithoutNotify(true);  // silent
    // One entry for each tap; the two setter calls add none, although the silent one does turn the
    // toggle on again.
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_TRUE(toggle.isOn());
}

TEST_F(UiTest, should_edit_a_focused_input_field_by_typing) {
    auto& c = canvas("c").gameObject();
    auto& o = element("name", c, {540, 960}, {600, 100});
    auto& field = o.addComponent<InputField>();
    auto& shown = createObject("text", &o).addComponent<Text>();
    RectTransform::of(shown.gameObject());
    field.textComponent = &shown;
    // Counted in characters, not bytes: "é" takes two bytes in UTF-8, yet "Jéren" fills the limit
    // exactly.
    field.characterLimit = 5;
    std::vector<std::string> ended;
    int changes = 0;
    field.onEndEdit.addListener([&](const std::string& t) { ended.push_back(t); });
    field.onValueChanged.addListener([&](const std::string&) { ++changes; });

    InputDriver::typeText("ignored");  // not focused yet
    play();
    // Text typed without focus is dropped, not kept for when the field gets it.
    EXPECT_EQ(field.text(), "");

    InputDriver::tap({540, 960});
    play();
    ASSERT_TRUE(field.isFocused());
    InputDriver::typeText("Jé\tro");  // a tab is not text
    play();
    InputDriver::pressKey(KeyCode::Backspace);
    play();
    InputDriver::typeText("enLong");  // cut at five characters
    play();
    // The text goes from "Jéro", without the tab, to "Jér" after Backspace; then "en" fits and
    // "Long" is cut.
    EXPECT_EQ(field.text(), "Jéren");
    EXPECT_EQ(shown.text, "Jéren");
    InputDriver::pressKey(KeyCode::Return);
    play();
    EXPECT_FALSE(field.isFocused());
    EXPECT_EQ(ended, (std::vector<std::string>{"Jéren"}));
    // Each typeText call that reached the field reports one change, however many letters it adds,
    // and Backspace reports one. Return adds none.
    EXPECT_EQ(changes, 3);

    // Escape gives back the text from before the edit; a press elsewhere ends an edit too.
    InputDriver::tap({540, 960});
    InputDriver::typeText("x");
    InputDriver::pressKey(KeyCode::Escape);
    play();
    EXPECT_EQ(field.text(), "Jéren");
    InputDriver::tap({540, 960});
    InputDriver::tap({100, 100});
    play();
    EXPECT_FALSE(field.isFocused());
    // One end for each way out, which are Return, Escape and the press at {100, 100}; so Escape
    // reports onEndEdit as well.
    EXPECT_EQ(ended.size(), 3u);
}

TEST_F(UiTest, should_sound_a_tap_for_every_press_that_acts_on_a_control_and_for_no_other) {
    auto& c = canvas("c").gameObject();
    auto& button = element("button", c, {200, 960}).addComponent<Button>();
    element("toggle", c, {540, 960}).addComponent<Toggle>();
    element("field", c, {880, 960}).addComponent<InputField>();
    element("plain", c, {540, 300});
    std::vector<std::string> taps;
    // onAnyPress is shared by the selectables and outlives the test, while the replacement holds
    // references to locals. The old value must go back before the function returns.
    auto kept = Selectable::onAnyPress;
    Selectable::onAnyPress = [&](Selectable& s) { taps.push_back(s.gameObject().name); };
    button.onClick.addListener([&] { taps.push_back("clicked"); });
    for (Vector2 at : {Vector2{200, 960}, Vector2{540, 960}, Vector2{880, 960}, Vector2{880, 960}, Vector2{540, 300}})
        InputDriver::tap(at);
    play();
    button.interactable = false;
    InputDriver::tap({200, 960});
    InputDriver::pointerDown({540, 960});  // pressed, then let go elsewhere: no click, no tap
    InputDriver::pointerUp({540, 500});
    play();
    // The hook runs before onClick, so "button" comes ahead of "clicked". The plain image, the
    // button that is not interactable and the press released elsewhere add nothing.
    EXPECT_EQ(taps, (std::vector<std::string>{"button", "clicked", "toggle", "field"}))
        << "the tap before the button acts; a focused field taking a tap again is no new press";

    Selectable::onAnyPress = kept;  // the engine's own: the tap sound
    // Emptied here so that only the tap below is counted.
    Audio::clearRecord();
    button.interactable = true;
    InputDriver::tap({200, 960});
    play();
    EXPECT_EQ(Audio::playCount("click"), 1u);
}

namespace {
// A page view of five pages, 1080 wide, over the whole screen.
struct PageViewTest : UiTest {
    PageView* view = nullptr;
    std::vector<int> changes;
    void SetUp() override {
        auto& c = canvas("c").gameObject();
        auto& o = createObject("pages", &c);
        RectTransform::of(o).stretchToParent();
        o.addComponent<Image>();
        auto& content = createObject("content", &o);
        RectTransform::of(content);
        for (int i = 0; i < 5; ++i) createObject("page" + std::to_string(i), &content).addComponent<Image>();
        view = &o.addComponent<PageView>();
        view->content = &content;
        view->onPageChanged.addListener([this](int p) { changes.push_back(p); });
        // One frame lets the view place the pages side by side before a test reads their
        // rectangles.
        frames();
    }
    // Brings both the input and the movement it starts to rest; play() alone can return while the
    // view is still moving.
    void settle() {
        play();
        frames(30);  // half a second: the snap is over
    }
};
}  // namespace

TEST_F(PageViewTest, should_turn_the_page_after_a_drag_past_the_threshold_and_snap_back_after_a_small_one) {
    Rect page1 = *InputDriver::screenRectOf("page1");
    EXPECT_EQ(page1.x, 1080) << "pages side by side, the first one shown";

    // 300 of 1080 px is about 28 %, and the 150 px of the next drag are about 14 %, so the two
    // drags fall on either side of the threshold.
    InputDriver::drag({800, 960}, {500, 960}, 6);  // 300 px of 1080: past 20 %
    settle();
    EXPECT_EQ(view->currentPage(), 1);
    EXPECT_FALSE(view->isSnapping());
    EXPECT_EQ(InputDriver::screenRectOf("page1")->x, 0);

    InputDriver::drag({500, 960}, {650, 960}, 6);  // 150 px back: below the threshold
    // play() and not settle(), to catch the snap while it still runs.
    play();
    EXPECT_TRUE(view->isSnapping());
    settle();
    EXPECT_EQ(view->currentPage(), 1);
    EXPECT_FLOAT_EQ(view->scrollPosition(), 1);

    view->goToPage(4);
    view->goToPage(9);  // clamped to the last page, already the target
    settle();
    EXPECT_EQ(InputDriver::screenRectOf("page4")->x, 0);
    // Without the animation the page is in place at once, so its rectangle is read with no frame
    // in between.
    view->goToPage(2, false);
    EXPECT_EQ(InputDriver::screenRectOf("page2")->x, 0);
    // The small drag went back to page 1, which was already current, and goToPage(9) became 4, so
    // neither adds an entry.
    EXPECT_EQ(changes, (std::vector<int>{1, 4, 2}));
}

TEST_F(PageViewTest, should_pass_a_vertical_drag_on_to_the_list_on_the_page) {
    // A vertical list on page 0, 400 high with 1000 of rows.
    auto& page0 = *InputDriver::findShown("page0");
    auto& list = element("list", page0, {540, 960}, {600, 400});
    auto& rows = createObject("rows", &list);
    auto& rrt = RectTransform::of(rows);
    // Anchored and pivoted at the top edge of the list, y = 1160, so the rows start there and run
    // 600 px past the lower edge.
    rrt.setAnchors({0, 1}, {1, 1});
    rrt.setPivot({0.5f, 1});
    rrt.setSizeDelta({0, 1000});
    rrt.setAnchoredPosition({});
    auto& button = element("row", rows, {540, 1100}, {600, 100}).addComponent<Button>();
    int clicks = 0;
    button.onClick.addListener([&] { ++clicks; });
    auto& scroll = list.addComponent<ScrollRect>();
    scroll.content = &rows;
    // Without inertia the rows stop where the drag leaves them, so the expected offset is exactly
    // the 200 px of the drag.
    scroll.inertia = false;
    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 1);

    // Mostly vertical with 20 px sideways, so the stronger direction decides who gets the drag:
    // the list takes it and the page view stays on page 0.
    InputDriver::drag({540, 1100}, {560, 1300}, 5);  // up, on the row's button
    settle();
    EXPECT_EQ(view->currentPage(), 0);
    EXPECT_FLOAT_EQ(rrt.screenRect().yMax(), 1160 + 200);
    // The view hides 600 of the 1000 px. The position runs from 1 at the top to 0 at the bottom,
    // so moving 200 px gives 1 - 1/3.
    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 1 - 200.0f / 600);
    EXPECT_EQ(clicks, 0) << "dragging the list over a button does not click it";

    // The drag ended at y = 1300, above the list's top edge at 1160. The wheel acts on what is
    // under the pointer, so the pointer is first put back over the list.
    InputDriver::pointerMove({540, 960});
    InputDriver::scroll(-10);  // far down: stops at the bottom
    play();
    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 0);
    EXPECT_FLOAT_EQ(rrt.screenRect().y, 760);

    // 340 of 1080 px is about 31 %, enough to turn the page.
    InputDriver::drag({540, 960}, {200, 960}, 5);  // sideways on the list: the page view takes it
    settle();
    EXPECT_EQ(view->currentPage(), 1);
}

TEST_F(UiTest, should_stack_rows_of_a_list_and_grow_its_content) {
    auto& c = canvas("c").gameObject();
    auto& content = createObject("content", &c);
    auto& crt = RectTransform::of(content);
    crt.setAnchors({0, 1}, {1, 1});
    crt.setPivot({0.5f, 1});
    crt.setSizeDelta({0, 0});
    auto& layout = content.addComponent<LayoutGroup>();
    layout.spacing = 10;
    layout.padding.top = 5;
    for (int i = 0; i < 3; ++i)
        RectTransform::of(createObject("row" + std::to_string(i), &content)).setSizeDelta({0, 100});
    InputDriver::findShown("content/row1")->setActive(false);  // hidden rows take no room
    frames();
    // Counted down from the top edge at 1920: 5 of padding and 100 of height put the bottom of
    // row0 at 1815; a gap of 10 and another 100 put row2 at 1705. The hidden row leaves neither
    // its height nor a second gap, so the content is 215 high. The rows get the full width
    // although their sizeDelta asks for 0.
    EXPECT_EQ(*InputDriver::screenRectOf("row0"), (Rect{0, 1920 - 105, 1080, 100}));
    EXPECT_EQ(*InputDriver::screenRectOf("row2"), (Rect{0, 1920 - 215, 1080, 100}));
    EXPECT_EQ(crt.screenRect(), (Rect{0, 1920 - 215, 1080, 215}));
}

TEST_F(UiTest, should_put_grid_cells_in_rows_from_the_top_left) {
    auto& c = canvas("c").gameObject();
    auto& grid = createObject("grid", &c);
    RectTransform::of(grid).setSizeDelta({400, 100});  // centred: top-left corner at (340, 1010)
    auto& g = grid.addComponent<GridLayoutGroup>();
    g.cellSize = {100, 50};
    g.spacing = {20, 10};
    g.columns = 3;
    g.fitContent = true;
    for (int i = 0; i < 5; ++i) RectTransform::of(createObject("cell" + std::to_string(i), &grid));
    frames();
    // The column is the index modulo 3 and the row is the index divided by 3, with steps of 120
    // across and 60 down. cell4 is in column 1 of row 1: x = 340 + 120 = 460 and y = 1010 - 60 -
    // 50 = 900.
    EXPECT_EQ(*InputDriver::screenRectOf("cell0"), (Rect{340, 960, 100, 50}));
    EXPECT_EQ(*InputDriver::screenRectOf("cell2"), (Rect{580, 960, 100, 50}));
    EXPECT_EQ(*InputDriver::screenRectOf("cell4"), (Rect{460, 900, 100, 50}));
    // Two rows need 2 x 50 + 10 = 110, so the grid grows by 10, and does so downwards from 1010
    // although its pivot is its centre.
    EXPECT_EQ(InputDriver::screenRectOf(grid), (Rect{340, 900, 400, 110})) << "two rows, the top edge kept";
}

TEST_F(UiTest, should_project_a_world_canvas_through_the_main_camera) {
    auto& cam = createObject("cam");
    // The tag marks the camera that Camera::main() returns further down.
    cam.tag = "MainCamera";
    cam.transform().localPosition = {0, 0, -10};
    cam.addComponent<Camera>();
    // A panel 2 x 2 world units facing the camera at the origin, 1 unit per pixel of its rectangle.
    auto& o = createObject("floating");
    auto& rt = RectTransform::of(o);
    o.addComponent<Canvas>(RenderMode::WorldSpace);
    rt.setSizeDelta({2, 2});
    auto& button = o.addComponent<Image>().gameObject().addComponent<Button>();
    int clicks = 0;
    button.onClick.addListener([&] { ++clicks; });
    Rect r = rt.screenRect();
    Camera* main = Camera::main();
    // The expected edge comes from projecting the panel's corner through the same camera, so the
    // test needs no field of view or pixel scale of its own.
    Vector3 corner = main->worldToScreenPoint({-1, -1, 0});
    EXPECT_NEAR(r.x, corner.x, 1e-3f);
    EXPECT_NEAR(r.y, corner.y, 1e-3f);
    EXPECT_NEAR(r.center().x, 540, 1e-3f);
    EXPECT_EQ(top({540, 960}), "floating");
    EXPECT_EQ(top({corner.x - 5, 960}), "");
    InputDriver::tap("floating");
    play();
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, should_find_and_tap_the_button_of_a_named_row) {
    auto& c = canvas("c").gameObject();
    int tapped = -1;
    for (int i = 0; i < 3; ++i) {
        auto& row = element("Row" + std::to_string(i), c, {540, 1500.0f - i * 300}, {800, 200});
        auto& attack = element("Attack", row, {800, 1500.0f - i * 300}, {150, 100});
        // i is captured by value, since the loop variable is gone when the click arrives; tapped
        // is captured by reference and lives until the test ends.
        attack.addComponent<Button>().onClick.addListener([&tapped, i] { tapped = i; });
    }
    // Row2 is centred at y = 1500 - 600 = 900 and its button at x = 800, so the button spans 725
    // to 875 across and 850 to 950 up.
    EXPECT_EQ(InputDriver::screenRectOf("Row2/Attack"), (Rect{725, 850, 150, 100}));
    EXPECT_EQ(InputDriver::buttonUnder("Row1"), InputDriver::findShown("Row1/Attack"));
    // The row's centre at x = 540 is outside its button, so tapping a row by name has to aim at
    // the button found under it.
    EXPECT_TRUE(InputDriver::tap("Row2"));
    play();
    EXPECT_EQ(tapped, 2);
    EXPECT_FALSE(InputDriver::tap("Row9"));
    EXPECT_FALSE(InputDriver::screenRectOf("Row9").has_value());
}

TEST(UiImage, should_keep_the_fill_amount_within_zero_and_one) {
    Image image;
    // NaN compares false with both limits, so clamping by comparison alone could pass it on; it
    // must come out as 0.
    for (auto [in, out] : std::vector<std::pair<float, float>>{{0.4f, 0.4f}, {-1, 0}, {7, 1}, {NAN, 0}}) {
        image.setFillAmount(in);
        EXPECT_EQ(image.fillAmount(), out) << in;
    }
}
