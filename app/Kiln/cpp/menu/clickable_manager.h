// Which clickable rectangle of a menu lies under a point. Rectangles (items)
// sit in groups; the manager, each group and each item can be switched off
// and shifted by an offset, and a group can be limited to a clipping area so
// that items scrolled out of view stop answering. The first hit in creation
// order wins. Nothing is drawn and nothing is ever removed.
#pragma once
#include <vector>

#include "engine/common/handle.h"

namespace kiln {

class ClickableManager : public common::StrongHandledObject<ClickableManager> {
public:
    struct Point {
        f32 x = 0, y = 0;
    };
    struct Item {
        i32 group = 0;
        bool enabled = true;
        Point min, max;
        Point offset;
    };
    struct Group {
        i32 index = 0;
        bool enabled = true;
        std::vector<Item> items;
        Point clipMin, clipMax;
        Point offset;
        bool Clips() const { return clipMin.x != clipMax.x || clipMin.y != clipMax.y; }
    };
    struct Hit {
        i32 group = -1, item = -1;
    };

    explicit ClickableManager(bool active) : m_active(active) {}

    // The new group's index is the previous group count.
    void AddGroup();
    // The callers check indices with HasGroup and HasItem.
    void AddItem(i32 group, Point min, Point max);
    void UpdateItem(i32 group, i32 item, Point min, Point max);
    void SetCollisionOffset(Point offset) { m_offset = offset; }
    void SetGroupCollisionOffset(i32 group, Point offset) { m_groups[size_t(group)].offset = offset; }
    void SetItemCollisionOffset(i32 group, i32 item, Point offset) { ItemAt(group, item).offset = offset; }
    void SetEnabled(bool on) { m_enabled = on; }
    void SetGroupEnabled(i32 group, bool on) { m_groups[size_t(group)].enabled = on; }
    void SetItemEnabled(i32 group, i32 item, bool on) { ItemAt(group, item).enabled = on; }
    void SetGroupClippingArea(i32 group, Point min, Point max);
    bool IsEnabled() const { return m_enabled && m_active; }
    Hit Collision(f32 px, f32 py) const;

    bool HasGroup(i32 group) const { return group >= 0 && group < GroupCount(); }
    bool HasItem(i32 group, i32 item) const {
        return HasGroup(group) && item >= 0 && item < i32(m_groups[size_t(group)].items.size());
    }
    i32 GroupCount() const { return i32(m_groups.size()); }
    const Group& GroupAt(i32 group) const { return m_groups[size_t(group)]; }

private:
    Item& ItemAt(i32 group, i32 item) { return m_groups[size_t(group)].items[size_t(item)]; }

    bool m_enabled = true;
    bool m_active;
    Point m_offset;
    std::vector<Group> m_groups;
};

}  // namespace kiln
