#pragma once
// The closing control of the older defence view: raises SceneSwitch::Switch (the scene shows its
// `scene` object again and clears what is tagged "delete") and destroys the view.

#include "platform/engine/engine.hpp"

class SaveDefence : public engine::Component {
public:
    engine::Handle<engine::GameObject> Verdediging;  // the older defence view

    void popupvoid();
};
