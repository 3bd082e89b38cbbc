// Loading the server part of a world ("WorldServer00p", see
// server_world_reader.h): its objects, made through the game's classes.
#pragma once

#include "qv_stream.h"
#include "server/objects/server_world_reader.h"

// The loading-progress stage of the server part's objects.
inline constexpr std::uint32_t kProgressStageServerObjects = 1;

// Reads the tag and version, then the objects; false for another tag or
// version (nothing read past them) or when the objects do not load.
bool sm_LoadServerWorldFile(IInStream& stream);
// Every object record: a class the server module has, that may come from
// the world (class flag 2 clear), gets a game object of its pool, its
// properties, its pre-create (creation kind 1.0) and AddObjectToWorld; a
// refused or failed one goes back to its pool. A missing class prints
// "LoadObjects - Server is missing class %s" and makes nothing. False when
// the stream fails or a record is cut or damaged (the objects made so far
// stay: the world load that reads them ends the world).
bool sm_LoadObjects(IInStream& stream);
