// The renderer's side of what the console window and the perf graphs draw
// with: the screen through "IQVRenderer.Default", glyph texts through
// "IQVTextureString.Default", images and texture handles of the renderer's
// texture manager. The client installs it while its console lives.
#pragma once

class IRenderServices;

IRenderServices& cl_GetRenderServicesAdapter();
