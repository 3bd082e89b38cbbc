/*
 * Turns a light colour and an object's own colour into the shader constant the object is drawn
 * with; both setters end in r_SetObjectLightColour and differ only in the light they hand it.
 */
#include "render/scene/passes/pass_params.h"

#include "objects/base/qv_object.h"
#include "render/effects/global_shader_params.h"

void r_SetObjectLightColour(const float light[3], const CQVObject* object) {
    if (!object) {
        sp::vObjectLightColor = ShaderFloat4{light[0], light[1], light[2], 1.0f};
        return;
    }
    // The scale maps 255 to 1: light 0.5 on a component of 128 gives 0.5 * 128 / 255, about 0.25.
    constexpr float kByte = 1.0f / 255.0f;
    sp::vObjectLightColor = ShaderFloat4{light[0] * object->colour[0] * kByte, light[1] * object->colour[1] * kByte,
                                         light[2] * object->colour[2] * kByte, object->colour[3] * kByte};
}

void SetAmbientParams(std::uint32_t, CQVObject* object, const float*, const float*, void* data) {
    r_SetObjectLightColour(static_cast<const AmbientParamData*>(data)->ambient, object);
}

void SetTranslucentAmbientParams(std::uint32_t, CQVObject* object, const float*, const float*, void* data) {
    const float* const ambient = static_cast<const AmbientParamData*>(data)->ambient;
    float light[3] = {ambient[0], ambient[1], ambient[2]};
    // White replaces the ambient, yet the object's colour still tints the result.
    if (object && (object->flags & kFlagFullbright) != 0) {
        light[0] = light[1] = light[2] = 1.0f;
    } else if (object) {
        constexpr float kByte = 1.0f / 255.0f;
        light[0] += object->renderExtras.lightRed * kByte;
        light[1] += object->renderExtras.lightGreen * kByte;
        light[2] += object->renderExtras.lightBlue * kByte;
    }
    // The sum is not clamped: ambient 0.6 plus gathered 204 passes on 1.4.
    r_SetObjectLightColour(light, object);
}
