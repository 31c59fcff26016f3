#include "battle/UIScript.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "battle/BattleRecorder.hpp"
#include "battle/DragGameObject.hpp"
#include "battle/Kaarten_ManagerDYN.hpp"

namespace {

bool donExists() {
    return engine::findWithTag("Don") != nullptr;
}

void show(const engine::Handle<engine::GameObject>& o, bool shown) {
    if (o) o->setActive(shown);
}

engine::Text* labelOf(const engine::Handle<engine::GameObject>& o) {
    return o ? o->getComponentInChildren<engine::Text>(true) : nullptr;
}

void setAlpha(const engine::Handle<engine::GameObject>& o, float a) {
    if (auto* t = labelOf(o)) t->color.a = a;
}

// A final-seconds cue: the whole seconds on the clock while it is handled and its fade times, with the
// stopwatches and done flag it owns.
struct Cue {
    int sec;                  // Sec[sec]
    int from, to;             // handled while the clock shows from..to whole seconds
    float fadeIn, hold, out;  // seconds
    int inWatch, holdWatch, outWatch;
    int done;  // colorCheck index
};

constexpr std::array<Cue, 11> kCues{{
    {0, 11, 14, 0.7f, 2.5f, 0.4f, 35, 35, 36, 11},  // the banner, until the "10" comes
    {10, 10, 10, 0.2f, 0.2f, 0.3f, 5, 6, 7, 1},
    {9, 9, 9, 0.2f, 0.2f, 0.3f, 8, 9, 10, 2},
    {8, 8, 8, 0.2f, 0.2f, 0.3f, 11, 12, 13, 3},
    {7, 7, 7, 0.2f, 0.2f, 0.3f, 14, 15, 16, 4},
    {6, 6, 6, 0.2f, 0.2f, 0.3f, 17, 18, 19, 5},
    {5, 5, 5, 0.2f, 0.2f, 0.3f, 20, 21, 22, 6},
    {4, 4, 4, 0.2f, 0.2f, 0.3f, 23, 24, 25, 7},
    {3, 3, 3, 0.2f, 0.2f, 0.3f, 26, 27, 28, 8},
    {2, 2, 2, 0.2f, 0.2f, 0.3f, 29, 30, 31, 9},
    {1, 1, 1, 0.2f, 0.2f, 0.3f, 32, 33, 34, 10},
}};

}  // namespace

void UIScript::awake() {
    // A new battle starts at normal speed, whatever the last one left.
    engine::Time::timeScale = 1;
}

void UIScript::start() {
    instance = this;
    show(BeginText, true);
    if (BeginText) {
        if (auto* a = BeginText->child(0)) a->setActive(true);
        if (auto* b = BeginText->child(1)) b->setActive(false);
    }
}

void UIScript::NextFunc() {
    if (BeginText) {
        if (auto* a = BeginText->child(0)) a->setActive(false);
        if (auto* b = BeginText->child(1)) b->setActive(true);
    }
    invoke(
        "NextFunc2", [this] { NextFunc2(); }, kOpeningSeconds / 2);
}

void UIScript::NextFunc2() {
    if (BeginText) {
        for (auto* c : BeginText->children()) c->setActive(false);
        BeginText->setActive(false);
    }
    checkStart = true;
}

void UIScript::onDestroy() {
    // Leaving the battle by any way puts the game back to normal speed.
    if (won_ || lost_) engine::Time::timeScale = 1;
    if (instance.get() == this) instance = nullptr;
}

void UIScript::GiveUp() {
    if (won_ || lost_) return;
    lost_ = givenUp_ = true;
    checkStart = false;  // the clock stops where it stands
    if (LoseLine) LoseLine->text = kGivenUpText;
    clearCues();
    show(LosePanel, true);
    endSpeed();
}

int UIScript::wholeElixir(float fill) {
    int n = 0;
    while (n < 10 && DragGameObject::affordable(fill, n + 1)) ++n;
    return n;
}

int UIScript::elixir() const {
    return progressBar ? wholeElixir(progressBar->fillAmount()) : 0;
}

float UIScript::nextElixir() const {
    if (decided() || !timeCheck) return 0;
    return std::clamp(time / 3, 0.0f, 1.0f);
}

void UIScript::update() {
    // Until the battle runs (its defence placed) nothing counts: the opening, the clock and the
    // elixir all count from the battle's start.
    if (!BattleRecorder::running()) {
        timeInSecondsSTATIC = timeInSeconds;
        return;
    }
    if (!opening_) {
        opening_ = true;
        invoke(
            "NextFunc", [this] { NextFunc(); }, kOpeningSeconds / 2);
    }
    float dt = engine::Time::deltaTime;
    timeInSecondsSTATIC = timeInSeconds;
    for (std::size_t i = 3; i < cueTime.size(); ++i)
        if (cueTimeCheck[i]) cueTime[i] += dt;
    bool decidedBefore = decided();
    if (!decidedBefore) {
        if (timeCheck) time += dt;
        if (time2Check) time2 += dt;
    }

    // After the result, a scene load is the way back: normal speed from here on, so the hub's
    // first frames never run at half speed.
    if ((won_ || lost_) && !leaving_ && engine::scenes().isPending()) {
        leaving_ = true;
        engine::Time::timeScale = 1;
    }

    if (checkStart) {
        clockAndResult(dt);
        announcements();
        if (timeInSeconds <= 18 && donExists()) {
            finalSecondsCues();
            redTint(dt);
        }
    }
    // The elixir stands once the battle is decided: nothing more can be played.
    if (!decidedBefore) elixirBars();
}

