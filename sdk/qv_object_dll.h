// The server game module's class definitions and the export that hands them
// to the engine.
//
// Every kind of game object is one ClassDef, owned by the module. The engine
// reads the fields below and writes only the two engine slots (and, at load,
// the construct and destruct functions a class inherits); the reserved fields
// are the module's own. qv_game_object.h makes definitions from C++ types.
#pragma once

#include <cstdint>

#include "qv_registry.h"

class IQVServer;

inline constexpr const char* kObjectDllSetupExport = "ObjectDLLSetup";

// Class flags.
inline constexpr std::uint32_t kClassFlagNotFromWorld = 2;  // not created from the server world part
inline constexpr std::uint32_t kClassFlagNeverSaved = 8;    // objects of this class and its subclasses

// One property a class reads from its create requests. The engine matches
// the name exactly and reads the type; the rest is the module's.
struct ClassPropertyDef {
    const char* name;
    std::uint32_t reserved;
    std::uint16_t type;
    std::uint16_t moduleFlags;
    // Pointer-sized, so a module may keep defaults or pointers here.
    std::uintptr_t moduleData[4];
};

// Run on a game object of the class as it is made (in zeroed pool memory) and
// as it goes.
using ClassConstructFn = void (*)(void* object);
using ClassDestructFn = void (*)(void* object);

struct ClassDef {
    const char* name;  // class name, matched exactly
    std::uint32_t reserved1;
    ClassDef* parent;  // base class, or null
    std::uint32_t classFlags;
    ClassConstructFn construct;  // null: the nearest ancestor's
    ClassDestructFn destruct;    // null: the nearest ancestor's
    std::uint32_t reserved2[2];
    std::uint32_t propertyCount;
    ClassPropertyDef* properties;
    std::uint32_t objectSize;  // bytes of one game object, its CGameObject base included
    void* engineSlots[2];      // written by the engine's class managers
};

// The export "ObjectDLLSetup": the class definitions (classCount of them)
// for the server interface given; the third output is not read.
using ObjectDllSetupFn = ClassDef** (*)(std::uint32_t* classCount, IQVServer* server, std::uint32_t* unused);
