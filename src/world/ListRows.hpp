#pragma once
// How every list makes a row: a copy of the row template under the list's content object, at local
// scale 1, with the row component found on the copy's root.

#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/template.hpp"
#include "platform/engine/ui_graphic.hpp"

namespace world {

// A new row under content; nullptr when the template or the content is missing.
engine::GameObject* makeRow(const engine::Template& row, const engine::Handle<engine::GameObject>& content);

template <class Row>
Row* makeRowOf(const engine::Template& row, const engine::Handle<engine::GameObject>& content) {
    engine::GameObject* copy = makeRow(row, content);
    return copy ? copy->getComponent<Row>() : nullptr;
}

inline void setText(const engine::Handle<engine::Text>& label, const std::string& text) {
    if (label) label->text = text;
}
inline std::string textOf(const engine::Handle<engine::Text>& label) {
    return label ? label->text : std::string();
}

}  // namespace world
