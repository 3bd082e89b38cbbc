// The saved timer block's fields go through the engine's little-endian
// field codec.
#pragma once

#include "core/base/le_fields.h"

using CTimerFieldReader = CLEFieldReader;
using CTimerFieldWriter = CLEFieldWriter;
