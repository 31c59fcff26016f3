#pragma once
// How every list makes a row: a copy of the row template under the list's content object, at local
// scale 1, with the row component found on the copy's root.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/template.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/engine/ui_layout.hpp"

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

// Rows for only the entries in view of a list's scroll view (and one more above and below), for lists
// that can hold every player or building of the game. The content's LayoutGroup gets padding that
// stands for the entries above and below the window, so the content is as tall as all entries
// together and scrolls as if every row existed; while it scrolls, the same rows show the entries that
// come into view. A list that fits its view has a row for every entry.
class RowWindow {
public:
    // Fills a row with entry i.
    using Fill = std::function<void(engine::GameObject& row, std::size_t i)>;

    // Once a frame: makes rows until they cover the view (the first one tells a row's height), and
    // fills them again when the window moved, rows were added, or refill is set (the entries changed).
    // count: the number of entries.
    void update(const engine::Template& rowTemplate, const engine::Handle<engine::GameObject>& content,
                std::size_t count, bool refill, const Fill& fill);

    std::size_t first() const { return first_; }  // the entry the first row shows
    // One past the last entry the rows show.
    std::size_t end() const { return first_ + rows_.size() < count_ ? first_ + rows_.size() : count_; }
    const std::vector<engine::Handle<engine::GameObject>>& rows() const { return rows_; }

private:
    std::size_t windowSize(engine::GameObject& content) const;
    std::size_t firstInView(engine::GameObject& content) const;
    void showFrom(engine::GameObject& content, std::size_t first, const Fill& fill);

    std::vector<engine::Handle<engine::GameObject>> rows_;
    std::size_t first_ = 0, count_ = 0;
    float rowPitch_ = 0;       // a row's height plus the spacing, logical pixels
    engine::Padding padding_;  // the layout's own padding, before the window's is added
};

}  // namespace world
