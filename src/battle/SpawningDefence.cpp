/*
 * Runs the choice of which defence the attacker meets, from request to placed objects. A provided
 * layout, a building without owner or a cloud answer all end in SpawnDefence, which picks the
 * stored or default list and passes it through layoutProblem before place creates the objects.
 * Failed reads go to readFailed, which schedules GetPositionsDB again until the attempts run out.
 * The member flag layoutPlaced_ closes the choice once, while the static copies let other code
 * follow it without holding the component.
 */
#include "battle/SpawningDefence.hpp"

#include "platform/engine/log.hpp"
#include "state/DefenceTable.hpp"
#include "state/GlobalVariablesState.hpp"

void appendLayout(std::vector<CharacterPosition>& list,
                  const std::optional<RecordMap<CharacterPosition>>& map) {
    // An answer without a map adds nothing, so the list stays empty and the caller falls to its
    // default layout.
    if (!map) return;
    for (const auto& [key, p] : *map)
        list.push_back(CharacterPosition{p.positionX, p.positionZ, p.characterSet});
}

void warnLateLayout(const std::optional<RecordMap<CharacterPosition>>& map) {
    if (!map || map->empty()) return;  // nothing stored: the default layout was the right one
    engine::log::warnf(
        "defence: the stored layout ({} defender(s)) arrived after the layout was chosen at {} s; the "
        "default "
        "layout stands in its place",
        map->size(), SpawningDefence::kDecisionSeconds);
}

// Statics outlive the component, so without this reset a second battle would start with the flag
// and failure text of the one before.
void SpawningDefence::awake() {
    layoutPlacedSTATIC = false;
    layoutFailureSTATIC.clear();
}

void SpawningDefence::start() {
    if (providedLayout) {
        // An empty provided layout also leads to the default one, and a filled one still has to
        // pass layoutProblem.
        positionCharacters = *providedLayout;
        SpawnDefence();
        return;
    }
    invoke(
        "GetPositionsDB", [this] { GetPositionsDB(); }, kRequestSeconds);
}

void decideLayout(bool stored, const std::function<void()>& placeStored,
                  const std::function<void()>& placeDefault) {
    if (stored) {
        engine::log::debug("Er zijn WEL database posities gevonden");
        placeStored();
    } else {
        engine::log::debug("Er zijn GEEN database posities gevonden voor dit gebouw");
        placeDefault();
    }
}

void SpawningDefence::GetPositionsDB() {
    if (GlobalVariablesState::ownerProperty.empty()) {  // nobody owns it: nothing stored to fight
        positionCharacters.clear();
        SpawnDefence();
        return;
    }
    // Counted before the read is sent, because readFailed derives both the limit and the pause
    // from it.
    ++attempts_;
    // The answer may come after the scene is gone; the handle then tests false, where a captured
    // this would dangle.
    engine::Handle<SpawningDefence> self(this);
    DatabaseHandler::GetPositions(
        [self](std::optional<RecordMap<CharacterPosition>> map) {
            if (!self || self->layoutPlaced_) return;  // gone, or an earlier read's answer already placed
            // Emptied first so that the list holds this answer alone and no record is placed
            // twice.
            self->positionCharacters.clear();
            appendLayout(self->positionCharacters, map);
            self->SpawnDefence();
        },
        [self](const std::string& error) {
            if (self) self->readFailed(error);
        });
}

// Waiting is the mend of a fixed cut-off: a slow answer, or one delayed on purpose, would otherwise
// let the attacker fight the default layout instead of the owner's.
void SpawningDefence::readFailed(const std::string& error) {
    if (layoutPlaced_ || failed_) return;
    // With kReadAttempts at 5, the fifth failure ends the retries; failed_ then makes further
    // failures return early.
    if (attempts_ >= kReadAttempts) {
        engine::log::errorf("defence: the stored layout cannot be read ({} attempts, last: {})", attempts_,
                            error);
        failed_ = true;
        layoutFailureSTATIC = kFailureText;
        if (failureText) failureText->text = layoutFailureSTATIC;
        if (failurePanel) failurePanel->setActive(true);
        return;
    }
    // The shift doubles the pause: attempt 1 gives 1 << 0 = 1 s, then 2, 4 and 8 s, so the four
    // retries wait 15 s in total besides the reads themselves.
    const float pause = kFirstRetrySeconds * static_cast<float>(1 << (attempts_ - 1));
    engine::log::warnf("defence: reading the stored layout failed (attempt {}): {}; trying again in {} s",
                       attempts_, error, pause);
    invoke(
        "GetPositionsDB", [this] { GetPositionsDB(); }, pause);
}

void SpawningDefence::SpawnDefence() {
    if (layoutPlaced_) return;
    decideLayout(
        !positionCharacters.empty(), [this] { DatabaseDefence(); }, [this] { DefaultDefence(); });
    // Set even when the default layout was refused, so the flag says that the choice is over, not
    // that defenders stand on the field.
    layoutPlaced_ = layoutPlacedSTATIC = true;
}

void SpawningDefence::DatabaseDefence() {
    if (std::string problem = layoutProblem(positionCharacters); !problem.empty()) {
        engine::log::warnf(
            "defence: the stored layout ({} defender(s)) is not fought: {}; the default layout "
            "stands in",
            positionCharacters.size(), problem);
        DefaultDefence();
        return;
    }
    place(positionCharacters);
    // Reached only by an accepted stored layout; kinds 0, 0, 1 give 2, 1 and 0. A default layout
    // leaves the static counts as they were.
    coltCount = buffBillCount = marlonCount = 0;
    for (const CharacterPosition& p : positionCharacters) {
        if (p.characterSet == 0) ++coltCount;
        if (p.characterSet == 1) ++buffBillCount;
        if (p.characterSet == 2) ++marlonCount;
    }
    coltCountSTATIC = coltCount;
    buffBillCountSTATIC = buffBillCount;
    marlonCountSTATIC = marlonCount;
}

void SpawningDefence::DefaultDefence() {
    if (std::string problem = layoutProblem(positionsDefaultDefense); !problem.empty()) {
        engine::log::errorf("defence: the default layout may not be fought either: {}; nothing is placed",
                            problem);
        return;
    }
    place(positionsDefaultDefense);
}

void SpawningDefence::place(const std::vector<CharacterPosition>& layout) {
    for (const CharacterPosition& p : layout) {
        const engine::Template* t = p.characterSet == 0   ? &coltTemplate
                                    : p.characterSet == 1 ? &buffBillTemplate
                                    : p.characterSet == 2 ? &marlonTemplate
                                                          : nullptr;
        if (!t) continue;  // an unknown kind places nothing
        if (!*t) {
            engine::log::errorf("defence: no template for defender kind {}", p.characterSet);
            continue;
        }
        engine::GameObject& o = t->instantiate();
        o.transform().setPosition({p.positionX, kHeight, p.positionZ});
        placed_.emplace_back(&o);
        // Appended together with placed_, and skipped records reach neither list, so index i means
        // the same defender in both.
        fought_.push_back(p);
    }
}
