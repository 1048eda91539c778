// The post-effect script types PostEffectPaperOverlay, PostEffectVignette,
// PostEffectScreenCurve and PostEffectWater with their constructors in K.
#pragma once

class gmMachine;

void gmRegisterPostEffectLib(gmMachine* machine);
