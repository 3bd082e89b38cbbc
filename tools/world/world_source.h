// The world compiler's text source, read line by line through the engine's
// console tokenizer. kWorldSourceFormat documents it (qvworldc --help
// prints it).
#pragma once

#include <string>
#include <vector>

#include "tools/world/world_writer.h"

struct WorldLightDesc {
    QVVector position;
    float radius = 0.0f;
    QVVector colour;
};

struct CompiledWorldSource {
    WorldDesc world;
    std::vector<WorldLightDesc> lights;
};

extern const char* const kWorldSourceFormat;

// False with a message naming the line when the source is wrong.
bool CompileWorldSource(const std::string& text, CompiledWorldSource& out, std::string& error);
