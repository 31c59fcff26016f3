#pragma once
// Fighting strength of the four unit types, shared by the whole process (all 0 at start). The level-1
// statistics come from the cloud balance record; the current statistics follow them. The GameData
// component derives from this struct. Main thread only.
//
// hp: health points; ap: health taken per hit; as: shooting animation speed multiplier;
// rs: shooting range; rw: walking range (defenders); ws: walking speed of the navigation agent.

struct GameDataStats {
    // Level-1 statistics, in the order Don, BuffBill, MarlonSquad, BlackHatGuy.
    static inline int lv1hpDon = 0;
    static inline int lv1apDon = 0;
    static inline float lv1asDon = 0;
    static inline float lv1rsDon = 0;
    static inline float lv1rwDon = 0;
    static inline float lv1wsDon = 0;
    static inline int lv1hpBuffBill = 0;
    static inline int lv1apBuffBill = 0;
    static inline float lv1asBuffBill = 0;
    static inline float lv1rsBuffBill = 0;
    static inline float lv1rwBuffBill = 0;
    static inline float lv1wsBuffBill = 0;
    static inline int lv1hpMarlonSquad = 0;
    static inline int lv1apMarlonSquad = 0;
    static inline float lv1asMarlonSquad = 0;
    static inline float lv1rsMarlonSquad = 0;
    static inline float lv1rwMarlonSquad = 0;
    static inline float lv1wsMarlonSquad = 0;
    static inline int lv1hpBlackHatGuy = 0;
    static inline int lv1apBlackHatGuy = 0;
    static inline float lv1asBlackHatGuy = 0;
    static inline float lv1rsBlackHatGuy = 0;
    static inline float lv1rwBlackHatGuy = 0;
    static inline float lv1wsBlackHatGuy = 0;

    // Levels per unit type.
    static inline int lvDon = 0;
    static inline int lvMarlonSquad = 0;
    static inline int lvBuffBill = 0;
    static inline int lvBlackHatGuy = 0;

    // Current statistics, in the order Don, MarlonSquad, BuffBill, BlackHatGuy.
    static inline int hpDon = 0;
    static inline int hpMarlonSquad = 0;
    static inline int hpBuffBill = 0;
    static inline int hpBlackHatGuy = 0;
    static inline int apDon = 0;
    static inline int apMarlonSquad = 0;
    static inline int apBuffBill = 0;
    static inline int apBlackHatGuy = 0;
    static inline float asDon = 0;
    static inline float asMarlonSquad = 0;
    static inline float asBuffBill = 0;
    static inline float asBlackHatGuy = 0;
    static inline float rsDon = 0;
    static inline float rsMarlonSquad = 0;
    static inline float rsBuffBill = 0;
    static inline float rsBlackHatGuy = 0;
    static inline float rwDon = 0;
    static inline float rwMarlonSquad = 0;
    static inline float rwBuffBill = 0;
    static inline float rwBlackHatGuy = 0;
    static inline float wsDon = 0;
    static inline float wsMarlonSquad = 0;
    static inline float wsBuffBill = 0;
    static inline float wsBlackHatGuy = 0;
};
