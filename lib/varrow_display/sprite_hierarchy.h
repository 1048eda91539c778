// Hierarchies: trees of named nodes, each with a local position, depth, angle,
// scale, colour and visible flag. Updating from a node computes the absolute
// transform of every node below it from its parent's and hands it to the
// node; a SpriteHierarchy node writes it into its drawable, so that a figure
// of several drawables moves, turns, scales, tints and hides as one.
//
// Parents own their children; children refer to their parents weakly. Every
// walk over a tree (update, searches, clearing, release) keeps its own stack,
// so the depth of a tree is bounded by memory, not by the native stack.
#pragma once
#include <string>
#include <vector>

#include "engine/common/handle.h"
#include "lib/varrow_display/drawable.h"

class gmMachine;

namespace plexa2d {

class BaseHierarchy : public common::StrongHandledObject<BaseHierarchy> {
public:
    enum Flags_e : u8 { kVisible = 1, kParentScale = 4, kParentAngle = 8, kParentColour = 16 };

    BaseHierarchy() : name("root") {}
    BaseHierarchy(std::string nodeName, BaseHierarchy* parentNode);
    // Releases the children (their parents read null), without recursion.
    ~BaseHierarchy() override;

    virtual i32 GetScriptTypeId() const = 0;
    // The node's absolute transform, at every update.
    virtual void ApplyRootTransform(const f32 position[4], f32 angle, const f32 scale[2], const f32 colour[4],
                                    bool visible) = 0;
    // What clearing a tree does to each of its nodes besides emptying it.
    virtual void ClearOwn() {}

    // Moves `node` under `parent` (out of its previous parent's children)
    // with the given name. False, changing nothing, when the node is the
    // parent itself or one of its ancestors (the tree would become a cycle).
    static bool AddNode(BaseHierarchy* parent, const std::string& nodeName, BaseHierarchy* node);
    // Takes the node out of its live parent's own children; then its parent
    // is `newParent` (none for null). Does not add it to newParent's children.
    static void SetParent(BaseHierarchy* node, BaseHierarchy* newParent);

    // Depth-first over the nodes below this one, children in order: the
    // first that is `node` (that has the name) leaves its parent's children.
    bool RemoveChild(const BaseHierarchy* node);
    bool RemoveNamed(const std::string& nodeName);
    // Pre-order from this node itself; null when no node has the name.
    BaseHierarchy* FindNamed(const std::string& nodeName);
    // ClearOwn on this node and every node below it, and the whole subtree
    // emptied (every parent handle cleared).
    void Clear();
    // The children leave (their parent handles cleared); grandchildren stay
    // with their own parents.
    void ClearChildren();
    // This node as the root: its own transform, then every node below it.
    void Update();

    BaseHierarchy* Parent() const { return parent.Get(); }
    // True when `node` is this node or one of its ancestors.
    bool HasAncestorOrSelf(const BaseHierarchy* node) const;

    common::WeakHandle<BaseHierarchy> parent;
    std::vector<common::StrongHandle<BaseHierarchy>> children;
    f32 position[2] = {0, 0};
    f32 depth = 0;
    f32 angle = 0;
    f32 scale[4] = {1, 1, 1, 1};
    f32 colour[4] = {1, 1, 1, 1};
    u8 flags = 0x1D;
    f32 absPosition[4] = {0, 0, 0, 0};
    f32 absScale[4] = {1, 1, 1, 1};
    f32 absAngle = 0;
    std::string name;

private:
    // Pre-order over the nodes below this one; the first for which `match`
    // holds leaves its parent's children.
    template <class Match>
    bool RemoveFirst(const Match& match);
};

class SpriteHierarchy : public BaseHierarchy {
public:
    // A root carrying the drawable (may be null).
    explicit SpriteHierarchy(DrawableObject* drawable);
    SpriteHierarchy(std::string nodeName, DrawableObject* drawable, BaseHierarchy* parentNode);

    // A new node carrying the drawable, appended to parent's children.
    static SpriteHierarchy* AddNode(BaseHierarchy* parent, const std::string& nodeName, DrawableObject* drawable);

    i32 GetScriptTypeId() const override;
    // Position x and y, angle and scale into the drawable (its depth stays:
    // depths come from the sprite manager), then its colour and visibility.
    void ApplyRootTransform(const f32 position[4], f32 angle, const f32 scale[2], const f32 colour[4],
                            bool visible) override;
    // The drawable leaves its manager and the node.
    void ClearOwn() override;

    void SetDrawable(DrawableObject* d) { drawable = d; }

    common::StrongHandle<DrawableObject> drawable;

private:
    void CopyFromDrawable();
};

// The script type id SpriteHierarchy::GetScriptTypeId gives (set at registration).
void SetSpriteHierarchyTypeId(i32 typeId);

// The script type SpriteHierarchy.
void RegisterSpriteHierarchyBindings(gmMachine* machine);

}  // namespace plexa2d
