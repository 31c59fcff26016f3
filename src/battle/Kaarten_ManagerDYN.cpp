/*
 * Runs the opening of a battle: the timed intro texts, the countdown clock, and the deal of four
 * hand cards plus the next one. update adds up the waiting time, stageIntro raises begin once it
 * is long enough, and from then on UpdateTimer counts down. Beside this, dealStep fills
 * MainCardStatus slot by slot, and when slot 5 is settled buildHand makes the hand from slots 1 to
 * 4. Deck_Card_Favourite_Status guards against repeats: 2 marks a card in the hand, 1 the next
 * card.
 */
#include "battle/Kaarten_ManagerDYN.hpp"

#include <fmt/format.h>

#include <cmath>

#include "battle/BattleRecorder.hpp"
#include "battle/CardDataHolders.hpp"
#include "battle/UIScript.hpp"

namespace {

void show(const engine::Handle<engine::GameObject>& o, bool shown) {
    if (o) o->setActive(shown);
}

}  // namespace

// Rounds up, so a started second still counts in full: 59.2 gives 60, shown as 01:00, and 00:00
// appears only when no time is left.
int clockSeconds(float t) {
    return t > 0 ? static_cast<int>(std::ceil(t)) : 0;
}

std::string clockLabel(float t) {
    int whole = clockSeconds(t);
    return fmt::format("{:02}:{:02}", whole / 60, whole % 60);
}

// Cards 1 to 3 give group 0, 4 to 6 group 1 and 7 to 9 group 2. The -1 for other numbers makes the
// callers build or show nothing.
int Kaarten_ManagerDYN::groupOf(int card) {
    if (card < 1 || card > 9) return -1;
    return (card - 1) / 3;
}

void Kaarten_ManagerDYN::awake() {
    // A new battle starts fresh: the flag is process-wide and would otherwise still be up from the last.
    begin = 0;
}

void Kaarten_ManagerDYN::start() {
    StartingGame = 1;
    SelectingFirst = 1;
    SelectingNext = 1;
}

void Kaarten_ManagerDYN::update() {
    showNextCardPreview();
    // The intro and this clock count from the battle's start, as the battle clock does.
    float dt = BattleRecorder::running() ? engine::Time::deltaTime : 0;
    wait1sec += dt;
    wait2sec += dt;
    wait3sec += dt;
    if (time <= 1) {
        show(TimePassed, true);
        show(Klok, false);
    }
    // Running this before the begin check lets the clock start in the same frame in which the wait
    // passes 9 seconds.
    stageIntro(wait1sec);
    if (begin == 1) {
        UpdateTimer();
        show(elixirbalk, true);
    }
    // The deal goes first, so the hand is built in the very frame that settles the last slot.
    if (StartingGame == 1) dealStep();
    if (StartingGame2 == 1) buildHand();
}

void Kaarten_ManagerDYN::stageIntro(float t) {
    // Hiding comes after showing, so the first text shows for 2 < t <= 4, the second for 5 < t <= 6.
    if (t > 2 && t < 5) show(BeginText, true);
    if (t > 4) show(BeginText, false);
    if (t > 5 && t < 7) show(Begin2Text, true);
    if (t > 6) show(Begin2Text, false);
    if (t > 7) {
        if (timerText) timerText->gameObject().setActive(true);
        show(panelKlok, true);
    }
    if (t > 9) begin = 1;
}

void Kaarten_ManagerDYN::UpdateTimer() {
    // The result stops every clock of the battle.
    UIScript* ui = UIScript::instance.get();
    if (!timerText || (ui && ui->decided())) return;
    // The time may run below zero; clockLabel then keeps showing 00:00.
    time -= engine::Time::deltaTime;
    timerText->text = clockLabel(time);
}

void Kaarten_ManagerDYN::StartCoundownTimer() {
    if (!timerText) return;
    time = kStartTime;
    timerText->text = clockLabel(time);
    // Dropping the earlier repeat first keeps a second call from leaving two repeats that both
    // take time off.
    cancelInvoke("UpdateTimer");
    invoke(
        "UpdateTimer", [this] { UpdateTimer(); }, 0, 0.01667f);
}

int Kaarten_ManagerDYN::draw() {
    return BattleRecorder::dealRandom().range(1, 10);
}

