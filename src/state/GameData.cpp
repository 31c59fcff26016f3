#include "state/GameData.hpp"

#include "cloud/record_json.hpp"
#include "platform/http/requests.hpp"
#include "state/GlobalVariablesState.hpp"

void GameData::start() {
    invoke("CheckGameData", [this] { CheckGameData(); }, 3.0f);
    lvDon = lvMarlonSquad = lvBuffBill = lvBlackHatGuy = 1;
}

void GameData::CheckGameData() {
    engine::Handle<GameData> self(this);
    http::get(GlobalVariablesState::firebaseLinkBeta + "GameStats.json", [self](const http::Response& r) {
        auto record = records::decode<GameDataFireBase>(r.body);
        if (GameData* me = self.get(); me && record) me->gameDataFireBase = *record;
    });
}

namespace {

// One unit type's six statistics: from the record into the level-1 fields, then into the current ones.
void follow(const int& recHp, const int& recAp, const float& recAs, const float& recRs, const float& recRw,
            const float& recWs, int& lv1hp, int& lv1ap, float& lv1as, float& lv1rs, float& lv1rw, float& lv1ws,
            int level, int& hp, int& ap, float& as, float& rs, float& rw, float& ws) {
    lv1hp = recHp;
    lv1ap = recAp;
    lv1as = recAs;
    lv1rs = recRs;
    lv1rw = recRw;
    lv1ws = recWs;
    if (level == 1) {
        hp = lv1hp;
        ap = lv1ap;
        as = lv1as;
    }
    rs = lv1rs;
    rw = lv1rw;
    ws = lv1ws;
}

} // namespace

void GameData::update() {
    const GameDataFireBase& r = gameDataFireBase;
    follow(r.lv1hpDon, r.lv1apDon, r.lv1asDon, r.lv1rsDon, r.lv1rwDon, r.lv1wsDon, lv1hpDon, lv1apDon, lv1asDon,
           lv1rsDon, lv1rwDon, lv1wsDon, lvDon, hpDon, apDon, asDon, rsDon, rwDon, wsDon);
    follow(r.lv1hpBuffBill, r.lv1apBuffBill, r.lv1asBuffBill, r.lv1rsBuffBill, r.lv1rwBuffBill, r.lv1wsBuffBill,
           lv1hpBuffBill, lv1apBuffBill, lv1asBuffBill, lv1rsBuffBill, lv1rwBuffBill, lv1wsBuffBill, lvBuffBill,
           hpBuffBill, apBuffBill, asBuffBill, rsBuffBill, rwBuffBill, wsBuffBill);
    follow(r.lv1hpMarlonSquad, r.lv1apMarlonSquad, r.lv1asMarlonSquad, r.lv1rsMarlonSquad, r.lv1rwMarlonSquad,
           r.lv1wsMarlonSquad, lv1hpMarlonSquad, lv1apMarlonSquad, lv1asMarlonSquad, lv1rsMarlonSquad,
           lv1rwMarlonSquad, lv1wsMarlonSquad, lvMarlonSquad, hpMarlonSquad, apMarlonSquad, asMarlonSquad,
           rsMarlonSquad, rwMarlonSquad, wsMarlonSquad);
    follow(r.lv1hpBlackHatGuy, r.lv1apBlackHatGuy, r.lv1asBlackHatGuy, r.lv1rsBlackHatGuy, r.lv1rwBlackHatGuy,
           r.lv1wsBlackHatGuy, lv1hpBlackHatGuy, lv1apBlackHatGuy, lv1asBlackHatGuy, lv1rsBlackHatGuy,
           lv1rwBlackHatGuy, lv1wsBlackHatGuy, lvBlackHatGuy, hpBlackHatGuy, apBlackHatGuy, asBlackHatGuy,
           rsBlackHatGuy, rwBlackHatGuy, wsBlackHatGuy);
    if (lvDon == 1) {
        hpDon = kDonHp;
        apDon = kDonAp;
        asDon = kDonAs;
    }
}
