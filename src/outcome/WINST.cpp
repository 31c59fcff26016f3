/*
 * Walks the object trees of the loaded scenes depth first and finds or retags objects on the way.
 * Both public functions pass walkLoaded a visitor whose return value steers the walk: true ends
 * it, false goes on. The component reads an ID from its text and hands it to the retag.
 */
#include "outcome/WINST.hpp"

#include <array>

#include "platform/engine/log.hpp"

namespace {

constexpr std::array<std::string_view, 3> kRetaggable = {"Building", "InContentPanel", "Challenges"};

// Calls visit on o and everything below it, depth first, hidden objects too; stops when visit says so.
template <class Visit>
bool walk(engine::GameObject& o, Visit& visit) {
    if (o.destroyed()) return false;
    if (visit(o)) return true;
    for (engine::GameObject* c : o.children())
        if (c && walk(*c, visit)) return true;
    return false;
}

template <class Visit>
void walkLoaded(Visit visit) {
    for (engine::Scene* scene : engine::scenes().loaded())
        for (engine::GameObject* root : scene->roots())
            if (root && walk(*root, visit)) return;
}

}  // namespace

engine::GameObject* findTaggedAnywhere(std::string_view tag) {
    engine::GameObject* found = nullptr;
    walkLoaded([&](engine::GameObject& o) {
        if (o.tag == tag) found = &o;
        return found != nullptr;
    });
    return found;
}

int retagBattleBuilding(std::string_view id, std::string_view newTag) {
    // An empty ID would match objects without a name, so nothing is searched.
    if (id.empty()) return 0;
    int n = 0;
    walkLoaded([&](engine::GameObject& o) {
        if (o.name == id)
            for (std::string_view tag : kRetaggable)
                if (o.tag == tag) {
                    // With "Wachten" as the new tag, a second call no longer matches the object
                    // and returns 0.
                    o.tag = std::string(newTag);
                    ++n;
                    break;
                }
        return false;
    });
    if (n == 0) engine::log::debugf("retag: no map building {} to mark {}", id, newTag);
    return n;
}

void WINST::popupvoid() {
    winstpropertyID = text ? text->text : std::string();
    retagBattleBuilding(winstpropertyID, "spuitgebouwtje");
}
