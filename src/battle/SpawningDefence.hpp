#pragma once
// The stored defence of the attacked building, placed on the battle field. 1 s after the battle starts
// it asks the cloud for the layout the owner saved (under GlobalVariables.ownerProperty) and waits for
// the answer however long it takes: the stored layout is placed when it comes, the default one when
// nothing is stored. A read that fails is tried again after growing pauses; when it cannot be read at
// all, layoutFailureSTATIC says so and nothing is placed. A layout given in providedLayout before the
// scene starts (a battle played again) is placed at once, without a read.
//
// A layout the defence table does not allow (over the budget, off the field, an unknown defender) is
// never fought: the default layout stands in, with a log line. So the battle never places more
// defenders than the budget allows, whatever is stored.
//
// A stored layout is also counted by kind for the match record of a won battle.
//
// A defender stands at world (positionX, -6.08999, positionZ) with its template's own rotation: the
// saved coordinates are local to the editor's "sceneWorld", which stands at the origin with no turn.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cloud/DatabaseHandler.hpp"
#include "cloud/records.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/template.hpp"
#include "platform/engine/ui_graphic.hpp"

class SpawningDefence : public engine::Component {
public:
    static constexpr float kHeight = -6.08999f;     // world y of every placed defender
    static constexpr float kRequestSeconds = 1;     // after start: ask for the stored layout
    static constexpr float kDecisionSeconds = 3;    // the card-style loaders decide at this time
    static constexpr int kReadAttempts = 5;         // reads of the layout before it counts as lost
    static constexpr float kFirstRetrySeconds = 1;  // pause before the second read; doubles each time
    static constexpr const char* kFailureText = "The defence of this building could not be loaded";

    std::vector<CharacterPosition> positionCharacters;                // the stored layout, as it arrived
    std::vector<CharacterPosition> positionsDefaultDefense;           // scene content
    engine::Template coltTemplate, marlonTemplate, buffBillTemplate;  // codes 0, 2 and 1
    int buffBillCount = 0, coltCount = 0, marlonCount = 0;            // the stored layout, by kind
    engine::Handle<engine::GameObject> failurePanel;  // [opt] shown when the layout cannot be read at all
    engine::Handle<engine::Text> failureText;         // [opt] there, takes layoutFailureSTATIC

    // Counts of the last stored layout placed in this run; read by the match record of a win.
    static inline int buffBillCountSTATIC = 0;
    static inline int coltCountSTATIC = 0;
    static inline int marlonCountSTATIC = 0;

    // Set before the battle scene starts: the stored layout to fight, read from nowhere else (a battle
    // played again). Left as it is by the battle.
    static inline std::optional<std::vector<CharacterPosition>> providedLayout;
    // False at the scene's start; true from the step in which the (stored or default) layout is placed.
    static inline bool layoutPlacedSTATIC = false;
    // "" at the scene's start; kFailureText once the layout cannot be read at all.
    static inline std::string layoutFailureSTATIC;

    void awake() override;  // the shared flags of a new battle
    void start() override;
    void GetPositionsDB();
    void SpawnDefence();     // places what has arrived: the stored layout, or the default one
    void DatabaseDefence();  // the stored layout (the default one when it may not be fought)
    void DefaultDefence();

    // The defenders placed by this component, in placing order (for the scene and tests).
    const std::vector<engine::Handle<engine::GameObject>>& placed() const { return placed_; }
    // The layout fought, as placed: one record per defender, in placing order.
    const std::vector<CharacterPosition>& fought() const { return fought_; }
    int readAttempts() const { return attempts_; }  // reads of the layout sent so far

private:
    void place(const std::vector<CharacterPosition>& layout);
    void readFailed(const std::string& error);
    std::vector<engine::Handle<engine::GameObject>> placed_;
    std::vector<CharacterPosition> fought_;
    int attempts_ = 0;
    bool layoutPlaced_ = false;
    bool failed_ = false;
};

// Appends every record of a layout answer to list, in the answer's order. Shared by the loaders.
void appendLayout(std::vector<CharacterPosition>& list,
                  const std::optional<RecordMap<CharacterPosition>>& map);

// Logs a warning for a layout answer that holds defenders but came after a card-style loader's 3 s
// decision: the default layout stands in its place.
void warnLateLayout(const std::optional<RecordMap<CharacterPosition>>& map);

// Asks `read` (DatabaseHandler::GetPositions or GetPositionsDefence) for a layout; what arrives is
// appended to the loader's positionCharacters while the loader lives. `decision` names the loader's
// pending decision call: an answer that comes once it has run is warned about.
template <class Loader>
void requestLayout(Loader& loader, void (*read)(DatabaseHandler::GetPositionsCallback),
                   std::string decision = {}) {
    engine::Handle<Loader> self(&loader);
    read([self, decision = std::move(decision)](std::optional<RecordMap<CharacterPosition>> map) {
        if (!self) return;
        if (!decision.empty() && !self->isInvoking(decision)) warnLateLayout(map);
        appendLayout(self->positionCharacters, map);
    });
}

// The 3 s decision of a loader with a default layout: the stored one when it has arrived, else the
// default one, each announced in the debug log.
void decideLayout(bool stored, const std::function<void()>& placeStored,
                  const std::function<void()>& placeDefault);
