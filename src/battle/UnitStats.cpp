/*
 * Maps a unit's name to a snapshot of its shared statistics; later changes to GameDataStats do not
 * reach a value already returned. The braces fill UnitStats by position (hp, ap, as, rs, rw, ws),
 * so a new unit must keep that order.
 */
#include "battle/UnitStats.hpp"

#include "state/GameDataStats.hpp"

std::optional<UnitStats> unitStats(std::string_view name) {
    using G = GameDataStats;
    if (name == "Don") return UnitStats{G::hpDon, G::apDon, G::asDon, G::rsDon, G::rwDon, G::wsDon};
    if (name == "BuffBill")
        return UnitStats{G::hpBuffBill, G::apBuffBill, G::asBuffBill,
                         G::rsBuffBill, G::rwBuffBill, G::wsBuffBill};
    if (name == "MarlonSquad")
        return UnitStats{G::hpMarlonSquad, G::apMarlonSquad, G::asMarlonSquad,
                         G::rsMarlonSquad, G::rwMarlonSquad, G::wsMarlonSquad};
    if (name == "BlackHatGuy")
        return UnitStats{G::hpBlackHatGuy, G::apBlackHatGuy, G::asBlackHatGuy,
                         G::rsBlackHatGuy, G::rwBlackHatGuy, G::wsBlackHatGuy};
    return std::nullopt;
}
