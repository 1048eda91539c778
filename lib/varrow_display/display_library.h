// The display library's registration: its script types and functions in the
// application's order (their type ids follow it).
#pragma once

class gmMachine;

namespace plexa2d {

void RegisterDisplayLibrary(gmMachine* machine);

}  // namespace plexa2d
