#pragma once
// Publishes the unit balance: reads the level-1 statistics from the cloud record 3 s after it starts
// and, every frame, derives the current statistics the units read when they start. The Don's health,
// attack points and attack speed at level 1 are fixed (340, 103, 0.56), whatever the record holds.

#include "cloud/records.hpp"
#include "platform/engine/engine.hpp"
#include "state/GameDataStats.hpp"

class GameData : public engine::Component, public GameDataStats {
public:
    static constexpr int kDonHp = 340;
    static constexpr int kDonAp = 103;
    static constexpr float kDonAs = 0.56f;

    GameDataFireBase gameDataFireBase;  // the record held; starts with the current shared statistics

    void start() override;
    void update() override;
    void CheckGameData();
};
