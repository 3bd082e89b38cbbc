// The server game module "GameServer.dll", found in the mounted content and
// loaded into a class manager.
#pragma once

#include "qv_result.h"

class CClassMgr;

inline constexpr const char* kServerModuleFile = "GameServer.dll";

// QV_OK, or: QV_ERRORCOPYINGFILE (76) when the file is in no mounted tree or
// cannot be copied out, QV_INVALIDOBJECTDLL (54) when the class manager
// refuses it (CClassMgr::LoadObjectDLL). Each failure is stored as the
// server's error with the file name and reported with the file name as
// detail; an extracted copy never outlives a failure.
QVResult LoadServerObjects(CClassMgr& classes);
