/*
 * Swaps in a translucent material at start and lets a timer put the unit's own back, but only for
 * objects that placedAtTop accepts.
 */
#include "battle/SpawnFlash.hpp"

bool placedAtTop(const engine::GameObject& o) {
    const engine::GameObject* a = &o;
    for (int i = 0; i < 4; ++i) {
        a = a->parent();
        // An ancestor missing at any of the four steps counts, so objects nearer the top pass too.
        if (!a) return true;
    }
    return false;
}

void ChangeMaterial::start() {
    if (!placedAtTop(gameObject()) || !sk1) return;
    matArray = {transMat1, transMat1};
    sk1->materials = matArray;
    invoke(
        "OrgMatFunc", [this] { OrgMatFunc(); }, kFlashSeconds);
}

void ChangeMaterial::OrgMatFunc() {
    // Tested again because the renderer may have gone during the delay.
    if (!sk1) return;
    matArray = {orgMat1, orgMat1};
    sk1->materials = matArray;
}

void ChangeMaterialThug::start() {
    if (!placedAtTop(gameObject())) return;
    if (sk1) sk1->setMaterial(transMat1);
    if (sk2) sk2->setMaterial(transMat1);
    invoke(
        "OrgMatFunc", [this] { OrgMatFunc(); }, ChangeMaterial::kFlashSeconds);
}

void ChangeMaterialThug::OrgMatFunc() {
    if (sk1) sk1->setMaterial(orgMat1);
    // The two renderers share one translucent material but return to different ones.
    if (sk2) sk2->setMaterial(orgMat2);
}
