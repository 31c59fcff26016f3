/*
 * Keeps a list of the living visuals, which constructors join and destructors leave, so that a
 * drawer can go through them directly.
 */
#include "platform/render/visuals.hpp"

#include <algorithm>

#include "platform/engine/object.hpp"

namespace render {

namespace {
std::vector<Visual*>& registry() {
    static std::vector<Visual*> all;
    return all;
}
}  // namespace

Visual::Visual() {
    registry().push_back(this);
}

Visual::~Visual() {
    auto& all = registry();
    // The last entry fills the gap, which avoids shifting the rest but changes their order.
    if (auto it = std::find(all.begin(), all.end(), this); it != all.end()) {
        *it = all.back();
        all.pop_back();
    }
}

const std::vector<Visual*>& Visual::all() {
    return registry();
}

bool Visual::drawable() const {
    return !destroyed() && color.a > 0 && isActiveAndEnabled();
}

}  // namespace render
