/*
 * Keeps the clickable manager's groups and items and performs its hit test. Groups and items live
 * in vectors and are addressed by index without bounds checks, so callers validate indices first.
 * Collision walks groups and then items in creation order and adds the manager, group and item
 * offsets to each rectangle. It skips disabled or clipped-out items and returns the first
 * rectangle that holds the point.
 */
#include "app/Kiln/cpp/menu/clickable_manager.h"

namespace kiln {

void ClickableManager::AddGroup() {
    Group group;
    // Taken before the push, so the index always equals the group's position in m_groups.
    group.index = GroupCount();
    m_groups.push_back(std::move(group));
}

void ClickableManager::AddItem(i32 group, Point min, Point max) {
    m_groups[size_t(group)].items.push_back({group, true, min, max, {}});
}

void ClickableManager::UpdateItem(i32 group, i32 item, Point min, Point max) {
    // Rebuilding the whole item makes it enabled again and zeroes its offset.
    ItemAt(group, item) = {group, true, min, max, {}};
}

void ClickableManager::SetGroupClippingArea(i32 group, Point min, Point max) {
    Group& g = m_groups[size_t(group)];
    g.clipMin = min;
    g.clipMax = max;
}

ClickableManager::Hit ClickableManager::Collision(f32 px, f32 py) const {
    // The manager must be both enabled and constructed active; otherwise the default Hit (-1, -1)
    // comes back.
    if (!IsEnabled()) return {};
    for (size_t gi = 0; gi < m_groups.size(); ++gi) {
        const Group& group = m_groups[gi];
        if (!group.enabled) continue;
        const f32 gx = m_offset.x + group.offset.x, gy = m_offset.y + group.offset.y;
        for (size_t ii = 0; ii < group.items.size(); ++ii) {
            const Item& item = group.items[ii];
            if (!item.enabled) continue;
            const f32 ox = gx + item.offset.x, oy = gy + item.offset.y;
            const f32 x0 = item.min.x + ox, x1 = item.max.x + ox, y0 = item.min.y + oy, y1 = item.max.y + oy;
            // Clipping decides only whether the item takes part.
            if (group.Clips() && (group.clipMax.x < x0 || x1 < group.clipMin.x || group.clipMax.y < y0 ||
                                  y1 < group.clipMin.y))
                continue;
            if (x0 <= px && px <= x1 && y0 <= py && py <= y1) return {i32(gi), i32(ii)};
        }
    }
    return {};
}

}  // namespace kiln
