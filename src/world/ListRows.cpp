/*
 * Makes list rows by copying a template under a content object.
 */
#include "world/ListRows.hpp"

namespace world {

engine::GameObject* makeRow(const engine::Template& row, const engine::Handle<engine::GameObject>& content) {
    if (!row || !content) return nullptr;
    engine::GameObject& copy = row.instantiate(content.get());
    if (copy.parent() != content.get()) copy.setParent(content.get(), false);
    // Set after the parenting, so it overrides whatever scale the copy had by then.
    copy.transform().localScale = engine::Vector3::one;
    return &copy;
}

}  // namespace world
