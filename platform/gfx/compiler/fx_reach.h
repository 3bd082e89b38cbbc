// Which parameters a technique uses, by what its passes can reach by name:
// the entry functions of their compile calls (and the functions those call),
// the identifiers in the calls' literal arguments, the parameters their
// states read, and what the samplers reached name in their states. It is
// decided on the text alone, so every backend gives the same answer.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/gfx/compiler/fx_model.h"

namespace gfx::fx {

// Every named thing of the effect (function, parameter, static variable)
// with the identifiers its definition mentions.
using ReachGraph = std::map<std::string, std::vector<std::string>>;

// Fills every technique's usedParameters.
void ResolveUsedParameters(const ReachGraph& graph, EffectModel* model);

}  // namespace gfx::fx
