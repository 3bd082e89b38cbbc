// The screen saved to a file in the format its extension names.
#pragma once

#include "platform/gfx/gfx_effect.h"

// The format of the text after the name's last dot (BMP, JPG, PNG, TGA or
// DDS, letter case ignored); false without a dot, with a slash or
// backslash after the last one, or for another extension.
bool r_ScreenShotFormat(const char* fileName, gfx::ImageFileFormat* format);
// Every outcome is a console line; true when the file was written.
bool r_SaveScreenShot(const char* fileName);
