/*
 * Both hooks are empty, so calling them changes no scissor state.
 */
#include "render/scene/lights/light_hooks.h"

void r_ApplyLightScissor(const ViewParams&, const float[6], const LitGeometryBox&) {}
void r_ResetLightScissor() {}
