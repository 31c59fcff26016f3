#include "cards/TimerKist.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "cards/OwnedCount.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/settings.hpp"
#include "world/SavedMoment.hpp"

namespace {

const char* kMomentKey = "sysString";
const char* kCounterKey = "counter";

void hide(const engine::Handle<engine::GameObject>& o) {
    if (o) o->setActive(false);
}
void show(const engine::Handle<engine::GameObject>& o) {
    if (o) o->setActive(true);
}
void flip(const engine::Handle<engine::GameObject>& o) {
    if (o) o->setActive(!o->activeSelf());
}

}  // namespace

std::string TimerKist::waitText(double seconds) {
    auto c = static_cast<float>(seconds);
    int hours = static_cast<int>(std::floor(c / 3600.0f));
    int minutes = static_cast<int>(std::floor(std::fmod(c, 3600.0f) / 60.0f));
    char text[48];
    std::snprintf(text, sizeof text, "Wait %02dh %02d min", hours, minutes);
    return text;
}

std::string TimerKist::nextCollectionAt(std::int64_t dueMs) {
    std::time_t when = static_cast<std::time_t>(dueMs / 1000);
    std::tm local{};
    localtime_r(&when, &local);
    char text[48];
    std::strftime(text, sizeof text, "Next collection at %H:%M", &local);
    return text;
}

void TimerKist::start() {
    auto now = world::Clock::now();
    currentDate = std::chrono::duration<double>(now.time_since_epoch()).count();
    engine::Settings& settings = engine::Settings::current();
    std::string saved = settings.getString(kMomentKey, "");
    if (saved.empty()) return;
    auto moment = world::parseSavedMoment(saved);
    auto savedCounter = world::parseSeconds(settings.getString(kCounterKey, ""));
    if (!moment || !savedCounter) {
        // A broken saved copy would set the chest to nonsense; the running countdown stands.
        engine::log::warnf("chest: the saved countdown ('{}', '{}') cannot be read; it is left as it is",
                           saved, settings.getString(kCounterKey, ""));
        return;
    }
    if (Resetknopje != 0) return;
    counter = *savedCounter - std::chrono::duration<double>(now - *moment).count();
}

void TimerKist::update() {
    counter -= engine::Time::deltaTime;
    if (Resetknopje == 1) {
        counter = kRestartSeconds;
        Resetknopje = 0;
        nextCollectionText.clear();
        // The next hub start replaces the countdown by the saved copy: an older copy would offer the
        // earnings just collected once more.
        save();
    }
    int owned = cards::ownedBuildingCount();
    if (score2) score2->text = std::to_string(owned) + " x 3";
    if (!score) return;
    if (counter <= 0) nextCollectionText.clear();
    if (counter > 0)
        score->text = nextCollectionText.empty() ? waitText(counter) : nextCollectionText;
    else if (owned > 0)
        score->text = "COLLECT DAILY EARNINGS";
    else
        score->text = "You have no buildings";
}

void TimerKist::save() {
    engine::Settings& settings = engine::Settings::current();
    settings.setString(kMomentKey, world::savedMomentText(world::Clock::now()));
    settings.setString(kCounterKey, world::secondsText(counter));
    settings.save();  // a paused app may be ended without another notice
}

void TimerKist::onApplicationPause(bool) {
    save();
}

void TimerKist::onApplicationQuit() {
    save();
}

void TimerKist::onDestroy() {
    // The countdown runs on only while the hub is loaded, and a desktop game is often closed in a
    // battle or the editor with no pause before. Kept here, the time away from the hub counts in full
    // at the next hub start (as a closed app's does), and a first session's countdown is not lost.
    save();
}

void unlockScript::Unlock() {
    hide(panelLock);
    show(panelUnlock);
    hide(closePanel);
    alreadyUnlockingChest = true;
}

void alreadyUnlockingChest::OpenCratePanel() {
    if (!unlockScript::alreadyUnlockingChest) {
        hide(unlockFalseCrate2);
        hide(unlockFalseCrate3);
        flip(unlockFalseCrateItself);
    } else {
        hide(unlockTrueCrate2);
        hide(unlockTrueCrate3);
        hide(confirmPanelCrate1);
        hide(confirmPanelCrate2);
        flip(unlockTrueCrateItself);
    }
}

void confirmCrateToggler::OpenConfirmPanel() {
    hide(truePanelCrate1);
    hide(truePanelCrate2);
    flip(confirmPanelCrateItself);
}
