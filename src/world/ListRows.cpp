/*
 * Copies row templates under a list's content, and shows a long list through a small set of reused
 * rows. RowWindow::update() drops rows beyond the count, adds rows up to windowSize(), lets
 * firstInView() turn the scroll position into an entry index, and calls showFrom() when something
 * changed. These steps rest on rowPitch_, measured on the first row: until it is known there is
 * one row at most and the window stands at entry 0.
 */
#include "world/ListRows.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/ui_rect.hpp"

namespace world {

using engine::GameObject;
using engine::RectTransform;

engine::GameObject* makeRow(const engine::Template& row, const engine::Handle<engine::GameObject>& content) {
    if (!row || !content) return nullptr;
    engine::GameObject& copy = row.instantiate(content.get());
    if (copy.parent() != content.get()) copy.setParent(content.get(), false);
    copy.transform().localScale = engine::Vector3::one;
    return &copy;
}

std::size_t RowWindow::windowSize(GameObject& content) const {
    GameObject* view = content.parent();
    auto* rt = view ? view->getComponent<RectTransform>() : nullptr;
    if (!rt || rowPitch_ <= 0) return std::min<std::size_t>(count_, 1);  // one row to measure first
    // Rows that cover the view wherever it stands, and a spare one above and one below.
    auto fit = static_cast<std::size_t>(std::ceil(rt->size().y / rowPitch_)) + 3;
    return std::min(count_, fit);
}

std::size_t RowWindow::firstInView(GameObject& content) const {
    std::size_t k = rows_.size();
    GameObject* view = content.parent();
    auto* viewRt = view ? view->getComponent<RectTransform>() : nullptr;
    auto* contentRt = content.getComponent<RectTransform>();
    if (!viewRt || !contentRt || rowPitch_ <= 0 || k >= count_) return 0;
    engine::Rect vr = viewRt->screenRect(), cr = contentRt->screenRect();
    float scale = cr.height > 0 ? contentRt->size().y / cr.height : 1;
    // How far the content's top lies above the view's top, in the content's pixels.
    float scrolled = (cr.yMax() - vr.yMax()) * scale - padding_.top;
    // The - 1 is the spare row above: 200 scrolled at a pitch of 40 gives entry 4. The clamp keeps
    // the window inside the list, so 11 rows over 100 entries start at 89 at the latest.
    long first = static_cast<long>(std::floor(scrolled / rowPitch_)) - 1;
    return static_cast<std::size_t>(std::clamp<long>(first, 0, static_cast<long>(count_ - k)));
}

void RowWindow::showFrom(GameObject& content, std::size_t first, const Fill& fill) {
    first_ = first;
    for (std::size_t j = 0; j < rows_.size(); ++j)
        if (GameObject* row = rows_[j].get(); row && first + j < count_) fill(*row, first + j);
    // The padding stands for the entries above and below the window.
    if (auto* l = content.getComponent<engine::LayoutGroup>()) {
        // With a pitch of 40, 11 rows from entry 4 of 100 leave 85 below: 160 is added on top and
        // 3400 at the bottom.
        std::size_t below = count_ - std::min(count_, first + rows_.size());
        l->padding.top = padding_.top + static_cast<float>(first) * rowPitch_;
        l->padding.bottom = padding_.bottom + static_cast<float>(below) * rowPitch_;
        l->apply();
    }
}

void RowWindow::update(const engine::Template& rowTemplate, const engine::Handle<GameObject>& content,
                       std::size_t count, bool refill, const Fill& fill) {
    if (!rowTemplate || !content) return;
    GameObject& c = *content.get();
    // The layout's own padding must be read before showFrom() adds to it. When the count falls to
    // 0 and the rows run out, showFrom() puts the own padding back, so it can be read again here.
    if (rows_.empty()) {
        auto* l = c.getComponent<engine::LayoutGroup>();
        if (!l) l = &c.addComponent<engine::LayoutGroup>();
        padding_ = l->padding;
    }
    bool grown = count != count_;
    count_ = count;
    // Fewer entries than rows (a list that lost some): the rows left over go.
    while (rows_.size() > count_) {
        if (GameObject* extra = rows_.back().get()) engine::destroy(extra);
        rows_.pop_back();
    }
    // The size is asked for again after each new row, as the first row sets rowPitch_ and the
    // answer can then grow from 1 to a full window.
    for (std::size_t want = windowSize(c); rows_.size() < want; want = windowSize(c)) {
        GameObject* copy = makeRow(rowTemplate, content);
        if (!copy) return;
        rows_.emplace_back(copy);
        if (rowPitch_ <= 0)
            rowPitch_ = RectTransform::of(*copy).size().y + c.getComponent<engine::LayoutGroup>()->spacing;
        grown = true;
    }
    std::size_t first = firstInView(c);
    if (refill || grown || first != first_) showFrom(c, first, fill);
}

}  // namespace world
