#pragma once
// The ranking list: every player by hats, asked for 17 s after the list is created; players with equal
// hats keep the order of the answer. The player's own row is highlighted: the row whose userName is
// the player's key (GlobalVariables.userName), since ranking entries hold keys, not the game-services
// name the row was once compared with. loadingText shows until the rows exist.

#include <vector>

#include "cloud/records.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/template.hpp"
#include "platform/engine/ui_graphic.hpp"

class ListControllerRanking : public engine::Component {
public:
    static constexpr float kAskAfter = 17;  // seconds after creation
    static constexpr engine::Color kOwnRow = engine::Color::rgb(154, 207, 128, 255);

    engine::Handle<engine::GameObject> ContentPanel;
    engine::Template rowTemplate;  // a row with a RankingItemController and a background Image
    std::vector<PlayerRanking> playerRankings, orderedPlayerRankings;
    engine::Handle<engine::GameObject> loadingText;
    bool loadedData = false;  // rows are due

    void awake() override;  // schedules GetRankingData
    void update() override;
    void GetRankingData();  // DatabaseHandler.GetRankingData
};

class RankingItemController : public engine::Component {
public:
    engine::Handle<engine::Text> indexText, userText, counterText;
};
