#pragma once
// The ranking list: every player by hats, asked for 17 s after the list is created; players with equal
// hats keep the order of the answer. The player's own row is highlighted: the row whose userName is
// the player's key (GlobalVariables.userName), since ranking entries hold keys, not the game-services
// name the row was once compared with. loadingText shows until the rows exist.
//
// A ranking can hold every player of the game, so rows exist only for the entries in view of the
// list's scroll view (and one more above and below): the content's LayoutGroup gets padding that
// stands for the rows above and below the window, so the content is as tall as all rows together and
// scrolls as if they all existed; while it scrolls, the same rows show the entries that come into
// view. A list that fits its view has a row for every entry.

#include <vector>

#include "cloud/records.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/template.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/engine/ui_layout.hpp"

class ListControllerRanking : public engine::Component {
public:
    static constexpr float kAskAfter = 17;  // seconds after creation
    static constexpr engine::Color kOwnRow = engine::Color::rgb(154, 207, 128, 255);

    engine::Handle<engine::GameObject> ContentPanel;  // the rows' parent, the content of a ScrollRect
    engine::Template rowTemplate;  // a row with a RankingItemController and a background Image
    std::vector<PlayerRanking> playerRankings, orderedPlayerRankings;
    engine::Handle<engine::GameObject> loadingText;
    bool loadedData = false;  // rows are due

    void awake() override;  // schedules GetRankingData
    void update() override;
    void GetRankingData();  // DatabaseHandler.GetRankingData

    // The entry the first row shows (its rank is one more).
    std::size_t firstShown() const { return first_; }

private:
    struct Row {
        engine::Handle<engine::GameObject> object;
        engine::Color background;  // the template's colour, for a row that shows another player again
    };
    void showFrom(std::size_t first);  // fills the rows with the entries from `first` on
    std::size_t windowSize() const;    // rows needed to cover the view, with one spare above and below
    std::size_t firstInView() const;   // entry at the view's top edge, less the spare one
    engine::LayoutGroup* layout() const;

    std::vector<Row> rows_;
    std::size_t first_ = 0;
    bool shown_ = false;       // the rows show orderedPlayerRankings
    float rowPitch_ = 0;       // a row's height plus the spacing, logical pixels
    engine::Padding padding_;  // the layout's own padding, before the window's is added
};

class RankingItemController : public engine::Component {
public:
    engine::Handle<engine::Text> indexText, userText, counterText;
};
