#pragma once
// The stored defence of the attacked building, placed on the battle field. 1 s after the battle starts
// it asks the cloud for the layout the owner saved; at 3 s it places that layout, or the default one
// when nothing has arrived by then (nothing stored, an answer that is not a layout, or a slow answer;
// a stored layout that arrives too late is warned about in the log).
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

class SpawningDefence : public engine::Component {
public:
    static constexpr float kHeight = -6.08999f;   // world y of every placed defender
    static constexpr float kRequestSeconds = 1;   // after start: ask for the stored layout
    static constexpr float kDecisionSeconds = 3;  // after start: place stored or default

    std::vector<CharacterPosition> positionCharacters;                // the stored layout, as it arrived
    std::vector<CharacterPosition> positionsDefaultDefense;           // scene content
    engine::Template coltTemplate, marlonTemplate, buffBillTemplate;  // codes 0, 2 and 1
    int buffBillCount = 0, coltCount = 0, marlonCount = 0;            // the stored layout, by kind

    // Counts of the last stored layout placed in this run; read by the match record of a win.
    static inline int buffBillCountSTATIC = 0;
    static inline int coltCountSTATIC = 0;
    static inline int marlonCountSTATIC = 0;

    void start() override;
    void GetPositionsDB();
    void SpawnDefence();
    void DatabaseDefence();
    void DefaultDefence();

    // The defenders placed by this component, in placing order (for the scene and tests).
    const std::vector<engine::Handle<engine::GameObject>>& placed() const { return placed_; }

private:
    void place(const std::vector<CharacterPosition>& layout);
    std::vector<engine::Handle<engine::GameObject>> placed_;
};

// Appends every record of a layout answer to list, in the answer's order. Shared by the loaders.
void appendLayout(std::vector<CharacterPosition>& list,
                  const std::optional<RecordMap<CharacterPosition>>& map);

// Logs a warning for a layout answer that holds defenders but came after the 3 s decision: the
// default layout stands in its place.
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
