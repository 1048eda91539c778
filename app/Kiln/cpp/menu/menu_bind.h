// The menu widgets' script library: the soup sales source, the soup sales
// chart and the clickable manager script types, the "RecipeRegistration"
// library and the soup chart constants.
#pragma once

class gmMachine;

void gmRegisterMenuLib(gmMachine* machine);
