// The record with which the game, and the client for the server's sounds,
// asks for a sound, and its play flags. It crosses the boundary to the game
// module: the fields keep this order and their natural 64-bit layout.
#pragma once

#include <cstdint>

#include "qv_math_vector.h"

class CQVObject;

inline constexpr std::uint32_t kSoundFileNameChars = 264;

enum : std::uint32_t {
    PLAYSOUND_AMBIENT = 0x1,
    PLAYSOUND_3D = 0x2,
    PLAYSOUND_LOOP = 0x4,
    PLAYSOUND_ATTACHED = 0x8,
    PLAYSOUND_GETHANDLE = 0x10,
    PLAYSOUND_CLIENTCOUNT = 0x20,
    PLAYSOUND_CTRL_VOL = 0x40,
    PLAYSOUND_CTRL_PITCH = 0x80,
    PLAYSOUND_REVERB = 0x100,
    PLAYSOUND_CLIENT = 0x200,
    PLAYSOUND_CLIENTLOCAL = 0x800,
    PLAYSOUND_ONCE = 0x1000,
    PLAYSOUND_USEOCCLUSION = 0x2000,
    PLAYSOUND_MOVING = 0x4000,
    PLAYSOUND_USEOCCLUSION_NOINNERRADIUS = 0x8000,
    PLAYSOUND_USE_ALTERNATE = 0x10000,
    PLAYSOUND_KEEP_ON_STOP = 0x20000,
    PLAYSOUND_FADE_VOLUME = 0x40000,
    PLAYSOUND_DROPPABLE = 0x80000,
};

struct PlaySoundInfo {
    std::uint32_t flags = 0;
    char fileName[kSoundFileNameChars] = {};
    // On the server: the object an attached (0x8) or listener (0x800) sound
    // belongs to. The client does not read it.
    CQVObject* parentObject = nullptr;
    // In: the server's id of a server sound. Out: the sound instance.
    std::uintptr_t handle = 0;
    std::uint8_t priority = 0;
    float outerRadius = 0.0f;
    float innerRadius = 0.0f;
    std::uint8_t volume = 0;  // 0..100, with PLAYSOUND_CTRL_VOL
    float pitch = 0.0f;       // with PLAYSOUND_CTRL_PITCH
    QVVector position;
    std::uint32_t serverInfo = 0;  // read by the server only
    std::uint8_t volumeClass = 0;  // 0..15
    std::int16_t soundClass = 0;   // 0..18
    QVVector velocity;             // with PLAYSOUND_MOVING
    float dopplerFactor = 0.0f;
    char alternateFileName[kSoundFileNameChars] = {};  // with PLAYSOUND_USE_ALTERNATE
    // Beyond it a 3D sound plays the alternate file.
    float alternateDistance = 0.0f;
};
