/*
 * Turns the frame's pointer events into enter, exit, down, up and click calls on UI components,
 * and lists the graphics to draw. Drawing and hit testing share one depth-first walk over the
 * graphics: DrawList reads it forwards and Raycast backwards, so what is drawn on top is hit
 * first. RoutePointer lays out, then for a down or up event moves the pointer, updates Hover and
 * only then calls Press or Release, because both read the object that Hover stored. What each
 * pointer is over and has pressed is kept in pointers_ between frames.
 */
#include "engine/ui/UISystem.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"

namespace hf {

namespace {

GameObject* ParentOf(GameObject* go) {
    Transform* p = go->transform().Parent();
    return p ? &p->gameObject() : nullptr;
}

// Handlers of one kind on an object, taken only from enabled components of an active object.
template <class I>
std::vector<I*> HandlersOn(GameObject* go) {
    // The matches are gathered before any is called, so a handler that adds a component does not
    // disturb a running loop over the object's components. The interface need not derive from
    // Component: dynamic_cast finds it across the component's bases.
    std::vector<I*> out;
    if (!go || !go->activeInHierarchy()) return out;
    for (auto& c : go->Components())
        if (c->isActiveAndEnabled())
            if (I* h = dynamic_cast<I*>(c.get())) out.push_back(h);
    return out;
}

// The nearest object, from `go` up through its parents, with a handler of this kind.
template <class I>
GameObject* HandlerObject(GameObject* go) {
    for (GameObject* g = go; g; g = ParentOf(g))
        if (!HandlersOn<I>(g).empty()) return g;
    return nullptr;
}

template <class I, class Fn>
void Send(GameObject* go, Fn&& fn) {
    for (I* h : HandlersOn<I>(go)) {
        // An earlier handler may have switched this one off or hidden the object.
        auto* c = dynamic_cast<Component*>(h);
        if (c && !c->isActiveAndEnabled()) continue;
        fn(h);
    }
}

// Appends a parent before its children and children in order, so a later entry lies on top of an
// earlier one. An inactive object, or a nested canvas that is switched off, cuts off its whole
// subtree.
void CollectGraphics(Transform& t, bool isRoot, bool raycastOnly, std::vector<Graphic*>& out) {
    GameObject& go = t.gameObject();
    if (!go.activeInHierarchy()) return;
    if (!isRoot)
        if (Canvas* c = go.GetComponent<Canvas>(); c && !c->enabled()) return;
    for (auto& c : go.Components())
        if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->enabled() && (!raycastOnly || g->raycastTarget))
            out.push_back(g);
    for (Transform* child : t.Children()) CollectGraphics(*child, false, raycastOnly, out);
}

// Its sign tells the side of the line from a to b on which p lies: positive is left. For a (0, 0),
// b (2, 0) and p (1, 1) it is 2.
float Cross(Vec2 a, Vec2 b, Vec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Inside the quad of a possibly rotated or mirrored rect, edges included.
bool InsideQuad(const std::array<Vec2, 4>& q, const Rect& bounds, Vec2 p) {
    // A rect without width or height is refused here, because for a point on such a flat quad the
    // products below are all 0 and would count as inside.
    if (!bounds.Contains(p) || bounds.size.x <= 0 || bounds.size.y <= 0) return false;
    bool neg = false, pos = false;
    for (int i = 0; i < 4; ++i) {
        float c = Cross(q[i], q[(i + 1) % 4], p);
        if (c < 0) neg = true;
        if (c > 0) pos = true;
    }
    // Mirroring flips all the signs together, so only a mix of signs means outside. For the
    // diamond (1, 0), (0, 1), (1, 2), (2, 1) the point (0.2, 0.2) lies within the bounds, but its
    // first edge gives 0.6 and its third -2.6, so it is outside.
    return !(neg && pos);
}

}  // namespace

std::vector<Canvas*> UISystem::Canvases(World& world) const {
    std::vector<Canvas*> out;
    for (Canvas* c : world.FindObjectsOfType<Canvas>())
        if (c->IsRoot()) out.push_back(c);
    // The sort must be stable: canvases with equal sortingOrder keep the order in which they were
    // found, and both drawing and hit testing rely on it.
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

std::vector<UiDrawItem> UISystem::DrawList(World& world) const {
    std::vector<UiDrawItem> out;
    for (Canvas* canvas : Canvases(world)) {
        std::vector<Graphic*> graphics;
        CollectGraphics(canvas->transform(), true, false, graphics);
        for (Graphic* g : graphics) {
            auto corners = ScreenCorners(g->gameObject());
            auto rect = ScreenRect(g->gameObject());
            // A graphic for which no corners or no rect can be worked out is left out of the list.
            if (corners && rect) out.push_back({g, canvas, *corners, *rect});
        }
    }
    return out;
}

GameObject* UISystem::Raycast(World& world, Vec2 point) const {
    std::vector<Canvas*> canvases = Canvases(world);
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        std::vector<Graphic*> graphics;
        CollectGraphics((*it)->transform(), true, true, graphics);
        for (auto g = graphics.rbegin(); g != graphics.rend(); ++g) {
            auto corners = ScreenCorners((*g)->gameObject());
            auto rect = ScreenRect((*g)->gameObject());
            // The result is the graphic's own object, which may have no handler; callers climb
            // from it with HandlerObject.
            if (corners && rect && InsideQuad(*corners, *rect, point)) return &(*g)->gameObject();
        }
    }
    return nullptr;
}

bool UISystem::IsPointerOverUI(int pointerId) const {
    for (const PointerState& p : pointers_)
        if (p.id == pointerId) return p.overUI;
    return false;
}

// Makes the state on first use. The reference points into pointers_, so it must not be kept across
// a call that adds or removes a pointer.
UISystem::PointerState& UISystem::StateFor(int id) {
    for (PointerState& p : pointers_)
        if (p.id == id) return p;
    PointerState p;
    p.id = id;
    p.data.pointerId = id;
    pointers_.push_back(p);
    return pointers_.back();
}

// Compares the old and new chains of object plus parents, and calls only where they differ. Moving
// from A to its sibling B under a panel P turns [A, P] into [B, P]: A gets the exit, then B the
// enter, and P hears nothing. A null hit gives an empty chain, so the old objects that still exist
// get an exit.
void UISystem::Hover(World&, PointerState& p, GameObject* hit) {
    std::vector<GameObject*> chain;
    for (GameObject* g = hit; g; g = ParentOf(g)) chain.push_back(g);
    std::vector<Ref<GameObject>> old = std::move(p.hovered);
    p.hovered.clear();
    for (GameObject* g : chain) p.hovered.emplace_back(g);
    p.data.pointerEnter.Reset(hit);
    p.overUI = hit != nullptr;

    // The pointer's state is complete before the first handler runs, so a handler that asks
    // IsPointerOverUI gets the new answer.
    PointerEventData d = p.data;
    for (Ref<GameObject>& r : old) {
        GameObject* g = r.Get();
        if (g && std::find(chain.begin(), chain.end(), g) == chain.end())
            Send<IPointerExitHandler>(g, [&](IPointerExitHandler* h) { h->OnPointerExit(d); });
    }
    for (GameObject* g : chain) {
        bool wasIn = std::any_of(old.begin(), old.end(), [&](const Ref<GameObject>& r) { return r.Get() == g; });
        if (!wasIn) Send<IPointerEnterHandler>(g, [&](IPointerEnterHandler* h) { h->OnPointerEnter(d); });
    }
}

void UISystem::Press(World&, PointerState& p) {
    GameObject* hit = p.data.pointerEnter.Get();
    p.down = true;
    p.data.pressPosition = p.position;
    p.data.rawPointerPress.Reset(hit);
    // A down handler anywhere up the chain goes before a click handler, even a nearer one; the
    // click handler is looked for only when the chain has no down handler.
    GameObject* target = HandlerObject<IPointerDownHandler>(hit);
    if (!target) target = HandlerObject<IPointerClickHandler>(hit);
    p.data.pointerPress.Reset(target);
    PointerEventData d = p.data;
    if (target) Send<IPointerDownHandler>(target, [&](IPointerDownHandler* h) { h->OnPointerDown(d); });
}

void UISystem::Release(World&, PointerState& p, bool click) {
    GameObject* press = p.data.pointerPress.Get();
    GameObject* hit = p.data.pointerEnter.Get();
    // Copied before the press is cleared, so the handlers still see pointerPress in the event
    // while the pointer itself already counts as released.
    PointerEventData d = p.data;
    p.down = false;
    p.data.pointerPress.Reset();
    p.data.rawPointerPress.Reset();
    if (!press) return;
    // The up goes to the object that took the press, even if the pointer has since left it.
    Send<IPointerUpHandler>(press, [&](IPointerUpHandler* h) { h->OnPointerUp(d); });
    // A click needs the release over the object that took the press.
    if (click && HandlerObject<IPointerClickHandler>(hit) == press)
        Send<IPointerClickHandler>(press, [&](IPointerClickHandler* h) { h->OnPointerClick(d); });
}

std::vector<ClickableButton> UISystem::ClickableButtons(World& world) {
    LayoutAll(world);
    std::vector<ClickableButton> out;
    for (Button* b : world.FindObjectsOfType<Button>()) {
        if (!b->IsInteractable()) continue;
        GameObject& go = b->gameObject();
        std::optional<std::array<Vec2, 4>> corners = ScreenCorners(go);
        if (!corners) continue;
        // The mean of the corners is the centre of a rotated rect as well: (0, 0), (0, 2), (4, 2),
        // (4, 0) give (2, 1).
        const Vec2 center = ((*corners)[0] + (*corners)[1] + (*corners)[2] + (*corners)[3]) * 0.25f;
        // The same choice a press makes (Press): the nearest handler up from the topmost target.
        GameObject* hit = Raycast(world, center);
        GameObject* target = HandlerObject<IPointerDownHandler>(hit);
        if (!target) target = HandlerObject<IPointerClickHandler>(hit);
        // A button covered at its centre by another raycast target is dropped here, unless the
        // press climbs from that target to the button, as it does from a label that is its child.
        if (target == &go) out.push_back({&go, go.name(), center});
    }
    return out;
}

void UISystem::LayoutAll(World& world) {
    for (Canvas* c : world.FindObjectsOfType<Canvas>(true))
        if (c->IsRoot()) LayoutCanvasTree(*c);
}

void UISystem::RoutePointer(World& world) {
    LayoutAll(world);
    auto moveTo = [&](PointerState& p, Vec2 pos) {
        // Taken before the position is overwritten: a move from x 100 to x 130 gives a delta of
        // 30.
        p.data.delta = pos - p.position;
        p.position = pos;
        p.data.position = pos;
    };
    for (const InputEvent& e : world.input().FrameEvents()) {
        Vec2 pos(e.x, e.y);
        switch (e.type) {
            case InputEvent::Type::PointerDown: {
                PointerState& p = StateFor(e.pointer);
                // This release comes before the move, so whether it clicks is judged by the last
                // hover and not by the new position.
                if (p.down) Release(world, p);  // a second down without an up: end the first press
                moveTo(p, pos);
                Hover(world, p, Raycast(world, pos));
                Press(world, p);
                break;
            }
            case InputEvent::Type::PointerMove: {
                // The mouse hovers without a button held; a finger exists only while it touches.
                if (e.pointer > 0 && std::none_of(pointers_.begin(), pointers_.end(), [&](auto& p) { return p.id == e.pointer; }))
                    break;
                PointerState& p = StateFor(e.pointer);
                moveTo(p, pos);
                Hover(world, p, Raycast(world, pos));
                break;
            }
            case InputEvent::Type::PointerUp: {
                // An up for a finger with no state, such as one already cancelled, is dropped
                // here; StateFor would otherwise make a new state for it.
                if (e.pointer > 0 && std::none_of(pointers_.begin(), pointers_.end(), [&](auto& p) { return p.id == e.pointer; }))
                    break;
                PointerState& p = StateFor(e.pointer);
                moveTo(p, pos);
                // Hover must run before Release, which decides on the click by what lies under the
                // pointer at the point of release.
                Hover(world, p, Raycast(world, pos));
                if (p.down) Release(world, p);
                if (e.pointer > 0) {
                    Hover(world, p, nullptr);  // a lifted finger leaves what it was over
                    int id = e.pointer;
                    std::erase_if(pointers_, [id](const PointerState& s) { return s.id == id; });
                }
                break;
            }
            case InputEvent::Type::PointerCancel: {
                // The press ends where it stands, with no click: the system took the touch.
                auto it = std::find_if(pointers_.begin(), pointers_.end(), [&](auto& p) { return p.id == e.pointer; });
                if (it == pointers_.end()) break;
                if (it->down) Release(world, *it, false);
                if (e.pointer > 0) {
                    // The exits are sent while the state still exists; erasing it first would
                    // leave the hovered objects without one.
                    Hover(world, *it, nullptr);
                    int id = e.pointer;
                    std::erase_if(pointers_, [id](const PointerState& s) { return s.id == id; });
                }
                break;
            }
            default:
                break;
        }
    }
    // What is under a still pointer changes when windows open or close.
    for (size_t i = 0; i < pointers_.size(); ++i) Hover(world, pointers_[i], Raycast(world, pointers_[i].position));
}

void UISystem::Advance(World& world) {
    // Laid out again because objects may have moved or changed size since the layout that routing
    // did earlier in the frame.
    LayoutAll(world);
    for (Button* b : world.FindObjectsOfType<Button>()) b->ApplyTint();
}

}  // namespace hf
