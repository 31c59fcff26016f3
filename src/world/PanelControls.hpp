#pragma once
// Small controls of the hub's panels. Each public operation is bound to a control (or, for the drag
// components, called by the UI's drag events); an operation on a panel that is not assigned does
// nothing.

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_events.hpp"
#include "platform/engine/ui_scroll.hpp"

// Shows and hides two panels.
class PanelOpener : public engine::Component {
public:
    engine::Handle<engine::GameObject> Panel1, Panel2;
    void OpenPanel1();
    void ClosePanel1();
    void OpenPanel2();
    void ClosePanel2();
};

// Hides the first child of the object tagged "InfoButton".
class CloseButton : public engine::Component {
public:
    void Push();
};

class CloseButton2 : public engine::Component {
public:
    engine::Handle<engine::GameObject> detailScreen;
    void closeDetailScreen();  // hides detailScreen
};

class CloseInfoPanel : public engine::Component {
public:
    engine::Handle<engine::GameObject> overlayPanel;
    void CloseChestPanel();  // hides overlayPanel
};

class CloseOverlay : public engine::Component {
public:
    engine::Handle<engine::GameObject> overlayPanel;
    void ClosingPanel();  // hides overlayPanel if it is shown
};

class ClosePanel : public engine::Component {
public:
    engine::Handle<engine::GameObject> infoCardPanel, buttonSelf;
    void CloseButton();  // hides infoCardPanel and the control's own object
};

// Hides infoCardPanel when the primary button is held outside its screen rectangle.
class ClickOutSidePanelCloser : public engine::Component {
public:
    engine::Handle<engine::GameObject> infoCardPanel;
    void ClosePanelOutsideUIElement();
};

// A panel that closes when dragged: it follows the pointer vertically while dragged and, at the end
// of every drag, however short, hides and goes back to where it was. (The panels have no animator
// yet, so there is none to switch off and on.)
class ClosePanelDrag : public engine::Component,
                       public engine::IBeginDragHandler,
                       public engine::IDragHandler,
                       public engine::IEndDragHandler {
public:
    static inline engine::Handle<engine::GameObject> draggingPanel;  // the panel being dragged
    float dragSpeed = 1;
    engine::Vector2 lastPointer;  // pointer at the last drag event
    engine::Vector3 panelStart;   // the panel's local position when the drag began

    void onBeginDrag(engine::PointerEventData& e) override;
    void onDrag(engine::PointerEventData& e) override;
    void onEndDrag(engine::PointerEventData& e) override;
};

// Switches the scroll view off while a drag over this element lasts.
class insidePanel : public engine::Component,
                    public engine::IBeginDragHandler,
                    public engine::IEndDragHandler {
public:
    engine::Handle<engine::ScrollRect> menuScrollRect;

    void onBeginDrag(engine::PointerEventData& e) override;
    void onEndDrag(engine::PointerEventData& e) override;
};
