// The model compiler's text source: one command per line, words split by
// the engine's console tokenizer (quote a word with blanks; '#' starts a
// comment line). Commands:
//   node <name> <parent name | -> <flags> <x y z> <qx qy qz qw>   model space
//   radius <r>
//   anim <name> [interp <ms>] [compressed] [dims <x y z>] [pad <p>]
//   key <ms> <key string | ->                   a keyframe of the last anim
//   pose <node> <x y z> <qx qy qz qw>           the node at the last key,
//                                               relative to its parent
//   weightset <name> <one weight per node>
//   socket <name> <node> <x y z> <qx qy qz qw> <scale>
//   child <model file name>
//   geometry
//   physvis <node> <radius>
//   physnode <node> <restitution> <friction> <group> <x y z> <qx qy qz qw> <shape>
//     shapes: box <hx hy hz> [mass] | sphere <r> [mass] | capsule <x y z> <x y z> <r> [mass]
//   constraint <kind 0-6> <node a> <node b> <pivot a xyz> <pivot b xyz> <the kind's vectors and values>
//   physweightset <name> then <flag a b> per physics node
//   piece <name>
//   lod <switch distance> <material> <translucent 0|1> <shadow 0|1> [index words...]
// Nodes not posed at a key keep their bind pose.
#pragma once

#include <string>

#include "tools/model/model_writer.h"

// False with a message naming the line when the source is wrong.
bool CompileModelSource(const std::string& text, ModelDesc& out, std::string& error);
