#pragma once
// Registered<T>: every live T, in creation order, so that the per-frame lookups of a few kinds of
// component (canvases, colliders, cameras) need not walk every object of every scene.
//
//   class Canvas : public Component, public Registered<Canvas> { ... };
//   for (Canvas* c : Registered<Canvas>::all()) ...   // includes hidden ones and ones destroyed this frame

#include <algorithm>
#include <vector>

namespace engine {

template <class T>
class Registered {
public:
    static const std::vector<T*>& all() { return list(); }

protected:
    Registered() { list().push_back(static_cast<T*>(this)); }
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;
    ~Registered() {
        auto& l = list();
        l.erase(std::remove(l.begin(), l.end(), static_cast<T*>(this)), l.end());
    }

private:
    static std::vector<T*>& list() {
        static std::vector<T*> items;
        return items;
    }
};

// Hierarchy order of two shown objects, the order of drawing and UI hits: by loaded scene (the scene
// kept across loads last), then depth first, children after their parent, in sibling order.
bool hierarchyBefore(const class GameObject& a, const class GameObject& b);

}  // namespace engine
