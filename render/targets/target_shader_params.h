// Clears the frame texture parameters a target binds, except the screen's
// last frame, which stays for later views.
#pragma once

void r_ClearFrameTextureParams();
