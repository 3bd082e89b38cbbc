// The MIP chain of a saved cube map: the DDS in the user folder is read
// back, given every level and written again.
#pragma once

// Every failure prints its line and leaves the file as it was.
bool r_GenerateCubeMapMips(const char* fileName);
