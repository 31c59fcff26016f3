/*
 * Click handlers switch panels on and off, several of them through showIf, and keep no state of
 * their own. The drag handlers work in pairs: ClosePanelDrag records the pointer and the panel's
 * place at the start, moves the panel step by step and restores it at the end, while insidePanel
 * turns a scroll view off and then on again.
 */
#include "world/PanelControls.hpp"

#include "platform/engine/animation.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/ui_rect.hpp"

namespace {
void showIf(const engine::Handle<engine::GameObject>& panel, bool shown) {
    if (panel) panel->setActive(shown);
}
}  // namespace

void PanelOpener::OpenPanel1() {
    showIf(Panel1, true);
}
void PanelOpener::ClosePanel1() {
    showIf(Panel1, false);
}
void PanelOpener::OpenPanel2() {
    showIf(Panel2, true);
}
void PanelOpener::ClosePanel2() {
    showIf(Panel2, false);
}

void CloseButton::Push() {
    // The tag is looked up on every push, so no handle needs assigning; without a tagged object or
    // a first child nothing happens.
    if (engine::GameObject* info = engine::findWithTag("InfoButton"))
        if (engine::GameObject* first = info->child(0)) first->setActive(false);
}

void CloseButton2::closeDetailScreen() {
    showIf(detailScreen, false);
}

void CloseInfoPanel::CloseChestPanel() {
    showIf(overlayPanel, false);
}

void CloseOverlay::ClosingPanel() {
    if (overlayPanel && overlayPanel->activeSelf()) overlayPanel->setActive(false);
}

void ClosePanel::CloseButton() {
    showIf(infoCardPanel, false);
    showIf(buttonSelf, false);
}

void ClickOutSidePanelCloser::ClosePanelOutsideUIElement() {
    // This tests that the button is held, not that it has just gone down, so a press begun inside
    // the panel also closes it once the pointer is outside.
    if (!engine::Input::getMouseButton(0) || !infoCardPanel || !infoCardPanel->activeInHierarchy()) return;
    auto* rect = infoCardPanel->getComponent<engine::RectTransform>();
    if (rect && !rect->containsScreenPoint(engine::Input::mousePosition())) infoCardPanel->setActive(false);
}

void ClosePanelDrag::onBeginDrag(engine::PointerEventData& e) {
    // The panel's own animation would hold it in place while it follows the pointer.
    if (auto* animator = gameObject().getComponent<engine::Animator>()) animator->setEnabled(false);
    // The slot is static and shared by all ClosePanelDrag components; onEndDrag hides the object
    // held here.
    draggingPanel = engine::Handle<engine::GameObject>(gameObject());
    lastPointer = e.position;
    panelStart = transform().localPosition;
}

void ClosePanelDrag::onDrag(engine::PointerEventData& e) {
    // The step counts from the previous event, not from the start of the drag: with dragSpeed 2, a
    // pointer going from y 300 to 290 moves the panel by -20.
    float dy = (e.position.y - lastPointer.y) * dragSpeed;
    lastPointer = e.position;
    transform().localPosition.y += dy;
}

void ClosePanelDrag::onEndDrag(engine::PointerEventData&) {
    // The place is restored along with hiding, so the panel does not reappear where the drag left
    // it.
    transform().localPosition = panelStart;
    if (auto* animator = gameObject().getComponent<engine::Animator>()) animator->setEnabled(true);
    if (draggingPanel) draggingPanel->setActive(false);
}

void insidePanel::onBeginDrag(engine::PointerEventData&) {
    if (menuScrollRect) menuScrollRect->setEnabled(false);
}

void insidePanel::onEndDrag(engine::PointerEventData&) {
    if (menuScrollRect) menuScrollRect->setEnabled(true);
}
