#pragma once
// A defender card in the editor's tray. Dragged across the border line it shows a still preview of its
// defender; let go over the field it places that defender (tagged "SaveDefenceToFirebase", child of
// "sceneWorld", with a DefenceDragOnField and a trigger collider on its unit object; let go on an
// obstacle, at the nearest free spot beside it) and takes the card's cost from the budget. Every release returns the card to its resting place.
//
// The card's own look is the Image on its object; child 0 is its cost badge, whose image is named by the
// cost; child 1 is the preview while one exists.

#include <string>

#include "defence/DefenceDrag.hpp"
#include "platform/engine/physics.hpp"

class DefenceDragGameObject : public engine::Component, public engine::PointerTarget {
public:
    std::string SpawningObjectName;  // the entry this card places
    engine::Vector3 orgPosition;     // resting place, world
    std::string thisSprite;          // current look
    bool canDrag = true;
    engine::Vector3 mOffset;  // of the last press
    float mZCoord = 0;
    float elixerDeduction = 0;  // the card's cost
    engine::Handle<engine::GameObject> PreviewChar;
    bool isInstentiated = false;  // a preview was made
    bool conditionCheck = false;  // the last release placed a defender

    void start() override;
    void update() override;
    void onMouseDown() override;
    void onMouseDrag() override;
    void onMouseUp() override;

    bool overField() const;  // local z beyond the border line
    // The last defender this card placed (for the scene and tests); empty when none.
    engine::GameObject* lastPlaced() const { return lastPlaced_.get(); }

private:
    void showCardLook(bool on);
    void destroyPreview();
    void makePreview(int entry);
    bool placeDefender();
    defence::Grab grab_;
    engine::Handle<engine::GameObject> lastPlaced_;
};

// Switches the defender controllers and navigation agents of a unit object on or off.
void setUnitActive(engine::GameObject& unit, bool on);
