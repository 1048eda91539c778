/*
 * Implements the display's shared bookkeeping. Resizing stores the new size and rebuilds the back
 * buffer. The mode list is filtered to the desktop aspect, sorted and compacted, and requested
 * modes are matched against it. m_currentMode indexes m_modes and is re-found whenever the list is
 * rebuilt.
 */
#include "engine/gfx/gfx_display.h"

#include <algorithm>
#include <cmath>

namespace orm {

// The early return also needs an existing back buffer, so a display without one always rebuilds,
// even at an unchanged size.
void GfxDisplay_c::Resize(u32 width, u32 height) {
    if (width == m_width && height == m_height && m_backBuffer) return;
    m_width = width;
    m_height = height;
    RecreateBackBuffer();
}

// The mode itself is ignored here; applying only asks for non-borderless fullscreen.
void GfxDisplay_c::RequestDisplayMode(const DisplayMode_s& mode, bool apply, void* unused) {
    (void)mode;
    (void)unused;
    if (apply) RequestWindowMode(true, false);
}

void GfxDisplay_c::CompactModeList() {
    // std::unique drops only adjacent duplicates, so the list must be sorted first, as
    // RefreshModeList does.
    m_modes.erase(std::unique(m_modes.begin(), m_modes.end()), m_modes.end());
}

// Scaling counts only for the exact match; a requested refresh of 0 lets every refresh fit. A mode
// that does not fit replaces the stored one only when it is at least as large in width, height and
// refresh. An empty list yields 0.
u32 GfxDisplay_c::FindDisplayMode(u32 w, u32 h, u32 r, u32 k) const {
    if (m_modes.empty()) return 0;
    int bestFit = -1;
    int other = -1;
    for (size_t i = 0; i < m_modes.size(); ++i) {
        const DisplayMode_s& m = m_modes[i];
        if (m.width == w && m.height == h && m.refresh == r && m.scaling == k) return static_cast<u32>(i);
        const bool fits = m.width <= w && m.height <= h && (r == 0 || m.refresh <= r);
        if (fits) {
            if (bestFit < 0) {
                bestFit = static_cast<int>(i);
                continue;
            }
            const DisplayMode_s& b = m_modes[bestFit];
            const bool better = m.refresh != b.refresh ? m.refresh > b.refresh
                                : m.width != b.width   ? m.width > b.width
                                                       : m.height > b.height;
            if (better) bestFit = static_cast<int>(i);
        } else {
            if (other < 0) {
                other = static_cast<int>(i);
                continue;
            }
            const DisplayMode_s& o = m_modes[other];
            if (m.width >= o.width && m.height >= o.height && m.refresh >= o.refresh) other = static_cast<int>(i);
        }
    }
    // With a non-empty list, either bestFit or other has been set, so the result is always a valid
    // index.
    return static_cast<u32>(bestFit >= 0 ? bestFit : other);
}

void GfxDisplay_c::RefreshModeList(double desktopAspect) {
    const bool hadModes = !m_modes.empty();
    DisplayMode_s remembered;
    // The current index is clamped so a stale value still reads a real entry.
    if (hadModes) remembered = m_modes[std::min<size_t>(m_currentMode, m_modes.size() - 1)];
    if (!m_keepAllModes && desktopAspect > 0) {
        m_modes.erase(std::remove_if(m_modes.begin(), m_modes.end(),
                                     [&](const DisplayMode_s& m) {
                                         // Modes with zero height are dropped. With a 2% tolerance
                                         // and a 16:9 desktop, 1366x768 (ratio about 1.0005) is
                                         // kept and 1280x800 (about 0.90) is removed.
                                         if (m.height == 0) return true;
                                         const double aspect = double(m.width) / double(m.height);
                                         return std::fabs(aspect / desktopAspect - 1.0) > 0.02;
                                     }),
                      m_modes.end());
    }
    // Scaling and nativeIndex are not keys, so modes differing only there keep their original
    // order and, being unequal, survive compaction.
    std::stable_sort(m_modes.begin(), m_modes.end(), [](const DisplayMode_s& a, const DisplayMode_s& b) {
        if (a.width != b.width) return a.width < b.width;
        if (a.height != b.height) return a.height < b.height;
        return a.refresh < b.refresh;
    });
    CompactModeList();
    // When the list was empty beforehand, m_currentMode is left as it was.
    if (hadModes)
        m_currentMode = FindDisplayMode(remembered.width, remembered.height, remembered.refresh, remembered.scaling);
}

// Returns m_modes.size() when nothing matches, and leaves the current mode unchanged in that case.
u32 GfxDisplay_c::SelectMode(u32 width, u32 height, u32 refresh) {
    u32 i = 0;
    for (; i < m_modes.size(); ++i) {
        if (m_modes[i].width == width && m_modes[i].height == height && m_modes[i].refresh == refresh) {
            m_currentMode = i;
            break;
        }
    }
    return i;
}

}  // namespace orm
