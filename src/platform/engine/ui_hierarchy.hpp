#pragma once
// Walks over every object of every loaded scene (and the scene kept across loads, last), depth first:
// a parent before its children, children in sibling order. The order of drawing and of UI hits.

#include <functional>

namespace engine {

class GameObject;

// Calls fn for every shown object in hierarchy order; fn returns false to skip that object's children.
void forEachShownObject(const std::function<bool(GameObject&)>& fn);
// The same below one object (the object itself first); nothing when it is hidden.
void forEachShownObjectBelow(GameObject& root, const std::function<bool(GameObject&)>& fn);

}  // namespace engine
