// netpeer's lockstep mode: a small deterministic game run through the
// multiplayer state machine. Its state is a handful of integers that every
// player's packed input and the integer-noise draws (reseeded by every
// applied player list) stir each simulated frame; one line per simulated
// frame gives the frame and the state's FNV-1 hash, so the processes of one
// session can be compared with diff.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace netpeer {

struct LockstepOptions {
    long frames = 3600;   // frames to log from the game's start
    int players = 2;      // the game starts once a list holds this many players
    long wrongAt = -1;    // report a wrong checksum at this frame (from the start)
    long leaveAt = -1;    // leave the session at this frame (from the start)
    std::string stayFile; // after leaving, run on until this file exists (else 2 s)
    std::string forge;    // a forged message to send (see lockstep.cpp)
    long forgeAt = 300;   // ... at this frame (from the start)
    int pace = 0;         // frames a second; 0 runs unpaced
    std::string mapFile;  // the host sends this file as map data at frame 10
    long limitMs = 240000;
};

// Reads "frames[,key:value...]" (a step holding "=" would be a setting);
// false with a message for anything unknown.
bool ParseLockstepOptions(const std::vector<std::string>& args, LockstepOptions* out, std::string* error);

// Runs the game until this process has logged its frames and every other
// player's process has too (or it left). `pump` runs the callbacks and the
// engine's update once. Returns the exit status.
int RunLockstep(const LockstepOptions& options, const std::function<void()>& pump);

}  // namespace netpeer
