// Effect text to ".fxo" bytes as qvfxc does it: includes are read by their
// literal name from a content root, as the engine's file trees find them,
// and every compile call goes through the GL compile path. Also a plain
// listing of an effect's techniques, passes and parameters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/compiler/fx_model.h"

// False with the compiler's messages; the output is left empty.
bool CompileEffectFile(const std::string& root, const std::string& path, std::vector<std::uint8_t>* fxo,
                       std::string* error);
// The model of effect text or of ".fxo" bytes, told apart by the magic.
bool ReadEffectModel(const std::string& root, const std::vector<std::uint8_t>& bytes, gfx::fx::EffectModel* model,
                     std::string* error);
std::string DescribeEffect(const gfx::fx::EffectModel& model);
