#pragma once
// The ranking list: every player by hats, asked for 17 s after the list is created; players with equal
// hats in key order. The player's own row is highlighted: the row whose userName is the player's key
// (GlobalVariables.userName), since ranking entries hold keys, not the game-services name the row was
// once compared with. loadingText shows until the rows exist.
//
// A ranking can hold every player of the game, so it is read a page at a time (the top page first,
// the next one as the player scrolls towards the end of what has been read; a page that comes back
// short is the last), and rows exist only for the entries in view of the list's scroll view
// (world::RowWindow). The player's own entry is read directly, so ownHats knows the player's figure
// before the own row has been paged in; an own entry that the pages read so far do not hold although
// they reach its place (a player who joined after the pages were read) is put in at that place, and
// until it is found it is read again now and then, so a new player stands in the ranking at once.
// Rows show the names players chose (world::shownPlayerName).

#include <optional>
#include <string>
#include <vector>

#include "cloud/records.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/template.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "world/ListRows.hpp"

class ListControllerRanking : public engine::Component {
public:
    static constexpr float kAskAfter = 17;  // seconds after creation
    static constexpr float kRetryAfter = 5;  // seconds before a failed page (or a missing own entry) is asked again
    // The next page is asked for once the rows show an entry this close to the end of those read.
    static constexpr std::size_t kReadAhead = 25;
    static constexpr engine::Color kOwnRow = engine::Color::rgb(154, 207, 128, 255);

    engine::Handle<engine::GameObject> ContentPanel;  // the rows' parent, the content of a ScrollRect
    engine::Template rowTemplate;  // a row with a RankingItemController and a background Image
    // The entries read so far, in the order of the answers, and in rank order (the same, as every page
    // comes in its order and follows the one before).
    std::vector<PlayerRanking> playerRankings, orderedPlayerRankings;
    engine::Handle<engine::GameObject> loadingText;
    bool loadedData = false;  // rows are due
    int pageSize = 50;        // entries per read
    int ownHats = -1;         // the player's hats in the ranking, once read (-1 until then, or none)
    // [opt] A label that, once ownHats is read, shows its first text followed by " (you: N)".
    engine::Handle<engine::Text> ownText;

    void awake() override;  // schedules GetRankingData
    void update() override;
    void GetRankingData();  // the top page, and the player's own entry

    std::size_t firstShown() const { return window_.first(); }  // the entry the first row shows
    bool endReached() const { return end_; }                     // every page has been read

    // The keys of the players the rows show now (what the hub follows of the ranking).
    std::vector<std::string> shownKeys() const;
    // The ranking entry of player key as the cloud streams it now (none: it is gone): the entry read
    // takes the new figures and moves to its place in rank order; rows show it at once. An entry the
    // pages read do not hold comes with the page that reaches it.
    void applyEntry(const std::string& key, const std::optional<PlayerRanking>& now);

private:
    void askNextPage();
    void askOwnEntry();
    void mergeOwn();  // puts the own entry in at its place once the pages read reach it
    void fill(engine::GameObject& row, std::size_t i);

    world::RowWindow window_;
    std::string last_;      // the rankKey the next page starts after
    bool asking_ = false;   // a page is on its way
    bool end_ = false;
    bool shown_ = false;    // the rows show orderedPlayerRankings
    double retryAt_ = 0;    // game time before which a failed page is not asked for again
    std::string ownTextBase_;  // ownText's text before the own figure was added
    std::optional<PlayerRanking> own_;  // the own entry as read directly, until the list holds it
    bool ownListed_ = false;   // orderedPlayerRankings holds the player's own entry
    bool askingOwn_ = false;
    double ownAgainAt_ = -1;   // game time of the next read of a missing own entry (-1: none due)
    double ownPause_ = 0;      // the pause before that read, seconds
    std::string ownAskedAs_;   // the player's shown name when the own entry was last asked for
    bool haveColour_ = false;
    engine::Color background_;  // the template's colour, for a row that shows another player again
};

class RankingItemController : public engine::Component {
public:
    engine::Handle<engine::Text> indexText, userText, counterText;
    std::string userName;  // the key of the player the row shows (userText shows the chosen name)
};
