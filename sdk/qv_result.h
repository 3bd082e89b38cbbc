// Result codes returned by every engine interface operation. Shared by the
// engine and the game modules; the values are part of the module ABI.
#pragma once

#include <cstdint>

using QVResult = std::uint32_t;

inline constexpr QVResult QV_OK = 0;
inline constexpr QVResult QV_ERROR = 1;
inline constexpr QVResult QV_TRIEDTOREMOVECLIENTOBJECT = 20;
inline constexpr QVResult QV_NOTINWORLD = 21;
inline constexpr QVResult QV_MISSINGFILE = 22;
inline constexpr QVResult QV_MISSINGWORLDMODEL = 23;
inline constexpr QVResult QV_INVALIDMODELFILE = 24;
inline constexpr QVResult QV_CANTREMOVESERVEROBJECT = 26;
inline constexpr QVResult QV_CANTLOADGAMERESOURCES = 27;
inline constexpr QVResult QV_CANTINITIALIZEINPUT = 28;
inline constexpr QVResult QV_MISSINGSHELLDLL = 29;
inline constexpr QVResult QV_INVALIDSHELLDLL = 30;
inline constexpr QVResult QV_UNABLETOINITSOUND = 35;
inline constexpr QVResult QV_MISSINGWORLDFILE = 41;
inline constexpr QVResult QV_INVALIDWORLDFILE = 42;
inline constexpr QVResult QV_INVALIDSERVERPACKET = 44;
inline constexpr QVResult QV_MISSINGSPRITEFILE = 45;
inline constexpr QVResult QV_INVALIDSPRITEFILE = 46;
inline constexpr QVResult QV_MISSINGMODELFILE = 47;
inline constexpr QVResult QV_UNABLETORESTOREVIDEO = 48;
inline constexpr QVResult QV_SERVERERROR = 49;
inline constexpr QVResult QV_CANTCREATESERVER = 50;
inline constexpr QVResult QV_ERRORLOADINGRENDERDLL = 51;
inline constexpr QVResult QV_MISSINGCLASS = 52;
inline constexpr QVResult QV_CANTCREATESERVERSHELL = 53;
inline constexpr QVResult QV_INVALIDOBJECTDLL = 54;
inline constexpr QVResult QV_INVALIDOBJECTDLLVERSION = 55;
inline constexpr QVResult QV_ERRORINITTINGNETDRIVER = 56;
inline constexpr QVResult QV_NOGAMERESOURCES = 57;
inline constexpr QVResult QV_CANTRESTOREOBJECT = 58;
inline constexpr QVResult QV_NODENOTFOUND = 59;
inline constexpr QVResult QV_INVALIDPARAMS = 60;
inline constexpr QVResult QV_NOTFOUND = 61;
inline constexpr QVResult QV_ALREADYEXISTS = 62;
inline constexpr QVResult QV_NOTCONNECTED = 63;
inline constexpr QVResult QV_INVALIDDATA = 66;
inline constexpr QVResult QV_OUTOFMEMORY = 67;
inline constexpr QVResult QV_INVALIDVERSION = 69;
inline constexpr QVResult QV_OVERFLOW = 71;
inline constexpr QVResult QV_KEPTSAMEMODE = 72;
inline constexpr QVResult QV_NOTINITIALIZED = 73;
inline constexpr QVResult QV_ALREADYIN3D = 74;
inline constexpr QVResult QV_NOTIN3D = 75;
inline constexpr QVResult QV_ERRORCOPYINGFILE = 76;
inline constexpr QVResult QV_INVALIDFILE = 77;
inline constexpr QVResult QV_INVALIDNETVERSION = 78;
inline constexpr QVResult QV_CANTBINDTOPORT = 80;
inline constexpr QVResult QV_REJECTED = 81;
inline constexpr QVResult QV_NOTSAMEGUID = 82;

// Answers of the model, physics and common interfaces rather than failures;
// they never reach the error hook.
inline constexpr QVResult QV_ITERATIONDONE = 2;   // no further element
inline constexpr QVResult QV_INSIDE = 64;         // the point test's yes
inline constexpr QVResult QV_OUTSIDE = 65;
inline constexpr QVResult QV_ALREADYINSTATE = 70;
inline constexpr QVResult QV_YES = 86;
inline constexpr QVResult QV_NO = 87;

// Codes of the client's interfaces beyond the engine's list.
inline constexpr QVResult QV_UNSUPPORTED = 83;   // the machine or device cannot do it
inline constexpr QVResult QV_FILENOTFOUND = 88;  // a file the caller named is not there
inline constexpr QVResult QV_NOTACQUIRED = 93;   // an input device is not acquired

// Or-ed into a code handed to the client's error handler: drop the
// connection, or shut down and quit, showing the message of the low 16 bits.
inline constexpr QVResult ERROR_DISCONNECT = 0x2000000;
inline constexpr QVResult ERROR_SHUTDOWN = 0x4000000;
