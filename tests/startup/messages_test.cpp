// The messages the player reads: a look per kind, and failures of the cloud told in the player's words
// with the transport's own text only in the log.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "content/UiBuilder.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/engine/log.hpp"
#include "platform/http/failure_words.hpp"
#include "startup/MessagePopup.hpp"
#include "support/contrast.hpp"

using namespace engine;
using testsupport::contrast;
using testsupport::luminance;

namespace {

// Alpha is left out, and each channel may differ by just under 0.02, so rounding in a colour does
// not matter: reds of 0.50 and 0.51 match, 0.50 and 0.53 do not.
bool same(Color a, Color b) {
    return std::fabs(a.r - b.r) < 0.02f && std::fabs(a.g - b.g) < 0.02f && std::fabs(a.b - b.b) < 0.02f;
}

// Builds by hand the popup that MessagePopup expects: a Box whose own image is the frame, with the
// Fill image and the Text as its children. The raw pointers let a test read colours and text
// directly; the handles give the popup the same objects.
struct MessageFixture : ::testing::Test {
    Engine engine;
    MessagePopup* popup = nullptr;
    Image* frame = nullptr;
    Image* box = nullptr;
    Text* text = nullptr;

    void SetUp() override {
        auto& o = createObject("MessagePopup");
        o.tag = "messagePopup";
        popup = &o.addComponent<MessagePopup>();
        auto& b = createObject("Box", &o);
        frame = &b.addComponent<Image>();
        box = &createObject("Fill", &b).addComponent<Image>();
        text = &createObject("Text", &b).addComponent<Text>();
        popup->panel = Handle<GameObject>(b);
        popup->frame = Handle<Image>(frame);
        popup->box = Handle<Image>(box);
        popup->label = Handle<Text>(text);
        // The panel starts hidden, so finding it active after the first message proves that
        // telling opened it. Fill and Text sit under Box and are hidden with it.
        b.setActive(false);
    }
};

}  // namespace

TEST_F(MessageFixture, should_give_each_kind_a_box_and_frame_of_its_own_with_readable_text) {
    const MessageKind kinds[] = {MessageKind::Success, MessageKind::Warning, MessageKind::Error};
    // The order matters further down: Error is at index 2, and boxes[2] is later taken as the
    // error's look.
    Color boxes[3], frames[3];
    for (int i = 0; i < 3; ++i) {
        MessagePopup::tell("a message", kinds[i]);
        ASSERT_TRUE(popup->panel->activeSelf());
        EXPECT_EQ(text->text, "a message");
        boxes[i] = box->color;
        frames[i] = frame->color;
        // Text has to stand out from the fill far more than the frame does, hence 4.5 here and 1.5
        // for the frame.
        EXPECT_GT(contrast(text->color, box->color), 4.5f) << "kind " << i;
        EXPECT_GT(contrast(frame->color, box->color), 1.5f) << "the frame stands out, kind " << i;
    }
    // Starting j at i + 1 compares each pair once: 0 with 1, 0 with 2, 1 with 2.
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) {
            EXPECT_FALSE(same(boxes[i], boxes[j])) << i << " and " << j;
            EXPECT_FALSE(same(frames[i], frames[j])) << i << " and " << j;
        }
    // A message told without a kind is an error, and takes the error's look after a success.
    MessagePopup::tell("Something failed");
    EXPECT_EQ(popup->kind(), MessageKind::Error);
    EXPECT_TRUE(same(box->color, boxes[2]));
    // A success goes after its time; an error, which says more, stays longer.
    for (MessageKind kind : {MessageKind::Success, MessageKind::Error}) {
        MessagePopup::tell("a message", kind);
        int frames = 0;
        // Counts the frames until the panel hides. The cap of 600 frames, 10 s at 60 per second,
        // makes a popup that never closes fail the next check instead of hanging the test, so both
        // display times must stay below it.
        for (; frames < 600 && popup->panel->activeSelf(); ++frames) engine.step(1.0f / 60);
        EXPECT_FALSE(popup->panel->activeSelf());
        const float shown = frames / 60.0f;
        // Frames become seconds, so 180 frames read as 3.0 s. The tolerance of 0.05 s allows three
        // frames either way.
        EXPECT_NEAR(shown, kind == MessageKind::Error ? popup->errorSeconds : popup->showSeconds, 0.05f);
    }
}

