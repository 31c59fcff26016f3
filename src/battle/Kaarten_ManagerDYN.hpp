#pragma once
// The card manager of the battle: stages the first nine seconds (two intro texts, then the clock, then
// the battle-start flag), runs the two-minute companion clock (which stands once the battle is decided;
// the shipped battle shows only the battle clock), and deals the opening hand once: five
// distinct card numbers from the fixed deck 1..9, four for the hand and one as the next card.
//
// Card numbers 1-3 are the Colt group, 4-6 BuffBill, 7-9 Bocchia. Index n of the per-card and per-slot
// arrays below is the field numbered n (Deck_Card_Favourite_<n>_Status, MainCard<n>Status, ...); index
// 0 is unused.

#include <array>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/template.hpp"
#include "platform/engine/ui_graphic.hpp"

class Kaarten_ManagerDYN : public engine::Component {
public:
    // Set once the battle has begun; process-wide. Cleared when a battle scene is made, so a second
    // battle in one run stages its intro as the first did.
    static inline int begin = 0;

    static constexpr float kStartTime = 120;  // seconds on the companion clock
    // Where the hand copies stand, and the face-layer x of hand slots 2, 3 and 4.
    static constexpr engine::Vector3 kCopyPosition{-0.5f, 1.344643f, -10.97069f};
    static constexpr float kFaceY = 234.9054f, kFaceZ = 10.97069f;
    static constexpr std::array<float, 5> kFaceX{0, 0, 541.11f, 542.2f, 543.26f};

    // Deck and slot state. Status of card n: 0 free, 2 in the hand, 1 the next card.
    std::array<int, 10> Deck_Card_Favourite_Status{};
    std::array<int, 6> MainCardStatus{};     // card number held by slot 1..5; 0 = not dealt yet
    std::array<int, 6> Deck_Card_InGame{};   // number last drawn for slot 1..5
    std::array<int, 6> CardAlreadyInGame{};  // slots 2..5: 0 none pending, 1 pending, 2 accepted (slot 5)
    int Uitzetten = 0, Uitzetten2 = 0, Uitzetten3 = 0, Uitzetten4 = 0;  // slot 2..5 holds its card
    int SelectingFirst = 0, SelectingSecond = 0, SelectingThird = 0, SelectingFourth = 0, SelectingNext = 0;
    int StartingGame = 0;   // 1 while the deal runs
    int StartingGame2 = 0;  // 1 for one step: the deal has just completed
    int StartingGame3 = 0;  // 1 once the hand has been built

    // Staging and clock.
    float wait1sec = 0, wait2sec = 0, wait3sec = 0;  // seconds since the scene started
    engine::Handle<engine::GameObject> BeginText, Begin2Text;
    engine::Handle<engine::Text> timerText;
    engine::Handle<engine::GameObject> panelKlok, Klok, TimePassed, elixirbalk;
    float time = kStartTime;  // seconds left on the companion clock

    // Card templates of the three groups and the next-card previews.
    engine::Template coltCard, buffBillCard, bocchiaCard;
    engine::Handle<engine::GameObject> Colt5, BuffBill5, Bocchia5;

    // The copies placed for hand slots 1..4, and the face layers (first children) of slots 2..4.
    std::array<engine::Handle<engine::GameObject>, 5> handCopies{};
    std::array<engine::Handle<engine::GameObject>, 5> faceLayers{};

    void awake() override;
    void start() override;
    void update() override;
    void UpdateTimer();
    void StartCoundownTimer();  // bound to nothing in code; restarts the companion clock at 2:00

    static int groupOf(int card);  // 0 Colt, 1 BuffBill, 2 Bocchia; -1 for 0 or out of range

private:
    void stageIntro(float t);
    void dealStep();
    bool dealSlot(int s);  // slots 2..5; true when the slot accepted its card this frame
    void buildHand();
    void showNextCardPreview();
    int& switchedOff(int s);
    int draw();
};

// The whole seconds a clock with t seconds left shows: rounded up, so it reads 00:00 only once the time
// is out (and 02:00 for the first second of two minutes); 0 below 0.
int clockSeconds(float t);
// "mm:ss" of clockSeconds(t): 01:00 with 59.7 s left, never 00:60.
std::string clockLabel(float t);
