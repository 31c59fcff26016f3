/*
 * Ties record fields to their JSON member names in one place, so that writing, reading and the
 * list of names the parser keeps cannot drift apart. The overloads share one name, and the
 * record's type picks one of them at compile time. The visitor meets fields of several types, so
 * it has to be generic. Its return value is dropped: a visitor that wants to stop early keeps its
 * own flag, as readInto does. A field left out here is neither written nor read.
 */
#pragma once
// Internal to the record encoding: the fields of every record, in declaration order, with their JSON
// member names. forEachField(record, visit) calls visit(name, field) once per field; it works on
// const and non-const records alike.

#include <concepts>
#include <type_traits>

#include "cloud/records.hpp"

namespace records::detail {

// Dropping const lets one overload serve both writeFields, which passes a const record, and
// readInto, which fills one.
template <class Self, class R>
concept RecordOf = std::same_as<std::remove_const_t<Self>, R>;

template <RecordOf<PlayerData> S, class V>
void forEachField(S& r, V&& v) {
    v("amountCoins", r.amountCoins);
    v("amountGold", r.amountGold);
    v("familyName", r.familyName);
    v("numberOfHats", r.numberOfHats);
    v("displayName", r.displayName);
}

// The names match those of PlayerData, so a record written from that type reads back into this
// one.
template <RecordOf<UserFireBaseGet> S, class V>
void forEachField(S& r, V&& v) {
    v("amountCoins", r.amountCoins);
    v("amountGold", r.amountGold);
    v("familyName", r.familyName);
    v("numberOfHats", r.numberOfHats);
    v("displayName", r.displayName);
}

// The forms in toJson select by comparing these names as text, so a renamed member has to be
// changed there too.
template <RecordOf<PlayerRanking> S, class V>
void forEachField(S& r, V&& v) {
    v("userName", r.userName);
    v("numberOfHats", r.numberOfHats);
    v("displayName", r.displayName);
    v("rankKey", r.rankKey);
}

// With one name listed, decoding a ranking entry as this type drops its other members during the
// parse.
template <RecordOf<PlayerUser> S, class V>
void forEachField(S& r, V&& v) {
    v("userName", r.userName);
}

// A characterPositions child under the same path is not listed, so the parser discards it.
template <RecordOf<OwnedBuilding> S, class V>
void forEachField(S& r, V&& v) {
    v("buildingID", r.buildingID);
    v("buildingName", r.buildingName);
    v("buildingType", r.buildingType);
    v("defenceSet", r.defenceSet);
}

template <RecordOf<CharacterPosition> S, class V>
void forEachField(S& r, V&& v) {
    v("positionX", r.positionX);
    v("positionZ", r.positionZ);
    v("characterSet", r.characterSet);
}

template <RecordOf<InfoBuilding> S, class V>
void forEachField(S& r, V&& v) {
    v("ownerProperty", r.ownerProperty);
    v("buildingName", r.buildingName);
    v("buildingID", r.buildingID);
    v("buildingType", r.buildingType);
    v("ownerName", r.ownerName);
}

// The order differs from InfoBuilding, which does not matter for reading, as members are found by
// name.
template <RecordOf<FriendsBuilding> S, class V>
void forEachField(S& r, V&& v) {
    v("buildingID", r.buildingID);
    v("buildingName", r.buildingName);
    v("buildingType", r.buildingType);
    v("ownerProperty", r.ownerProperty);
    v("ownerName", r.ownerName);
}

template <RecordOf<InfoOwnedBuilding> S, class V>
void forEachField(S& r, V&& v) {
    v("ownerProperty", r.ownerProperty);
    v("dailyEarnings", r.dailyEarnings);
}

template <RecordOf<InfoMatch> S, class V>
void forEachField(S& r, V&& v) {
    v("buildingName", r.buildingName);
    v("buildingType", r.buildingType);
    v("attackerName", r.attackerName);
    v("defenderName", r.defenderName);
    v("outcomeMatch", r.outcomeMatch);
    v("time", r.time);
    v("coltCount", r.coltCount);
    v("buffBillCount", r.buffBillCount);
    v("marlonCount", r.marlonCount);
}

// Fields for hp and ap are int, the others float. An lv1hpDon of 12.0 is therefore accepted, while
// 12.5 makes the whole record undecodable.
template <RecordOf<GameDataFireBase> S, class V>
void forEachField(S& r, V&& v) {
    v("lv1hpDon", r.lv1hpDon);
    v("lv1apDon", r.lv1apDon);
    v("lv1asDon", r.lv1asDon);
    v("lv1rsDon", r.lv1rsDon);
    v("lv1rwDon", r.lv1rwDon);
    v("lv1wsDon", r.lv1wsDon);
    v("lv1hpBuffBill", r.lv1hpBuffBill);
    v("lv1apBuffBill", r.lv1apBuffBill);
    v("lv1asBuffBill", r.lv1asBuffBill);
    v("lv1rsBuffBill", r.lv1rsBuffBill);
    v("lv1rwBuffBill", r.lv1rwBuffBill);
    v("lv1wsBuffBill", r.lv1wsBuffBill);
    v("lv1hpMarlonSquad", r.lv1hpMarlonSquad);
    v("lv1apMarlonSquad", r.lv1apMarlonSquad);
    v("lv1asMarlonSquad", r.lv1asMarlonSquad);
    v("lv1rsMarlonSquad", r.lv1rsMarlonSquad);
    v("lv1rwMarlonSquad", r.lv1rwMarlonSquad);
    v("lv1wsMarlonSquad", r.lv1wsMarlonSquad);
    v("lv1hpBlackHatGuy", r.lv1hpBlackHatGuy);
    v("lv1apBlackHatGuy", r.lv1apBlackHatGuy);
    v("lv1asBlackHatGuy", r.lv1asBlackHatGuy);
    v("lv1rsBlackHatGuy", r.lv1rsBlackHatGuy);
    v("lv1rwBlackHatGuy", r.lv1rwBlackHatGuy);
    v("lv1wsBlackHatGuy", r.lv1wsBlackHatGuy);
}

}  // namespace records::detail
