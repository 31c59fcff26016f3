#pragma once
// The spawn flash: a unit really placed on the field (its template root at the top of the scene, not a
// card's preview or a placed defender) shows translucent for its first second. The component sits
// three levels below the template root, so the root's parent is its fourth ancestor.

#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/model.hpp"

class ChangeMaterial : public engine::Component {
public:
    static constexpr float kFlashSeconds = 1;

    engine::Handle<engine::Renderer> sk1;  // a renderer with two material slots
    engine::MaterialRef transMat1;         // translucent
    engine::MaterialRef orgMat1;           // the unit's own
    std::vector<engine::MaterialRef> matArray;

    void start() override;
    void OrgMatFunc();
};

class ChangeMaterialThug : public engine::Component {
public:
    engine::Handle<engine::Renderer> sk1, sk2;
    engine::MaterialRef transMat1, orgMat1, orgMat2;

    void start() override;
    void OrgMatFunc();
};

// True when the object's fourth ancestor is absent: its template copy stands at the top of the scene.
bool placedAtTop(const engine::GameObject& o);
