// A name of the create record as a terminated text: the record's names are
// fixed arrays the game fills, so at most all but their last character is
// read.
#pragma once

#include <cstring>

#include "qv_object_create_info.h"

struct RecordName {
    explicit RecordName(const char (&name)[kObjectCreateNameChars]) {
        std::memcpy(text, name, sizeof(text) - 1);
        text[sizeof(text) - 1] = '\0';
    }
    char text[kObjectCreateNameChars];
};
