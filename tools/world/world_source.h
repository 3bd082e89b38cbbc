// The world compiler's text source, read line by line through the engine's
// console tokenizer. kWorldSourceFormat documents it (qvworldc --help
// prints it).
#pragma once

#include <string>
#include <vector>

#include "tools/world/sectors_writer.h"
#include "tools/world/world_render_builder.h"
#include "tools/world/server_world_writer.h"
#include "tools/world/world_writer.h"

// The class and property names a 'light' line becomes in the server part.
inline constexpr const char* kSourceLightClass = "Light";
inline constexpr const char* kSourceLightPos = "Pos";
inline constexpr const char* kSourceLightRadius = "LightRadius";
inline constexpr const char* kSourceLightColour = "LightColor";

struct CompiledWorldSource {
    WorldDesc world;
    // For the world's client part: the sectors, and the material names
    // that the polygons' material indices point into.
    SectorsSource sectors;
    std::vector<std::string> materials;
    // Shadow-volume geometry of the 'shadow' brushes.
    std::vector<ShadowCasterSource> shadows;
    // The world's server part: its objects.
    ServerWorldDesc server;
};

extern const char* const kWorldSourceFormat;

// False with a message naming the line when the source is wrong.
bool CompileWorldSource(const std::string& text, CompiledWorldSource& out, std::string& error);