TEST(FailureWords, should_tell_a_transport_failure_in_the_players_words_and_the_raw_text_only_in_the_log) {
    struct Case {
        const char* failure;
        const char* words;
    };
    // Each row pairs a raw failure with the words expected for it. Several rows carry extra text
    // around the status, before it as in "sign-up failed: HTTP 502" or after it, and must still be
    // recognised.
    const Case cases[] = {
        {"Empty reply from server", "the cloud cannot be reached"},
        {"Couldn't connect to server", "the cloud cannot be reached"},
        {"Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server",
         "the cloud cannot be reached"},
        {"Could not resolve host: cloud.invalid", "the cloud cannot be reached"},
        {"Recv failure: Connection reset by peer", "the cloud cannot be reached"},
        {"Timeout was reached", "the cloud did not answer in time"},
        {"Operation timed out after 60000 milliseconds with 0 bytes received",
         "the cloud did not answer in time"},
        {"HTTP 503", "the cloud is having trouble"},
        {"HTTP 500: database is locked", "the cloud is having trouble"},
        {"sign-up failed: HTTP 502", "the cloud is having trouble"},
        {"HTTP 401: Permission denied", "the cloud did not allow it"},
        {"HTTP 403: Permission denied", "the cloud did not allow it"},
        {"HTTP 429: Too many sign-ups", "the cloud is busy"},
        {"HTTP 412", "it changed on the cloud at the same moment"},
        {"HTTP 400: Invalid data", "the cloud did not accept it"},
        {"answer too large (more than 67108864 bytes)", "the cloud's answer could not be read"},
        {"", "something went wrong on the way to the cloud"},
        // The game's own reasons stand as they are.
        {"no answer from the cloud", "no answer from the cloud"},
        {"the building now belongs to another player", "the building now belongs to another player"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        EXPECT_EQ(http::playerWords(c.failure), c.words);
        // The capture has to exist before failureMessage runs, since that call does the logging. A
        // new one for each row keeps an earlier row's text from satisfying this one.
        engine::log::Capture log;
        std::string told =
            http::failureMessage("The battle could not open", c.failure, "Try again in a moment.");
        // The parts join as what failed, a colon, the words, a full stop and the advice. "HTTP
        // 412" gives "The battle could not open: it changed on the cloud at the same moment. Try
        // again in a moment."
        EXPECT_EQ(told, std::string("The battle could not open: ") + c.words + ". Try again in a moment.");
        // The row with an empty failure has no raw text to look for in the log.
        if (*c.failure) {
            EXPECT_TRUE(log.contains(c.failure)) << "the log keeps the failure's own text";
        }
    }
    // Without advice the message ends at the full stop, with no trailing space.
    EXPECT_EQ(http::failureMessage("Saving failed", "HTTP 503"),
              "Saving failed: the cloud is having trouble.");
}

// The screen of a fault that stops the start wears the error's look of the messages.
TEST_F(MessageFixture, should_give_the_error_screen_the_look_of_an_error_message) {
    auto& parent = createObject("Canvas");
    content::ui::errorScreen(parent, "title", "text", "detail", [] {});
    // The expected colours come from lookOf, the popup's own source, so a change to the error look
    // must reach the screen too or this test fails.
    const MessagePopup::Look look = MessagePopup::lookOf(MessageKind::Error);
    auto* frameOfScreen = engine::InputDriver::findShown("ErrorScreen/Box");
    auto* fill = engine::InputDriver::findShown("ErrorScreen/Box/Fill");
    // Stops the test here if either object is not found, because the checks below dereference both
    // pointers.
    ASSERT_TRUE(frameOfScreen && fill);
    EXPECT_TRUE(same(frameOfScreen->getComponent<Image>()->color, look.frame));
    EXPECT_TRUE(same(fill->getComponent<Image>()->color, look.box));
}