void UIScript::endSpeed() {
    // A loss calls this again in every later frame; without leaving_ it would undo the normal
    // speed that update has put back for the scene load.
    if (!leaving_) engine::Time::timeScale = kEndTimeScale;
}

void UIScript::clockAndResult(float dt) {
    float& t = timeInSeconds;
    if (t > 0.1f) {
        t -= dt;
        int whole = clockSeconds(t);
        minutes = fmt::format("{:02}", whole / 60);
        seconds = fmt::format("{:02}", whole % 60);
        if (!donExists()) {
            clearCues();
            show(WinPanel, true);
            won_ = true;
            endSpeed();
            checkStart = false;
        }
    } else {
        t = 0;
        minutes = seconds = "00";
        if (!lost_) clearCues();
        show(LosePanel, true);
        lost_ = true;
        endSpeed();
    }
    if (timeText) timeText->text = minutes + ":" + seconds;
}

void UIScript::announcements() {
    float t = timeInSeconds;
    auto fade = [](const engine::Handle<engine::GameObject>& o, float a) { setAlpha(o, std::min(a, 1.0f)); };
    if (t <= 60 && !once60 && donExists()) {
        cueTimeCheck[3] = true;
        // Doubling the stopwatch gives full alpha after 0.5 s: 0.2 s into the cue it is 0.4. From
        // 57 s on once60 keeps this fade from running again.
        for (auto* o : {&Sec60T1, &Sec60T2, &Sec60T3}) fade(*o, 2 * cueTime[3]);
    }
    if (t <= 57) {
        once60 = true;
        for (auto* o : {&Sec60T1, &Sec60T2, &Sec60T3}) show(*o, false);
    }
    if (t <= 30 && !once30 && donExists()) {
        cueTimeCheck[4] = true;
        for (auto* o : {&Sec30T1, &Sec30T2, &Sec30T3}) fade(*o, 2 * cueTime[4]);
    }
    if (t <= 27 && donExists()) {
        once30 = true;
        for (auto* o : {&Sec30T1, &Sec30T2, &Sec30T3}) show(*o, false);
    }
}

void UIScript::clearCues() {
    for (auto* o : {&Sec60T1, &Sec60T2, &Sec60T3, &Sec30T1, &Sec30T2, &Sec30T3}) show(*o, false);
    for (auto& s : Sec) setAlpha(s, 0);
}

void UIScript::finalSecondsCues() {
    int shown = clockSeconds(timeInSeconds);
    for (const Cue& c : kCues) {
        // A cue whose second has passed is gone, even when a long frame cut its fade short.
        if (shown < c.from) setAlpha(Sec[c.sec], 0);
        if (shown < c.from || shown > c.to) continue;
        if (c.sec >= 1 && c.sec <= 9) clockColour();  // the colour is set before the window's cue
        auto& label = Sec[c.sec];
        if (!colorCheck[c.done]) {
            cueTimeCheck[c.inWatch] = true;
            float a = std::min(cueTime[c.inWatch] / c.fadeIn, 1.0f);
            setAlpha(label, a);
            if (a != 1) continue;
            cueTimeCheck[c.holdWatch] = true;
            colorCheck[c.done] = true;
        }
        if (cueTime[c.holdWatch] > c.hold) {
            cueTimeCheck[c.outWatch] = true;
            setAlpha(label, std::max(1 - cueTime[c.outWatch] / c.out, 0.0f));
        }
    }
    if (shown == 0) clockColour();
}

void UIScript::clockColour() {
    if (!timeText) return;
    int shown = clockSeconds(timeInSeconds);
    if (shown > 9) return;
    // Red on 00:09, white on 00:08, and so on; white again at 00:00.
    timeText->color = shown % 2 == 1 ? engine::Color{1, 0, 0, 1} : engine::Color::white;
}

void UIScript::redTint(float dt) {
    float t = timeInSeconds;
    if (!damageImage || !(t > 0 && clockSeconds(t) <= 10)) return;
    if (!(damageImage->color == flashColour))
        damageImage->color = flashColour;
    else
        damageImage->color = engine::Color::lerp(damageImage->color, engine::Color::clear, flashSpeed * dt);
}

void UIScript::elixirBars() {
    if (progressBar2) {
        if (progressBar2->fillAmount() < 1) {
            time2Check = true;
            if (time2 >= 0.1f) {
                progressBar2->setFillAmount(progressBar2->fillAmount() + time2 / 30);
                time2 = 0;
            }
        }
        if (progressBar2->fillAmount() >= 1) {
            time2Check = false;
            time2 = 0;
        }
    }
    if (progressBar) {
        if (progressBar->fillAmount() < 1) {
            timeCheck = true;
            if (time >= 3) {
                progressBar->setFillAmount(progressBar->fillAmount() + 0.1f);
                time = 0;
            }
        }
        if (progressBar->fillAmount() >= 1) {
            timeCheck = false;
            time = 0;
        }
        if (ElixerText) ElixerText->text = std::to_string(elixir());
    }
}
