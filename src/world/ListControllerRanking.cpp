/*
 * Shows a ranking of any length with a small set of reused rows. The answer is sorted into
 * orderedPlayerRankings, and update then makes as many rows as the view needs and works out from
 * the scroll position which entry comes first. showFrom fills the rows from that entry and sets
 * the padding that stands in for the others. The height of the first row made, kept in rowPitch_,
 * is the unit of all these sums, so nothing can be placed before it is measured.
 */
#include "world/ListControllerRanking.hpp"

#include <algorithm>
#include <cmath>

#include "cloud/DatabaseHandler.hpp"
#include "platform/engine/ui_rect.hpp"
#include "state/GlobalVariablesState.hpp"
#include "world/ListRows.hpp"

using engine::GameObject;
using engine::RectTransform;

void ListControllerRanking::awake() {
    invoke(
        "GetRankingData", [this] { GetRankingData(); }, kAskAfter);
}

void ListControllerRanking::GetRankingData() {
    DatabaseHandler::GetRankingData([self = engine::Handle<ListControllerRanking>(this)](auto map) {
        // No answer, or nobody in it: no rows, and the loading text stays.
        if (!self || !map || map->empty()) return;
        self->playerRankings.reserve(self->playerRankings.size() + map->size());
        for (auto& [key, r] : *map)
            self->playerRankings.push_back({std::move(r.userName), r.numberOfHats, {}});
        self->loadedData = true;
        self->orderedPlayerRankings = self->playerRankings;
        std::stable_sort(
            self->orderedPlayerRankings.begin(), self->orderedPlayerRankings.end(),
            [](const PlayerRanking& a, const PlayerRanking& b) { return a.numberOfHats > b.numberOfHats; });
    });
}

engine::LayoutGroup* ListControllerRanking::layout() const {
    return ContentPanel ? ContentPanel->getComponent<engine::LayoutGroup>() : nullptr;
}

// With a view 500 high and a pitch of 120, 500 / 120 rounds up to 5 and the result is 8 rows, or n
// if the ranking is shorter.
std::size_t ListControllerRanking::windowSize() const {
    std::size_t n = orderedPlayerRankings.size();
    GameObject* view = ContentPanel ? ContentPanel->parent() : nullptr;
    auto* rt = view ? view->getComponent<RectTransform>() : nullptr;
    if (!rt || rowPitch_ <= 0) return std::min<std::size_t>(n, 1);  // one row to measure first
    // Rows that cover the view wherever it stands, and a spare one above and one below.
    auto fit = static_cast<std::size_t>(std::ceil(rt->size().y / rowPitch_)) + 3;
    return std::min(n, fit);
}

std::size_t ListControllerRanking::firstInView() const {
    std::size_t n = orderedPlayerRankings.size(), k = rows_.size();
    GameObject* view = ContentPanel ? ContentPanel->parent() : nullptr;
    auto* viewRt = view ? view->getComponent<RectTransform>() : nullptr;
    auto* contentRt = ContentPanel->getComponent<RectTransform>();
    // With a row for every entry there is nothing to shift, so the window starts at 0.
    if (!viewRt || !contentRt || rowPitch_ <= 0 || k >= n) return 0;
    engine::Rect vr = viewRt->screenRect(), cr = contentRt->screenRect();
    // Screen rectangles and layout sizes can differ in scale, so this ratio turns a screen
    // distance into the content's units; a content without height gets 1 to avoid dividing by
    // zero.
    float scale = cr.height > 0 ? contentRt->size().y / cr.height : 1;
    // How far the content's top lies above the view's top, in the content's pixels.
    float scrolled = (cr.yMax() - vr.yMax()) * scale - padding_.top;
    // Scrolled down by 400 at a pitch of 120, the view's top edge is in entry 3, and less the
    // spare row the window starts at entry 2.
    long first = static_cast<long>(std::floor(scrolled / rowPitch_)) - 1;
    // At the very top the sum gives -1, which becomes 0. The upper limit keeps the last row on the
    // last entry: with 100 entries and 8 rows, first is at most 92.
    return static_cast<std::size_t>(std::clamp<long>(first, 0, static_cast<long>(n - k)));
}

void ListControllerRanking::showFrom(std::size_t first) {
    first_ = first;
    std::size_t n = orderedPlayerRankings.size();
    for (std::size_t j = 0; j < rows_.size(); ++j) {
        GameObject* copy = rows_[j].object.get();
        auto* row = copy ? copy->getComponent<RankingItemController>() : nullptr;
        if (!row || first + j >= n) continue;
        const PlayerRanking& p = orderedPlayerRankings[first + j];
        // Entries count from 0 and ranks from 1: the third row (j = 2) of a window starting at 10
        // shows entry 12 as rank 13.
        world::setText(row->indexText, std::to_string(first + j + 1));
        world::setText(row->userText, p.userName);
        world::setText(row->counterText, std::to_string(p.numberOfHats));
        if (auto* background = copy->getComponent<engine::Image>())
            background->color = p.userName == GlobalVariablesState::userName ? kOwnRow : rows_[j].background;
    }
    // The padding stands for the rows above and below the window.
    if (engine::LayoutGroup* l = layout()) {
        // The min keeps the unsigned subtraction from wrapping. With 100 entries, 8 rows and first
        // = 10, 82 rows lie below; at a pitch of 120 the padding grows by 1200 above and 9840
        // below, so the content's height stays the same while it scrolls.
        std::size_t below = n - std::min(n, first + rows_.size());
        l->padding.top = padding_.top + static_cast<float>(first) * rowPitch_;
        l->padding.bottom = padding_.bottom + static_cast<float>(below) * rowPitch_;
        l->apply();
    }
}

void ListControllerRanking::update() {
    bool fresh = loadedData;
    if (loadedData) {
        loadedData = false;
        shown_ = true;
        if (loadingText) loadingText->setActive(false);
    }
    if (!shown_ || !rowTemplate || !ContentPanel) return;
    // The layout's own padding must be read before showFrom first changes it, or the space for
    // hidden rows would be counted twice. This also makes sure that layout() finds something when
    // the spacing is read below.
    if (rows_.empty()) {
        engine::LayoutGroup* l = layout();
        if (!l) l = &ContentPanel->addComponent<engine::LayoutGroup>();
        padding_ = l->padding;
    }
    // Make rows until they cover the view (the first one tells a row's height).
    bool grown = false;
    // The target is worked out again after each row, because it is 1 until the first row has set
    // rowPitch_. A view that grows later gets more rows here; surplus rows are kept.
    for (std::size_t want = windowSize(); rows_.size() < want; want = windowSize()) {
        GameObject* copy = world::makeRow(rowTemplate, ContentPanel);
        if (!copy) return;
        auto* bg = copy->getComponent<engine::Image>();
        rows_.push_back({engine::Handle<GameObject>(copy), bg ? bg->color : engine::Color::white});
        if (rowPitch_ <= 0) rowPitch_ = RectTransform::of(*copy).size().y + layout()->spacing;
        grown = true;
    }
    std::size_t first = firstInView();
    // Labels and padding are rewritten just for new data, new rows or a moved window, not on every
    // frame. A new answer needs fresh, since the window may still start at the same entry.
    if (fresh || grown || first != first_) showFrom(first);
}
