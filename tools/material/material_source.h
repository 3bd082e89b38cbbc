// The text source of qvmatc: one command per line (kMaterialSourceFormat).
#pragma once

#include <string>

#include "tools/material/material_writer.h"

extern const char* const kMaterialSourceFormat;

// False with a message naming the line when the source is wrong.
bool CompileMaterialSource(const std::string& text, MaterialDesc& out, std::string& error);
