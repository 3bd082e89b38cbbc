// The text source of qvvideo: one command per line (kVideoSourceFormat).
#pragma once

#include <string>

#include "tools/video/video_writer.h"

extern const char* const kVideoSourceFormat;

// False with a message naming the line when the source is wrong.
bool CompileVideoSource(const std::string& text, VideoDesc& out, std::string& error);
