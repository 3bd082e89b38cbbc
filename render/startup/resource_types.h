// What the renderer registers with the resource manager and the extension
// registry at every start that creates the device.
#pragma once

void r_RegisterResourceTypes();
