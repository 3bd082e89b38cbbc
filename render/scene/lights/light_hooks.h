// What a light pass asks of the light scissor and the stencil shadows.
#pragma once

struct LitGeometryBox;
class ViewParams;

// The screen area the light's world box and its lit geometry can touch;
// for now the whole view, which never clips anything a light reaches.
void r_ApplyLightScissor(const ViewParams& view, const float lightBox[6], const LitGeometryBox& lit);
void r_ResetLightScissor();
