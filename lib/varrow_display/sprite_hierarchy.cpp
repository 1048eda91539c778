/*
 * Implements the node trees: linking and unlinking nodes, searching, clearing, releasing, and the
 * update pass that combines each node's local values with its parent's absolute ones and hands the
 * result to ApplyRootTransform. Every walk keeps its own vector as a stack and pushes children in
 * reverse, so they come off in list order. Children are held by strong handles in `children` and
 * point back through the weak `parent`, so AddNode, SetParent and the removals must change both
 * sides together. A SpriteHierarchy copies its drawable's values when it is built and writes the
 * combined transform back into the drawable at each Update.
 */
#include "lib/varrow_display/sprite_hierarchy.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plexa2d {

// --- BaseHierarchy -----------------------------------------------------------------------

BaseHierarchy::BaseHierarchy(std::string nodeName, BaseHierarchy* parentNode)
    : parent(parentNode), name(std::move(nodeName)) {}

// The children are moved out first, so the work list holds this tree's only references to them.
// Each popped node is destroyed at the end of its loop pass unless someone else still holds it.
BaseHierarchy::~BaseHierarchy() {
    // A child whose last reference this tree holds takes its own children
    // along into the list before it goes, so its destructor finds none.
    std::vector<common::StrongHandle<BaseHierarchy>> pending = std::move(children);
    children.clear();
    while (!pending.empty()) {
        common::StrongHandle<BaseHierarchy> node = std::move(pending.back());
        pending.pop_back();
        // A count of one means the handle `node` is the last reference, so its children are moved
        // onto the work list before it dies. A node held elsewhere keeps its whole subtree
        // untouched.
        if (node->GetRefCount() == 1) {
            for (auto& child : node->children) pending.push_back(std::move(child));
            node->children.clear();
        }
    }
}

bool BaseHierarchy::HasAncestorOrSelf(const BaseHierarchy* node) const {
    for (const BaseHierarchy* p = this; p; p = p->Parent())
        if (p == node) return true;
    return false;
}

bool BaseHierarchy::AddNode(BaseHierarchy* parentNode, const std::string& nodeName, BaseHierarchy* node) {
    // Refuses when `node` is parentNode or above it. For a chain A→B→C, AddNode(C, name, A)
    // returns false because A is an ancestor of C.
    if (!parentNode || !node || parentNode->HasAncestorOrSelf(node)) return false;
    // Keeps the node alive across SetParent, whose erase may drop the old parent's handle, which
    // can be the node's only strong reference.
    const common::StrongHandle<BaseHierarchy> keep(node);
    SetParent(node, parentNode);
    parentNode->children.emplace_back(node);
    node->name = nodeName;
    return true;
}

void BaseHierarchy::SetParent(BaseHierarchy* node, BaseHierarchy* newParent) {
    if (BaseHierarchy* old = node->Parent()) {
        // The entry in the old parent's own list (a search of its whole
        // subtree could meet another entry first).
        const common::StrongHandle<BaseHierarchy> keep(node);
        auto& list = old->children;
        const auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.Get() == node; });
        // A node missing from its parent's list, such as one built with a parent but never added,
        // only has its parent handle replaced.
        if (it != list.end()) list.erase(it);
    }
    node->parent = newParent;
}

template <class Match>
bool BaseHierarchy::RemoveFirst(const Match& match) {
    struct Frame {
        BaseHierarchy* node;
        size_t next;
    };
    // Each frame holds a node and the index of its next child. A child's subtree is therefore
    // searched before that child's next sibling, and siblings are taken in list order.
    std::vector<Frame> stack{{this, 0}};
    while (!stack.empty()) {
        // `top` points into the stack. It is read only before push_back, which may reallocate the
        // vector.
        Frame& top = stack.back();
        if (top.next >= top.node->children.size()) {
            stack.pop_back();
            continue;
        }
        BaseHierarchy* owner = top.node;
        const size_t index = top.next++;
        BaseHierarchy* child = owner->children[index].Get();
        if (match(child)) {
            // Keeps the child alive until it has left the list and its parent handle is cleared.
            // The removed node keeps its own children.
            const common::StrongHandle<BaseHierarchy> keep(child);
            child->parent = nullptr;
            owner->children.erase(owner->children.begin() + std::ptrdiff_t(index));
            return true;
        }
        stack.push_back({child, 0});
    }
    return false;
}

