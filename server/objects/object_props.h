// The engine's half of a create request's property list (sdk/qv_object_props.h):
// its arrays come from the engine heap and go back through the list's release
// function, so whoever holds a list can let it go.
#pragma once

#include <cstdint>

#include "qv_object_props.h"

// Frees the heap texts of `count` entries (their names and values stay).
void DestroyObjectProps(ObjectPropEntry* entries, std::uint32_t count);

// Each setter replaces the property's type and value: the later value wins.
// A text that does not fit inline is copied to the heap; false, with the
// property as it was, when that copy cannot be had.
bool prop_SetText(ObjectProperty& prop, std::uint16_t type, const char* text);
void prop_SetVector(ObjectProperty& prop, std::uint16_t type, const QVVector& value);
void prop_SetRotation(ObjectProperty& prop, const QVRotation& value);
void prop_SetReal(ObjectProperty& prop, float value);
void prop_SetInt(ObjectProperty& prop, std::int32_t value);
void prop_SetBool(ObjectProperty& prop, bool value);
