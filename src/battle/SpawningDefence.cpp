/*
 * Places a building's defenders, choosing between a cloud answer and the scene's default by what
 * has arrived when a timer ends. start sets two delayed calls: the first sends the request, whose
 * answer is added to positionCharacters whenever it comes; the second only looks at whether that
 * list is empty. Both outcomes end in place, and the stored one also refreshes the counts.
 * appendLayout, warnLateLayout and decideLayout keep no state, so other loaders can use them.
 */
#include "battle/SpawningDefence.hpp"

#include "platform/engine/log.hpp"

void appendLayout(std::vector<CharacterPosition>& list,
                  const std::optional<RecordMap<CharacterPosition>>& map) {
    if (!map) return;
    for (const auto& [key, p] : *map)
        list.push_back(CharacterPosition{p.positionX, p.positionZ, p.characterSet});
}

void warnLateLayout(const std::optional<RecordMap<CharacterPosition>>& map) {
    if (!map || map->empty()) return;  // nothing stored: the default layout was the right one
    engine::log::warnf(
        "defence: the stored layout ({} defender(s)) arrived after the layout was chosen at {} s; the default "
        "layout stands in its place",
        map->size(), SpawningDefence::kDecisionSeconds);
}

void SpawningDefence::start() {
    invoke(
        "GetPositionsDB", [this] { GetPositionsDB(); }, kRequestSeconds);
    // The name must stay equal to the one GetPositionsDB hands to requestLayout, which tells a
    // late answer by this call no longer being pending.
    invoke(
        "SpawnDefence", [this] { SpawnDefence(); }, kDecisionSeconds);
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
    requestLayout(*this, &DatabaseHandler::GetPositions, "SpawnDefence");
}

void SpawningDefence::SpawnDefence() {
    decideLayout(
        !positionCharacters.empty(), [this] { DatabaseDefence(); }, [this] { DefaultDefence(); });
}

void SpawningDefence::DatabaseDefence() {
    place(positionCharacters);
    // Counted afresh from the records, not from placed_, so a second call does not add to the
    // first; kinds other than 0, 1 and 2 enter no count.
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
        // Skipped records leave no gap: for kinds 0, 7, 1 with their templates set, two handles
        // are added, so indexes here need not match the layout's.
        placed_.emplace_back(&o);
    }
}
