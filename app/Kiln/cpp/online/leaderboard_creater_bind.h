// The script type "LeaderboardCreater" (constructor K.NewLeaderboardCreater).
#pragma once

class gmMachine;

void RegisterLeaderboardCreaterLibrary(gmMachine* machine);
