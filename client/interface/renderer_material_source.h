// The client's material source over the renderer interface: materials made,
// released and named through "IQVRenderer.Default".
#pragma once

#include "client/interface/client_materials.h"

// Every entry refuses while the renderer interface is not registered.
const ClientMaterialSource& cl_RendererMaterialSource();
