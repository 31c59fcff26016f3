/*
 * Finds the UI element under the pointer and turns the frame's mouse input into calls on the
 * components that handle it. One process() call runs hover, press, drag, release and scroll in
 * that order and passes one shared event record through them. What must survive between frames
 * sits in a single static PointerState, which isPointerOverUi(), selected() and isDragging() read.
 * Press handlers are kept as handles and checked again at delivery, since a callback may disable
 * or destroy them.
 */
#include "platform/engine/ui_event_system.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/physics.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_events.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/engine/ui_hierarchy.hpp"
#include "platform/engine/ui_rect.hpp"

namespace engine {

namespace {

constexpr double kMultiClickSeconds = 0.3;

struct PointerState {
    Handle<GameObject> hovered;               // top-most element under the pointer
    std::vector<Handle<GameObject>> entered;  // hovered and the objects above it
    Handle<Component> pressHandler;           // IPointerDownHandler that took the press
    Handle<Component> clickHandler;           // IPointerClickHandler of the pressed element
    Handle<Component> dragHandler;            // IDragHandler of the pressed element, then of the drag
    Handle<GameObject> pressObject;
    Vector2 pressPosition;
    bool pressing = false;
    bool dragging = false;
    // The last click and its count outlive the release, which clears the press fields, so the next
    // press can tell whether it continues a series.
    Handle<Component> lastClickHandler;
    double lastClickTime = -1;
    int clickCount = 0;
    bool overUi = false;
    Handle<GameObject> selected;
};

PointerState& pointer() {
    static PointerState s;
    return s;
}

// The nearest enabled component implementing I at or above `from`.
template <class I>
Component* findHandler(GameObject* from) {
    // Walks outwards, so a child's handler wins over its parent's; on one object the first match
    // in component order wins. A null `from` gives nullptr.
    for (GameObject* o = from; o; o = o->parent())
        for (auto& c : o->components())
            if (!c->destroyed() && c->isActiveAndEnabled() && dynamic_cast<I*>(c.get())) return c.get();
    return nullptr;
}

// Rechecks a stored handler at delivery time: one destroyed or disabled since the press yields
// nullptr and misses the event.
template <class I>
I* as(const Handle<Component>& h) {
    Component* c = h.get();
    return c && c->isActiveAndEnabled() ? dynamic_cast<I*>(c) : nullptr;
}

// Every enabled component implementing I on one object.
template <class I, class F>
void sendToObject(GameObject& o, F call) {
    // Handles are gathered before the first call because a handler may add or remove components,
    // which would upset a loop over the live list.
    std::vector<Handle<Component>> list;
    for (auto& c : o.components())
        if (dynamic_cast<I*>(c.get())) list.emplace_back(c.get());
    for (auto& h : list)
        if (I* i = as<I>(h)) call(*i);
}

bool graphicHit(GameObject& o, Vector2 p) {
    auto* rt = o.getComponent<RectTransform>();
    if (!rt) return false;
    for (Graphic* g : o.getComponents<Graphic>())
        if (g->raycastTarget && g->isActiveAndEnabled() && rt->containsScreenPoint(p)) return true;
    return false;
}

// Appends hits in draw order, parents before children; raycastAll reverses them. Returning false
// skips only the children, so a hit already added for this object stays.
void collectHits(Canvas& canvas, Vector2 p, std::vector<GameObject*>& out) {
    forEachShownObjectBelow(canvas.gameObject(), [&](GameObject& o) {
        if (&o != &canvas.gameObject())
            for (Canvas* nested : o.getComponents<Canvas>())
                if (!nested->enabled()) return false;
        if (graphicHit(o, p)) out.push_back(&o);
        if (o.getComponent<RectMask>()) {
            auto* rt = o.getComponent<RectTransform>();
            if (rt && !rt->containsScreenPoint(p)) return false;  // clipped away below here
        }
        return true;
    });
}

std::vector<Handle<GameObject>> chainOf(GameObject* o) {
    std::vector<Handle<GameObject>> out;
    for (; o; o = o->parent()) out.emplace_back(o);
    return out;
}

bool contains(const std::vector<Handle<GameObject>>& list, GameObject* o) {
    return std::any_of(list.begin(), list.end(), [&](const Handle<GameObject>& h) { return h.get() == o; });
}

void updateHover(GameObject* top, PointerEventData& e) {
    PointerState& s = pointer();
    if (s.hovered.get() == top && s.entered.size() == chainOf(top).size()) return;
    auto next = chainOf(top);
    auto previous = s.entered;
    // The state is replaced before the callbacks, which work from local copies of both chains.
    // Moving from A to its sibling B under P compares [A, P] with [B, P]: A exits, B enters and P
    // hears nothing.
    s.hovered = Handle<GameObject>(top);
    s.entered = next;
    for (auto& h : previous)
        if (GameObject* o = h.get(); o && !contains(next, o))
            sendToObject<IPointerExitHandler>(*o, [&](IPointerExitHandler& i) { i.onPointerExit(e); });
    for (auto it = next.rbegin(); it != next.rend(); ++it)  // outermost first
        if (GameObject* o = it->get(); o && !contains(previous, o))
            sendToObject<IPointerEnterHandler>(*o, [&](IPointerEnterHandler& i) { i.onPointerEnter(e); });
}

void press(GameObject* top, PointerEventData& e) {
    PointerState& s = pointer();
    // A press outside the focused control ends its edit.
    if (GameObject* sel = s.selected.get(); sel && !(top && top->isChildOf(*sel)))
        EventSystem::setSelected(nullptr);

    s.pressing = true;
    s.dragging = false;
    s.pressPosition = e.position;
    e.pressPosition = e.position;
    Component* down = findHandler<IPointerDownHandler>(top);
    Component* click = findHandler<IPointerClickHandler>(top);
    s.pressHandler = Handle<Component>(down);
    s.clickHandler = Handle<Component>(click);
    s.dragHandler = Handle<Component>(findHandler<IDragHandler>(top));
    s.pressObject = Handle<GameObject>(down ? &down->gameObject() : (click ? &click->gameObject() : nullptr));

    double now = Time::unscaledTime;
    // The null check keeps a press on nothing from matching an empty last handler. Time runs from
    // the last click's release to this press: after a release at 10.0, a press at 10.2 raises the
    // count to 2, one at 10.5 starts again at 1.
    if (click && s.lastClickHandler.get() == click && now - s.lastClickTime <= kMultiClickSeconds)
        ++s.clickCount;
    else
        s.clickCount = 1;
    e.clickCount = s.clickCount;
    e.pointerPress = s.pressObject;
    if (auto* i = as<IPointerDownHandler>(s.pressHandler)) i->onPointerDown(e);
}

void beginDrag(PointerEventData& e) {
    PointerState& s = pointer();
    Component* handler = s.dragHandler.get();
    // Offers the drag outwards until a handler keeps it. passOn is cleared before each offer, so a
    // handler that leaves it alone accepts, as does one without IBeginDragHandler.
    while (handler) {
        e.passOn = false;
        e.pointerDrag = Handle<GameObject>(&handler->gameObject());
        e.dragging = true;
        if (auto* b = dynamic_cast<IBeginDragHandler*>(handler)) b->onBeginDrag(e);
        if (!e.passOn || handler->destroyed()) break;
        GameObject* above = handler->gameObject().parent();
        handler = findHandler<IDragHandler>(above);
    }
    e.passOn = false;
    s.dragHandler = Handle<Component>(handler);
    // Nobody kept the drag: dragHandler is now empty, so process() does not try again during this
    // press, while the press can still click.
    if (!handler) {
        e.dragging = false;
        e.pointerDrag = {};
        return;
    }
    s.dragging = true;
    // The press turned into a drag of something else: the pressed control lets go and will not click.
    if (GameObject* pressed = s.pressObject.get(); pressed && pressed != &handler->gameObject()) {
        if (auto* i = as<IPointerUpHandler>(s.pressHandler)) i->onPointerUp(e);
        s.pressHandler = {};
        s.clickHandler = {};
        s.pressObject = {};
        e.pointerPress = {};
    }
}

void release(GameObject* top, PointerEventData& e) {
    PointerState& s = pointer();
    if (auto* i = as<IPointerUpHandler>(s.pressHandler)) i->onPointerUp(e);
    Component* click = s.clickHandler.get();
    if (click && findHandler<IPointerClickHandler>(top) == click) {
        // Stored before the callback, with the release time; a release elsewhere leaves the
        // earlier record as it was.
        s.lastClickHandler = s.clickHandler;
        s.lastClickTime = Time::unscaledTime;
        e.clickCount = s.clickCount;
        if (auto* i = as<IPointerClickHandler>(s.clickHandler)) i->onPointerClick(e);
    }
    // The drag ends after the up and click calls. The fields are cleared only below, so
    // isDragging() still returns true inside these callbacks when a drag was under way.
    if (s.dragging)
        if (auto* i = as<IEndDragHandler>(s.dragHandler)) i->onEndDrag(e);
    s.pressing = s.dragging = false;
    s.pressHandler = s.clickHandler = s.dragHandler = {};
    s.pressObject = {};
}

}  // namespace

std::vector<GameObject*> EventSystem::raycastAll(Vector2 screen) {
    std::vector<GameObject*> out;
    auto canvases = Canvas::drawOrder();
    // Both levels run backwards from draw order. If the first canvas yields P, C and the one drawn
    // after it yields Q, the result is Q, C, P.
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        std::vector<GameObject*> hits;
        collectHits(**it, screen, hits);
        out.insert(out.end(), hits.rbegin(), hits.rend());
    }
    return out;
}