bool BaseHierarchy::RemoveChild(const BaseHierarchy* node) {
    return RemoveFirst([node](const BaseHierarchy* c) { return c == node; });
}

bool BaseHierarchy::RemoveNamed(const std::string& nodeName) {
    return RemoveFirst([&nodeName](const BaseHierarchy* c) { return c->name == nodeName; });
}

BaseHierarchy* BaseHierarchy::FindNamed(const std::string& nodeName) {
    // Children are pushed in reverse, so the first child is popped first. This gives pre-order
    // with this node checked before its children, and when names repeat the earliest node in that
    // order wins.
    std::vector<BaseHierarchy*> stack{this};
    while (!stack.empty()) {
        BaseHierarchy* node = stack.back();
        stack.pop_back();
        if (node->name == nodeName) return node;
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(it->Get());
    }
    return nullptr;
}

void BaseHierarchy::Clear() {
    // Every node of the subtree in pre-order, held here until the end, so
    // that no release recurses.
    std::vector<common::StrongHandle<BaseHierarchy>> nodes;
    // ClearOwn runs on each node as it is reached, this node first, while all links are still
    // intact.
    std::vector<BaseHierarchy*> stack{this};
    while (!stack.empty()) {
        BaseHierarchy* node = stack.back();
        stack.pop_back();
        node->ClearOwn();
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
            stack.push_back(it->Get());
            nodes.push_back(*it);
        }
    }
    // Links are cut only after every node below is held in `nodes`, so emptying a children list
    // never drops a last reference in the middle of the walk.
    for (auto& node : nodes) {
        node->parent = nullptr;
        node->children.clear();
    }
    // This node is not in `nodes`, so its own list is emptied here. The nodes are then released
    // newest first, and each already has an empty child list, so no destructor walks any further.
    children.clear();
    while (!nodes.empty()) nodes.pop_back();
}

void BaseHierarchy::ClearChildren() {
    // Moved out first, so this list is already empty when a child may die as `leaving` goes out of
    // scope. A dying child's own subtree is then handled by the destructor's loop.
    std::vector<common::StrongHandle<BaseHierarchy>> leaving = std::move(children);
    children.clear();
    for (auto& child : leaving) child->parent = nullptr;
}

void BaseHierarchy::Update() {
    // The starting node uses its own local values as absolute values; its parent, if it has one,
    // plays no part.
    const f32 own[4] = {position[0], position[1], depth, 0};
    ApplyRootTransform(own, angle, scale, colour, flags & kVisible);
    std::memcpy(absPosition, own, sizeof own);
    absScale[0] = scale[0];
    absScale[1] = scale[1];
    absAngle = angle;

    // Each frame: a node and the values of its parent it is placed by.
    struct Frame {
        BaseHierarchy* node;
        f32 p[3];
        f32 a;
        f32 s[2];
        f32 q[4];
        bool v;
    };
    std::vector<Frame> stack;
    // Pushes every child of `n` together with n's absolute values, in reverse, so the first child
    // is placed first.
    auto pushChildren = [&stack](BaseHierarchy* n, const f32 p[3], f32 a, const f32 s[2], const f32 q[4], bool v) {
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back({it->Get(), {p[0], p[1], p[2]}, a, {s[0], s[1]}, {q[0], q[1], q[2], q[3]}, v});
    };
    pushChildren(this, own, angle, scale, colour, flags & kVisible);
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        BaseHierarchy& c = *f.node;
        // The local offset is scaled by the parent's absolute scale, rotated by the parent's angle
        // and added to the parent's position. Example: parent at (100, 50) with scale (2, 2) and
        // angle π/2, child at (10, 0): scaled gives (20, 0), rotated gives (0, 20), absolute gives
        // (100, 70).
        f32 t = f.s[0] * c.position[0], r = f.s[1] * c.position[1];
        if (f.a != 0) {
            const f32 cs = std::cos(f.a), sn = std::sin(f.a);
            const f32 tt = t * cs - r * sn;
            r = t * sn + r * cs;
            t = tt;
        }
        // Depths are summed down the tree without scaling.
        const f32 p[4] = {f.p[0] + t, f.p[1] + r, f.p[2] + c.depth, 0};
        // Each inherit flag chooses between combining with the parent and keeping the local value.
        // Visibility is always combined with AND, so a hidden ancestor hides every node below it.
        const f32 a = (c.flags & kParentAngle) ? c.angle + f.a : c.angle;
        const f32 s[2] = {(c.flags & kParentScale) ? c.scale[0] * f.s[0] : c.scale[0],
                          (c.flags & kParentScale) ? c.scale[1] * f.s[1] : c.scale[1]};
        f32 q[4];
        for (int i = 0; i < 4; ++i) q[i] = (c.flags & kParentColour) ? c.colour[i] * f.q[i] : c.colour[i];
        const bool v = (c.flags & kVisible) && f.v;
        c.ApplyRootTransform(p, a, s, q, v);
        std::memcpy(c.absPosition, p, sizeof p);
        c.absScale[0] = s[0];
        c.absScale[1] = s[1];
        c.absAngle = a;
        pushChildren(&c, p, a, s, q, v);
    }
}

