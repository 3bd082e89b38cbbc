// The world compiler's text source: one command per line, words split by
// the engine's console tokenizer (quote a word with blanks), '#' starting a
// comment line. Points are three numbers "x y z"; engine units.
//
//   extents <min point> <max point>      the world's box (default +-1024, +-256)
//   offset <point>                        handed to the game unchanged
//   treedepth <levels>                    the world tree split evenly (0-8)
//   model <name> [<flags>]                starts a world model; the brushes
//                                         below are its own. Flags are the
//                                         BSP's: 1 the main world model
//   movable <point>                       the model is kept in its own space
//                                         around the point (doors, lifts)
//   shape box | convex | mesh             the model's physics shape (by
//                                         default a mesh for the main world
//                                         model, a box for the others)
//   polyflags <flags> [<texture flags>]   for the brushes that follow in
//                                         this model (default 1 0)
//   box <min point> <max point>
//   wedge <min point> <max point>         the box below its diagonal from
//                                         (min x, min y) to (max x, max y)
//   ramp <min point> <max point>          a wedge rising along +x
//   brush <nx ny nz d> <nx ny nz d> ...   the points p with n . p <= d for
//                                         every plane (normals need not be
//                                         unit length)
//   blocker <point> <point> <point> ...   an invisible blocker polygon; its
//                                         plane is that of the first three
//                                         points, facing where they turn
//                                         counter-clockwise
//   particleblocker <point> <point> <point> ...
//   asset <directory> <file name>         in the world's list of assets
//   group <name> <value> [<value> ...]    starts an asset group
//   groupasset <directory> <file name>    in the last group's list
//   volume <min point> <max point> <group> [<group>]
//                                         a box tying a region to one or
//                                         two groups (by name)
//   string <name> <value> <kind>          a string-table entry
//   light <point> <radius> <r g b>        kept for the world's server part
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

// False with a message naming the line when the source is wrong.
bool CompileWorldSource(const std::string& text, CompiledWorldSource& out, std::string& error);
