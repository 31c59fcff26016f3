// The owner panel against a real wijk-cloud, and the small panel controls.
#include <gtest/gtest.h>

#include "platform/engine/animation.hpp"

#include "platform/engine/input.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/engine/ui_rect.hpp"
#include "support/cloud_fixture.hpp"
#include "world/OwnerInformation.hpp"
#include "state/GoogleLoginFigures.hpp"
#include "world/PanelControls.hpp"

using namespace engine;
using G = GlobalVariablesState;

namespace {

// Shared ground for the panel tests. The pointers refer to the parts of the panel that
// ownerPanel() built last, so after a second call they no longer reach the first panel.
struct PanelsTest : testsupport::CloudFixture {
    Text* hats = nullptr;
    Text* name = nullptr;
    GameObject* icon = nullptr;
    GameObject* rankingText = nullptr;

    // The component is added first and its handles are filled afterwards; that works because its
    // start-up waits for the next frame. The name begins as "someone", so a later check on it
    // proves that the component wrote the label.
    OwnerInformation& ownerPanel() {
        GameObject& p = createObject("OwnerPanel");
        auto& info = p.addComponent<OwnerInformation>();
        hats = &createObject("Hats", &p).addComponent<Text>();
        name = &createObject("Name", &p).addComponent<Text>();
        name->text = "someone";
        icon = &createObject("Icon", &p);
        rankingText = &createObject("RankingText", &p);
        info.numberOfHatsTEXT = Handle<Text>(hats);
        info.nameText = Handle<Text>(name);
        info.rankingIcon = Handle<GameObject>(icon);
        info.rankingText = Handle<GameObject>(rankingText);
        return info;
    }
    // The hat count is static and outlives the fixture, so it goes back to zero here or the next
    // test would inherit it.
    void TearDown() override {
        OwnerInformation::numberOfHats = 0;
        CloudFixture::TearDown();
    }
};

}  // namespace

// The owner by the name the owner chose, from the owner's record; a stand-in made from the key until
// it is in (never the player's own name, which a fresh record holds) or when it holds none.
TEST_F(PanelsTest, should_show_the_owners_hats_a_frame_after_the_record_and_the_owners_name) {
    GoogleLoginFigures::displayName = "The player";
    // Each piece is pasted in before the closing brace, so the first brings its own leading comma.
    // The empty one leaves a record without a displayName.
    for (const char* stored : {R"(, "displayName": "De Familie Baas")", ""}) {
        SCOPED_TRACE(stored);
        put("rival/playerData",
            std::string(R"({"amountCoins": 5, "amountGold": 1, "familyName": "De Familie", "numberOfHats": 240)") +
                stored + "}");
        // The owner's key has to be in place before the panel's first frame, which sends the
        // request. The static count is cleared again because hats left by the first round would
        // spoil the "0" expected below in the second.
        G::ownerProperty = "rival";
        OwnerInformation::numberOfHats = 0;
        OwnerInformation& info = ownerPanel();
        frames(1);  // start-up: the request goes out
        EXPECT_EQ(hats->text, "0");
        EXPECT_EQ(name->text, "Player rival");
        frames(1);  // the answer replaces the record; the label still shows the hats taken before
        EXPECT_EQ(info.userFireBaseGet.numberOfHats, 240);
        frames(1);
        EXPECT_EQ(hats->text, "240");
        EXPECT_EQ(info.familyName, "De Familie");
        EXPECT_EQ(name->text, *stored ? "De Familie Baas" : "Player rival");
        EXPECT_TRUE(icon->activeSelf());
        destroy(&info.gameObject());
        frames(1);
    }
}

TEST_F(PanelsTest, should_say_no_owner_for_an_unfilled_owner_label_whatever_the_record) {
    // This is the text the map panel's owner label holds before an owner is written into it, so it
    // can arrive here in place of a key.
    G::ownerProperty = "Owner building:";
    ownerPanel();
    // As many frames as the test above needs for an answer to reach the labels.
    frames(3);
    EXPECT_EQ(name->text, "No owner");
    EXPECT_FALSE(icon->activeSelf());
    EXPECT_FALSE(rankingText->activeSelf());
}

