// What drawing knows while it binds textures: the target being drawn into
// and the frame's time. The scene fills one per view.
#pragma once

class CRenderTarget;

class CRenderContext {
public:
    CRenderTarget* target = nullptr;
    float frameTimeSeconds = 0.0f;
};
