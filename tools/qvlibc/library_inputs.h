// What qvlibc packs: materials from "QVMI" files or material sources,
// texture animations from list files, compiled effects from files.
#pragma once

#include <string>
#include <vector>

#include "tools/library/material_lib_writer.h"

extern const char* const kTextureAnimListFormat;

// A "QVMI" file (read through the engine's reader) or else a material
// source; false with the reason.
bool lib_ReadMaterialInput(const std::string& bytes, MaterialDesc& out, std::string& error);
// One texture animation per line: its name, frame rate and frame names.
bool lib_ReadTextureAnimList(const std::string& text, std::vector<MaterialLibAnim>& out, std::string& error);
// The records of a material library or the entries of a shader library, one
// per line, read through the engine's readers; false when the bytes are
// neither.
bool lib_DescribeLibrary(const std::string& bytes, std::string& text, std::string& error);
