// The per-object callbacks of the ambient and translucent passes: the
// light colour an object is drawn with.
#pragma once

#include <cstdint>

class CQVObject;

// The view's ambient colour, read by both setters.
struct AmbientParamData {
    float ambient[3] = {0.0f, 0.0f, 0.0f};
};

inline constexpr std::uint32_t kFlagFullbright = 0x0004;

// "vObjectLightColor" = (light x object colour, object alpha), or (light, 1)
// for world geometry.
void r_SetObjectLightColour(const float light[3], const CQVObject* object);
void SetAmbientParams(std::uint32_t space, CQVObject* object, const float* objectToWorld, const float* worldToObject,
                      void* data);
// The ambient plus the light the object gathered; fullbright objects use white.
void SetTranslucentAmbientParams(std::uint32_t space, CQVObject* object, const float* objectToWorld,
                                 const float* worldToObject, void* data);
