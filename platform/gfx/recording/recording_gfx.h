// The recording backend: no pixels and no system library. It logs every
// call, serves scripted adapters, modes, capabilities and format support,
// fails chosen creations, loses the device on request, answers queries on an
// injected clock and keeps Reset's rule on default-pool objects, so the
// renderer's device handling can be tested on any machine.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/gfx_effect.h"

namespace gfx::recording {

struct Adapter {
    AdapterIdentifier identifier;
    DisplayMode desktop;
    std::vector<DisplayMode> modes;  // as EnumAdapterModes lists them
    Caps caps;
};

struct Annotation {
    std::string name;
    ParameterType type = PT_STRING;
    std::string text;
    bool flag = false;
};

struct EffectParameter {
    std::string name;
    ParameterClass parameterClass = PC_SCALAR;
    ParameterType type = PT_FLOAT;
    std::uint32_t rows = 1, columns = 1, elements = 0, flags = 0;
    std::vector<Annotation> annotations;
    std::string text;  // string parameters
};

struct EffectPass {
    std::string name;
    std::vector<std::pair<RenderState, std::uint32_t>> states;
};

struct EffectTechnique {
    std::string name;
    std::vector<Annotation> annotations;
    std::vector<EffectPass> passes;
    std::vector<std::string> usedParameters;
    bool valid = true;
};

// The effect CreateEffect makes when its bytes equal source.
struct Effect {
    std::string source;
    std::string compileError;  // non-empty: creation fails with this text
    std::vector<EffectParameter> parameters;
    std::vector<EffectTechnique> techniques;
};

struct Script {
    std::vector<Adapter> adapters;
    // CheckDeviceFormat refuses these formats for any usage.
    std::vector<Format> unsupportedFormats;
    // CheckDeviceType refuses these display formats.
    std::vector<Format> unsupportedDisplayFormats;
    // Multisample types 2 to this many samples are supported.
    std::uint32_t maxMultisample = 0;
    // Creation call name ("CreateDevice", "CreateTexture", "Reset", ...) to
    // the tries (1 for the first) that fail, and with what.
    std::map<std::string, std::vector<std::uint32_t>> failingTries;
    std::map<std::string, Result> failureResults;
    // Milliseconds for queries; none gives 0.
    std::function<std::uint64_t()> clock;
    // Event queries are done this long after their Issue; negative: never.
    std::int64_t queryDoneAfterMs = 0;
    std::uint32_t availableTextureMem = 256u << 20;
    // What GetAdapterMemoryText answers for every adapter; empty: nothing.
    std::string videoMemoryText;
    std::vector<Effect> effects;
};

// One adapter with 640x480 to 1280x1024 modes at two refresh rates and the
// capabilities of a shader-model-3 device.
Script DefaultScript();

IShell* CreateShell(const Script& script);
// A small windowed device (64x64, A8R8G8B8, hardware vertex processing) for
// readers that only need device objects; null when the shell cannot make it.
IDevice* CreateSmallDevice(IShell* shell);

// Every call of the shell and its devices, one line each, as "Name(args) = result".
const std::vector<std::string>& CallLog(IShell* shell);
void ClearCallLog(IShell* shell);
// From now on TestCooperativeLevel reports DEVICELOST for lostPolls polls,
// then DEVICENOTRESET until a Reset succeeds.
void LoseDevice(IDevice* device, std::uint32_t lostPolls);
// The next `count` tries of the named creation, from now on, fail.
void FailNextTries(IShell* shell, const std::string& name, std::uint32_t count);
// The objects of a device that are alive, one line each.
std::vector<std::string> LiveObjects(IDevice* device);
// Lines the device printed when its last reference went (its leaks).
const std::vector<std::string>& ReleaseReport(IShell* shell);

}  // namespace gfx::recording