// Returns a reference so that dealSlot can set the flag as well as read it. Slot 5 falls under the
// default.
int& Kaarten_ManagerDYN::switchedOff(int s) {
    switch (s) {
        case 2:
            return Uitzetten;
        case 3:
            return Uitzetten2;
        case 4:
            return Uitzetten3;
        default:
            return Uitzetten4;
    }
}

// Each slot opens only when the one before it has closed. dealSlot changes those flags at once, so
// without repeats all five slots are dealt in a single frame.
void Kaarten_ManagerDYN::dealStep() {
    if (SelectingFirst == 1) {
        int n = draw();
        Deck_Card_InGame[1] = n;
        Deck_Card_Favourite_Status[n] = 2;
        MainCardStatus[1] = n;
        SelectingFirst = 0;
        SelectingSecond = 1;
    }
    // A slot whose draw repeats a hand card draws again next frame; the later slots wait for it.
    if (SelectingSecond == 1 && SelectingFirst == 0 && !dealSlot(2)) return;
    if (SelectingThird == 1 && SelectingSecond == 0 && !dealSlot(3)) return;
    if (SelectingFourth == 1 && SelectingThird == 0 && !dealSlot(4)) return;
    if (SelectingNext == 1 && SelectingFirst == 0 && SelectingSecond == 0 && SelectingThird == 0 &&
        SelectingFourth == 0)
        dealSlot(5);
}

// Returns true once the slot is settled and false while it must wait. If slot 1 holds card 5 and
// slot 2 draws 5 as well, the status is 2, so slot 2's draw is released and a new one is made on
// the next call.
bool Kaarten_ManagerDYN::dealSlot(int s) {
    int& off = switchedOff(s);
    if (CardAlreadyInGame[s] == 0 && off == 0) {
        Deck_Card_InGame[s] = draw();
        CardAlreadyInGame[s] = 1;
    }
    if (off != 0) return true;
    int n = Deck_Card_InGame[s];
    int status = Deck_Card_Favourite_Status[n];
    if (status == 2) {
        CardAlreadyInGame[s] = 0;
        return false;
    }
    if (status != 0) return false;  // stays pending
    Deck_Card_Favourite_Status[n] = s == 5 ? 1 : 2;
    MainCardStatus[s] = n;
    off = 1;
    switch (s) {
        case 2:
            SelectingSecond = 0, SelectingThird = 1;
            break;
        case 3:
            SelectingThird = 0, SelectingFourth = 1;
            break;
        case 4:
            SelectingFourth = 0, SelectingNext = 1;
            break;
        default:
            StartingGame = 0, StartingGame2 = 1;
            break;
    }
    CardAlreadyInGame[s] = s == 5 ? 2 : 0;
    return true;
}

void Kaarten_ManagerDYN::buildHand() {
    // Clearing this flag first makes the hand a one-time build.
    StartingGame2 = 0;
    StartingGame3 = 1;
    for (int s = 1; s <= 4; ++s) {
        const engine::Template* t = nullptr;
        // The template follows the group, not the card: cards 4 and 5 both give buffBillCard.
        switch (groupOf(MainCardStatus[s])) {
            case 0:
                t = &coltCard;
                break;
            case 1:
                t = &buffBillCard;
                break;
            case 2:
                t = &bocchiaCard;
                break;
            default:
                break;
        }
        if (!t || !*t) continue;
        engine::GameObject& copy = t->instantiate(kCopyPosition, engine::Quaternion::identity());
        handCopies[s] = &copy;
        if (s >= 2) {
            if (engine::GameObject* face = copy.child(0)) {
                faceLayers[s] = face;
                face->transform().localPosition = {kFaceX[s], kFaceY, kFaceZ};
            }
        }
        // The setter is given the slot number, not the number of the card drawn.
        if (auto* setter = copy.getComponentInChildren<CardSetter>(true)) setter->Card = s;
    }
}

// Until slot 5 holds a card from 1 to 9 the three previews are left untouched; after that exactly
// one group matches.
void Kaarten_ManagerDYN::showNextCardPreview() {
    int g = groupOf(MainCardStatus[5]);
    if (g < 0) return;
    show(Colt5, g == 0);
    show(BuffBill5, g == 1);
    show(Bocchia5, g == 2);
}