GameObject* EventSystem::raycast(Vector2 screen) {
    auto all = raycastAll(screen);
    return all.empty() ? nullptr : all.front();
}

bool EventSystem::isPointerOverUi() {
    return pointer().overUi;
}
GameObject* EventSystem::selected() {
    return pointer().selected.get();
}
bool EventSystem::isDragging() {
    return pointer().dragging;
}

void EventSystem::setSelected(GameObject* object) {
    PointerState& s = pointer();
    GameObject* old = s.selected.get();
    if (old == object) return;
    // Stored before the old field is deactivated, so code run by deactivate() that asks selected()
    // already gets the new object.
    s.selected = Handle<GameObject>(object);
    if (old)
        for (InputField* f : old->getComponents<InputField>())
            if (f->isFocused()) f->deactivate();
}

void EventSystem::process() {
    PointerState& s = pointer();
    PointerEventData e;
    e.position = Input::mousePosition();
    e.delta = Input::mouseDelta();
    e.pressPosition = s.pressPosition;
    auto hits = raycastAll(e.position);
    GameObject* top = hits.empty() ? nullptr : hits.front();
    s.overUi = top != nullptr;
    e.pointerEnter = Handle<GameObject>(top);
    e.pointerPress = s.pressObject;
    e.pointerDrag = s.dragging ? Handle<GameObject>(s.dragHandler ? &s.dragHandler->gameObject() : nullptr)
                               : Handle<GameObject>();
    e.dragging = s.dragging;
    e.clickCount = s.clickCount;

    updateHover(top, e);

    if (Input::getMouseButtonDown(0)) press(top, e);

    if (s.pressing && Input::getMouseButton(0)) {
        // Squared lengths avoid a root: with a threshold of 10, a move of (6, 8) gives 36 + 64 =
        // 100 and starts the drag. The distance is from the press point, so slow movement adds up
        // over frames.
        if (!s.dragging && s.dragHandler &&
            (e.position - s.pressPosition).sqrMagnitude() >= dragThreshold * dragThreshold)
            beginDrag(e);
        if (s.dragging && !(e.delta == Vector2::zero))
            if (auto* i = as<IDragHandler>(s.dragHandler)) i->onDrag(e);
    }

    // Comes after press(), so a press and release within one frame can still click; a release with
    // no press on record, as after reset(), is ignored.
    if (Input::getMouseButtonUp(0) && s.pressing) release(top, e);

    float wheel = Input::getAxis("Mouse ScrollWheel");
    if (wheel != 0)
        if (Component* h = findHandler<IScrollHandler>(top)) {
            e.scrollDelta = {0, wheel};
            dynamic_cast<IScrollHandler*>(h)->onScroll(e);
        }
}

void EventSystem::reset() {
    pointer() = PointerState{};
}

// The pointer state is static and outlives an Engine, so it is cleared here to keep a new one from
// inheriting a held press or a selection.
void EventSystem::install(Engine& engine) {
    Input::reset();
    EventSystem::reset();
    Physics::resetPointer();
    // Order matters: process() reads the input that snapshot() just took, and isPointerOverUi() is
    // up to date before collider picking runs.
    engine.addInputStep([] {
        Input::snapshot();
        EventSystem::process();
        Physics::processPointer();
    });
}

}  // namespace engine
