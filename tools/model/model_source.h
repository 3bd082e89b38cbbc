// The model compiler's text source, read line by line through the engine's
// console tokenizer. kModelSourceFormat documents it (qvmodelc --help
// prints it).
#pragma once

#include <string>

#include "tools/model/model_writer.h"

extern const char* const kModelSourceFormat;

// False with a message naming the line when the source is wrong.
bool CompileModelSource(const std::string& text, ModelDesc& out, std::string& error);