// --- SpriteHierarchy ---------------------------------------------------------------------

namespace {
// Stays 0 until SetSpriteHierarchyTypeId is called at registration.
i32 g_spriteHierarchyType = 0;
}  // namespace

void SetSpriteHierarchyTypeId(i32 typeId) { g_spriteHierarchyType = typeId; }

SpriteHierarchy::SpriteHierarchy(DrawableObject* d) : drawable(d) { CopyFromDrawable(); }

SpriteHierarchy::SpriteHierarchy(std::string nodeName, DrawableObject* d, BaseHierarchy* parentNode)
    : BaseHierarchy(std::move(nodeName), parentNode), drawable(d) {
    CopyFromDrawable();
}

// Seeds the local and absolute values from the drawable, so a new node leaves its drawable where
// it is until it is moved. With no drawable the defaults stay.
void SpriteHierarchy::CopyFromDrawable() {
    const DrawableObject* d = drawable.Get();
    if (!d) return;
    position[0] = d->position[0];
    position[1] = d->position[1];
    depth = d->depth;
    angle = d->angle;
    std::memcpy(colour, d->colour, sizeof colour);
    // Only the visible bit follows the drawable; the inherit bits keep their values.
    flags = d->IsVisible() ? flags | kVisible : flags & ~u8(kVisible);
    scale[0] = d->scale[0];
    scale[1] = d->scale[1];
    absPosition[0] = position[0];
    absPosition[1] = position[1];
    absPosition[2] = depth;
    absPosition[3] = 0;
    absScale[0] = scale[0];
    absScale[1] = scale[1];
    absAngle = angle;
}

SpriteHierarchy* SpriteHierarchy::AddNode(BaseHierarchy* parentNode, const std::string& nodeName,
                                          DrawableObject* d) {
    // The constructor only records parentNode as the parent; this push makes the link two-way.
    // parentNode is dereferenced without a check and must not be null. The node lives as long as
    // the parent's list holds it.
    SpriteHierarchy* node = new SpriteHierarchy(nodeName, d, parentNode);
    parentNode->children.emplace_back(node);
    return node;
}

i32 SpriteHierarchy::GetScriptTypeId() const { return g_spriteHierarchyType; }

void SpriteHierarchy::ApplyRootTransform(const f32 p[4], f32 a, const f32 s[2], const f32 c[4], bool visible) {
    DrawableObject* d = drawable.Get();
    if (!d) return;
    d->position[0] = p[0];
    d->position[1] = p[1];
    d->angle = a;
    d->scale[0] = s[0];
    d->scale[1] = s[1];
    // The drawable's depth is never written here; p[2] reaches only absPosition.
    d->MarkTransformChanged();
    d->SetColor(c[0], c[1], c[2], c[3]);
    d->SetVisible(visible);
}

void SpriteHierarchy::ClearOwn() {
    // The drawable is taken out of its manager before the node drops its handle to it.
    if (drawable) drawable->DetachFromManager();
    drawable.Release();
}

}  // namespace plexa2d
