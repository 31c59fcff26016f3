/*
 * Takes the building id shown in a text label and retags the objects of that name throughout the
 * loaded scenes.
 */
#include "battle/WINST.hpp"

#include <array>

#include "platform/engine/log.hpp"

namespace {

// An object already marked "spuitgebouwtje" matches none of these, so marking the same id again
// counts 0.
constexpr std::array<std::string_view, 3> kRetaggable = {"Building", "InContentPanel", "Challenges"};

int retagBelow(engine::GameObject& o, std::string_view id, std::string_view newTag) {
    int n = 0;
    if (o.name == id)
        for (std::string_view tag : kRetaggable)
            if (o.tag == tag) {
                o.tag = std::string(newTag);
                ++n;
                break;
            }
    // The search goes on below a match too, so nested objects of the same name are also marked and
    // counted.
    for (engine::GameObject* c : o.children())
        if (c && !c->destroyed()) n += retagBelow(*c, id, newTag);
    return n;
}

}  // namespace

int retagBattleBuilding(std::string_view id, std::string_view newTag) {
    // popupvoid passes an empty id when its label is unset; without this, objects with an empty
    // name would match.
    if (id.empty()) return 0;
    int n = 0;
    for (engine::Scene* scene : engine::scenes().loaded())
        for (engine::GameObject* root : scene->roots())
            if (root && !root->destroyed()) n += retagBelow(*root, id, newTag);
    if (n == 0) engine::log::debugf("retag: no map building {} to mark {}", id, newTag);
    return n;
}

void WINST::popupvoid() {
    winstpropertyID = text ? text->text : std::string();
    retagBattleBuilding(winstpropertyID, "spuitgebouwtje");
}
