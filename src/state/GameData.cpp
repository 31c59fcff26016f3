/*
 * Copies the unit balance from a cloud record into the process-wide statistics. The request goes
 * out after a delay, its answer replaces gameDataFireBase, and update publishes that record
 * through a table of pointers on each frame. A late or unreadable answer therefore only means that
 * the record already held is published again.
 */
#include "state/GameData.hpp"

#include "cloud/record_json.hpp"
#include "platform/http/requests.hpp"
#include "state/GlobalVariablesState.hpp"

void GameData::start() {
    invoke(
        "CheckGameData", [this] { CheckGameData(); }, 3.0f);
    // The shared levels begin at 0 and update derives hp, ap and as only at level 1, so without
    // this line those would stay 0.
    lvDon = lvMarlonSquad = lvBuffBill = lvBlackHatGuy = 1;
}

void GameData::CheckGameData() {
    // The answer can arrive after this component is gone; the handle then gives null and the
    // record is dropped.
    engine::Handle<GameData> self(this);
    http::get(GlobalVariablesState::firebaseLinkBeta + "GameStats.json", [self](const http::Response& r) {
        auto record = records::decode<GameDataFireBase>(r.body);
        if (GameData* me = self.get(); me && record) me->gameDataFireBase = *record;
    });
}

namespace {

// Where one unit type's statistics live: in the record, as shared level-1 values, as current values.
struct UnitFields {
    // Pointers to members, applied to the record held at that moment; the shared values are
    // static, so plain pointers reach them.
    int GameDataFireBase::*recHp;
    int GameDataFireBase::*recAp;
    float GameDataFireBase::*recAs, GameDataFireBase::*recRs, GameDataFireBase::*recRw,
        GameDataFireBase::*recWs;
    int *lv1hp, *lv1ap;
    float *lv1as, *lv1rs, *lv1rw, *lv1ws;
    int* level;
    int *hp, *ap;
    float *as, *rs, *rw, *ws;
};

// T is pasted onto each prefix, so WIJK_UNIT(Don) pairs the record's lv1hpDon with the shared
// lv1hpDon and hpDon. A new unit type needs all these names in both structs.
#define WIJK_UNIT(T)                                                                                    \
    UnitFields {                                                                                        \
        &GameDataFireBase::lv1hp##T, &GameDataFireBase::lv1ap##T, &GameDataFireBase::lv1as##T,          \
            &GameDataFireBase::lv1rs##T, &GameDataFireBase::lv1rw##T, &GameDataFireBase::lv1ws##T,      \
            &GameDataStats::lv1hp##T, &GameDataStats::lv1ap##T, &GameDataStats::lv1as##T,               \
            &GameDataStats::lv1rs##T, &GameDataStats::lv1rw##T, &GameDataStats::lv1ws##T,               \
            &GameDataStats::lv##T, &GameDataStats::hp##T, &GameDataStats::ap##T, &GameDataStats::as##T, \
            &GameDataStats::rs##T, &GameDataStats::rw##T, &GameDataStats::ws##T                         \
    }

// In the order the statistics are refreshed.
const UnitFields kUnits[] = {WIJK_UNIT(Don), WIJK_UNIT(BuffBill), WIJK_UNIT(MarlonSquad),
                             WIJK_UNIT(BlackHatGuy)};

#undef WIJK_UNIT

}  // namespace

void GameData::update() {
    const GameDataFireBase& r = gameDataFireBase;
    for (const UnitFields& u : kUnits) {
        *u.lv1hp = r.*u.recHp;
        *u.lv1ap = r.*u.recAp;
        *u.lv1as = r.*u.recAs;
        *u.lv1rs = r.*u.recRs;
        *u.lv1rw = r.*u.recRw;
        *u.lv1ws = r.*u.recWs;
        if (*u.level == 1) {  // no rule exists for other levels: they keep their values
            *u.hp = *u.lv1hp;
            *u.ap = *u.lv1ap;
            *u.as = *u.lv1as;
        }
        *u.rs = *u.lv1rs;
        *u.rw = *u.lv1rw;
        *u.ws = *u.lv1ws;
    }
    // Must follow the loop, which has just written the record's numbers, so that the fixed ones
    // win; rs, rw and ws still come from the record.
    if (lvDon == 1) {
        hpDon = kDonHp;
        apDon = kDonAp;
        asDon = kDonAs;
    }
}
