#pragma once
// The battle's screen: the opening text, the battle clock with its cues (the 60 s and 30 s
// announcements, a final-seconds banner, a number for each of the last ten seconds, the clock blinking
// red and white, a red veil), the result, and the two elixir bars.
//
// The clock shows the whole seconds left rounded up (clockSeconds), so it reads 00:00 only once the
// time is out; every cue of the last seconds keys on the same whole second, so the big "10" shows
// exactly while the clock reads 00:10. Once the battle is decided nothing on this screen counts on:
// the clock stands, the cues are cleared, and the elixir bars neither refill nor change their figure.
//
// Everything here counts from the battle's start (BattleRecorder::running(): the step after the
// defence was placed): the opening, the clock and the elixir bars wait for it.
//
// The battle is won in the first running frame in which nothing tagged "Don" is left while more than
// 0.1 s is on the clock, and lost when the clock runs out first. Either way the game then runs at half
// speed until the battle is left: when a scene load starts after the result (the way back) or the
// component goes with its scene, normal speed is put back, so the hub never runs at half speed.
//
// Stopwatches time3..time36 are cueTime[3..36] with their running flags cueTimeCheck[3..36];
// colorCheck, colorCheck2..colorCheck11 are colorCheck[1..11].

#include <array>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

class UIScript : public engine::Component {
public:
    static inline engine::Handle<UIScript> instance;  // the scene's UIScript, set on start-up
    static inline float timeInSecondsSTATIC = 0;      // timeInSeconds at the end of the previous frame

    static constexpr float kEndTimeScale = 0.5f;   // the game's speed once the battle is decided
    static constexpr float kOpeningSeconds = 2;    // the opening's two lines, before the clock runs
    static constexpr const char* kTimeUpText = "Time is up";
    static constexpr const char* kGivenUpText = "You gave up";

    // Clock and result.
    float timeInSeconds = 120;  // seconds left; scene setting
    engine::Handle<engine::Text> timeText;
    std::string minutes, seconds;  // the parts last written to timeText
    bool checkStart = false;       // the clock runs
    engine::Handle<engine::GameObject> WinPanel, LosePanel;
    engine::Handle<engine::Text> LoseLine;  // [opt] the loss panel's line: says why the battle was lost
    engine::Handle<engine::GameObject> BeginText;  // two children: the lines of the opening text

    // Cues.
    engine::Handle<engine::GameObject> Sec60T1, Sec60T2, Sec60T3, Sec30T1, Sec30T2, Sec30T3;
    bool once60 = false, once30 = false;
    std::array<engine::Handle<engine::GameObject>, 11> Sec{};  // Sec[0] the banner, Sec[1..10] the numbers
    std::array<bool, 12> colorCheck{};
    std::array<float, 37> cueTime{};
    std::array<bool, 37> cueTimeCheck{};
    engine::Handle<engine::Image> damageImage;
    engine::Color flashColour{1, 0, 0, 0.1f};
    float flashSpeed = 2;

    // Elixir bars: the spendable bar (one elixir = 0.1) and its smooth companion.
    engine::Handle<engine::Image> progressBar, progressBar2;
    engine::Handle<engine::Text> ElixerText;
    float time = 0, time2 = 0;  // refill stopwatches of the two bars
    bool timeCheck = false, time2Check = false;

    // The whole elixir a fill of the spendable bar pays for (the dearest card it lets be played): the
    // one figure the bar, its label and the pip meter show.
    static int wholeElixir(float fill);
    int elixir() const;
    // How far the next elixir has come, 0 to 1 (0 while the bar is full or the battle is decided).
    float nextElixir() const;

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;
    void NextFunc();
    void NextFunc2();

    // The "Give up" control (through BattleRecorder): the battle is lost at once, the loss panel shows.
    void GiveUp();

    bool won() const { return won_; }
    bool decided() const { return won_ || lost_; }
    bool lost() const { return lost_; }  // also after a give-up
    bool givenUp() const { return givenUp_; }

private:
    void clockAndResult(float dt);
    void announcements();
    void finalSecondsCues();
    void clearCues();  // at the result: no announcement, banner or number stays on screen
    void clockColour();
    void redTint(float dt);
    void elixirBars();
    void endSpeed();
    bool won_ = false, lost_ = false, leaving_ = false, givenUp_ = false;
    bool opening_ = false;  // the opening sequence has been started
};