TEST_F(PanelsTest, should_show_and_hide_panels_by_their_controls) {
    GameObject& a = createObject("A");
    GameObject& b = createObject("B");
    auto& opener = createObject("Opener").addComponent<PanelOpener>();
    opener.OpenPanel1();  // nothing assigned: nothing happens
    opener.Panel1 = Handle<GameObject>(a);
    opener.Panel2 = Handle<GameObject>(b);
    struct Case {
        void (PanelOpener::*op)();
        bool aShown, bShown;
    };
    // The cases share one opener and build on each other, so their order matters. From both shown:
    // closing A leaves B, closing B leaves neither, opening B brings back B alone, and opening A
    // then shows both.
    for (const Case& c :
         {Case{&PanelOpener::ClosePanel1, false, true}, Case{&PanelOpener::ClosePanel2, false, false},
          Case{&PanelOpener::OpenPanel2, false, true}, Case{&PanelOpener::OpenPanel1, true, true}}) {
        (opener.*c.op)();
        EXPECT_EQ(a.activeSelf(), c.aShown);
        EXPECT_EQ(b.activeSelf(), c.bShown);
    }

    GameObject& info = createObject("Info");
    // The close button is given no handle to this object, only the tag ties them. Of the two
    // children the first is hidden and the second stays.
    info.tag = "InfoButton";
    GameObject& first = createObject("First", &info);
    GameObject& second = createObject("Second", &info);
    createObject("Close").addComponent<CloseButton>().Push();
    EXPECT_FALSE(first.activeSelf());
    EXPECT_TRUE(second.activeSelf());

    GameObject& card = createObject("Card");
    GameObject& self = createObject("CloseCard");
    auto& close = self.addComponent<ClosePanel>();
    close.infoCardPanel = Handle<GameObject>(card);
    // The handle points at the object that carries the component, so closing the card also
    // switches off the control itself.
    close.buttonSelf = Handle<GameObject>(self);
    close.CloseButton();
    EXPECT_FALSE(card.activeSelf());
    EXPECT_FALSE(self.activeSelf());
}

TEST_F(PanelsTest, should_close_a_card_panel_held_outside_it_and_a_dragged_panel_at_any_drag_end) {
    GameObject& canvasObject = createObject("Canvas");
    RectTransform::of(canvasObject);
    canvasObject.addComponent<Canvas>();
    frames(1);
    GameObject& card = createObject("Card", &canvasObject);
    // On the 1080 by 1920 screen the card covers x 340 to 740 and y 760 to 1160, so (540, 960)
    // falls inside it and (100, 100) outside.
    RectTransform::of(card).setSizeDelta({400, 400});  // the screen's middle
    auto& closer = createObject("Closer").addComponent<ClickOutSidePanelCloser>();
    closer.infoCardPanel = Handle<GameObject>(card);
    Input::queuePointerMove({540, 960});
    // Queued input counts from the next frame, hence a frame before each call to the closer. The
    // button stays down until it is released below, so the second check only has to move the
    // pointer.
    Input::queueButton(0, true);
    frames(1);
    closer.ClosePanelOutsideUIElement();
    EXPECT_TRUE(card.activeSelf()) << "held inside the panel";
    Input::queuePointerMove({100, 100});
    frames(1);
    closer.ClosePanelOutsideUIElement();
    EXPECT_FALSE(card.activeSelf()) << "held outside it";
    Input::queueButton(0, false);
    frames(1);

    GameObject& panel = createObject("Panel", &canvasObject);
    RectTransform::of(panel).setSizeDelta({600, 600});
    panel.addComponent<Image>();
    auto& animator = panel.addComponent<Animator>();
    auto& drag = panel.addComponent<ClosePanelDrag>();
    drag.dragSpeed = 2;
    // Taken before the drag, because the end of the drag must put the panel back here for its next
    // opening.
    Vector3 rest = panel.transform().localPosition;
    PointerEventData e;
    e.position = {540, 960};
    drag.onBeginDrag(e);
    EXPECT_FALSE(animator.enabled()) << "the panel's animation is off while it follows the pointer";
    // The pointer goes 160 to the right and 60 down. At speed 2 the panel moves 60 * 2 = 120 down,
    // and the sideways part is dropped.
    e.position = {700, 900};
    drag.onDrag(e);
    EXPECT_FLOAT_EQ(panel.transform().localPosition.y, rest.y - 120) << "vertical only, times the speed";
    EXPECT_FLOAT_EQ(panel.transform().localPosition.x, rest.x);
    // The pointer is still over the panel and has gone down only 60, yet the panel closes: neither
    // a distance nor leaving the panel is required.
    drag.onEndDrag(e);
    EXPECT_TRUE(animator.enabled());
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_EQ(panel.transform().localPosition, rest);
}
