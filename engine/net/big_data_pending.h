// The program-wide count of big-data transfers examined during the current
// network tick: the network thread clears it at the start of each tick and
// every transfer it looks at adds one; the net services read it for their busy
// state.
#pragma once

namespace orm {

void ClearBigNetDataPending();
void CountBigNetDataPending();
// Whether a transfer was examined during the last tick.
bool IsBigNetDataPending();

}  // namespace orm
