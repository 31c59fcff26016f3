#pragma once
// What the editor's draggable things share: following the pointer over the ground (x and z, height
// kept, the thing staying under the pointer) without leaving the side margins of the screen (viewport
// x 0.05 to 0.95) or the defence table's field, standing clear of the field's obstacles, the border line
// between tray and field, and card costs.

#include <string>

#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"

namespace defence {

constexpr float kViewportMin = 0.05f;
constexpr float kViewportMax = 0.95f;

// The grab of one press: screen depth of the thing and its offset from the pointer.
struct Grab {
    float mZCoord = 0;        // the thing's depth in front of the main camera [world units]
    engine::Vector3 mOffset;  // thing position minus pointer position at the press

    engine::Vector3 mouseAsWorldPoint() const;         // the pointer at depth mZCoord
    engine::Vector3 mouseOnPlane(float height) const;  // the pointer's ray at world y = height
    void press(const engine::Transform& thing);        // remembers depth, offset and height
    void follow(engine::Transform& thing) const;       // moves it with the pointer on x and z

private:
    float height_ = 0;  // world y of the thing at the press
};

// Keeps a world point within the side margins of the main camera's view.
engine::Vector3 clampToViewport(engine::Vector3 world);

// Keeps a world point on the defence table's field: x within its sides and z at most its far end;
// with whole, z at least its near end too (a thing still being dragged may cross the border line to
// the tray). "sceneWorld" stands at the origin, so world x and z are the stored ones.
engine::Vector3 keepOnField(engine::Vector3 world, bool whole);

// How far a defender stands at least from the side of an obstacle: more than the clearance the editor's
// walkable surface keeps around obstacles (0.5, and up to two cells of 0.1 its build rounds to), so a
// defender's navigation agent never pushes its figure away from where it was put down.
constexpr float kObstacleClearance = 0.7f;

// The nearest point to a world point (x and z; y kept) on the field where a defender stands clear of
// every shown obstacle (NavMeshObstacle) of the editor's scene: the point itself when it is clear, else
// the nearest spot beside the obstacles it stood on. Obstacles are taken as upright boxes.
engine::Vector3 clearOfObstacles(engine::Vector3 world);

// World z of the first shown object tagged "Border"; false when the scene has none.
bool borderZ(float& z);

// The cost of a card: the number that names the image of its child 0 (the cost badge); 0 with an error
// line when that name is not a number or the card has no badge.
float cardCost(const engine::GameObject& card);

// Child 0 of the first shown object tagged "InfoButton" (the info button), or nullptr.
engine::GameObject* infoButton();

}  // namespace defence
