/*
 * Implements the linear membership test of the growable tile object id list.
 */
#include "app/Kiln/cpp/tiles/tile_object_ids.h"

#include <algorithm>

namespace kiln {

bool TileObjectIds::Contains(u32 id) const { return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end(); }

}  // namespace kiln
