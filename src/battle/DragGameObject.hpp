#pragma once
// A card of the battle hand: it stands for one unit of the Spawner's catalogue, shows that unit's face
// and cost, greys out while the spendable elixir is below its cost, follows the pointer while dragged,
// shows a red area and a preview of the unit once it is over the field, and on release over the field
// places the unit (in the card's own scene), pays its cost and becomes the next card; an unaffordable
// card let go anywhere places nothing. Once the battle is won or lost the cards rest greyed and place
// nothing.
//
// Layout: the card's own image is its face; its first child is the cost display (an image showing one
// of the cost images); while over the field it has a second child, the preview unit. The object tagged
// "Border" divides the hand area (card z at most the border's z) from the field.

#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/physics.hpp"
#include "platform/engine/ui_graphic.hpp"

class DragGameObject : public engine::Component, public engine::PointerTarget {
public:
    static constexpr float kPreviewLift = 0.7f;  // the preview stands this much above the template
    static constexpr float kHighPointer = 700;   // pointer above this many pixels: the card keeps z = kHighZ
    static constexpr float kHighZ = -9;
    static constexpr float kViewportMin = 0.05f, kViewportMax = 0.95f;

    std::string SpawningObjectName;
    std::vector<engine::Handle<DragGameObject>> otherAvailableCards;
    engine::Handle<engine::GameObject> RedArea;
    engine::Vector3 orgPosition;  // resting world position
    engine::Vector3 mOffset;      // card minus pointer, at the grab
    float mZCoord = 0;            // the card's screen depth at the grab
    std::string thisSprite;       // the affordable face of the card's unit
    bool canDrag = true;
    bool buttonPressed = false;
    engine::Handle<engine::GameObject> PreviewChar;

    void start() override;
    void update() override;
    void onMouseDown() override;
    void onMouseDrag() override;
    void onMouseUp() override;

    // The card let go over the field with its unit to stand at world (x, z): places the unit (in the
    // card's own scene), pays its cost and becomes the next card, when the battle is open and the
    // spendable elixir covers the cost; otherwise nothing happens. The drag's release comes here.
    // Returns whether a unit was placed.
    bool letGo(float x, float z);
    // A drop point the drag can bring the card to: over the field (beyond the border), not beyond the
    // line z = kHighZ, inside the side margins of the screen. Only there is a card let go.
    bool reaches(float x, float z) const;

    void RandomSelection();
    void RandomSelectionNext();
    engine::Vector3 GetMouseAsWorldPoint() const;

    // A card of cost c (whole elixir) is affordable at a spendable fill of c / 10 or more. Paying and
    // refilling in tenths leaves the fill a hair off whole elixir (0.5 - 0.3 + 0.1 is 0.29999998 in
    // floats), so a fill up to 0.0001 below c / 10 is enough.
    static bool affordable(float fill, int cost);

    bool overField() const;  // the card's z is beyond the border's
    engine::Image* face() const;
    engine::Image* costDisplay() const;

private:
    std::string drawName(const std::string& current) const;
    void setFace(const std::string& sprite);
    void dropSecondChild();
};
