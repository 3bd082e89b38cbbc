// A test switch of the engine executable: with QV_REGISTRY_LIST=<file> set,
// the registry's contents are written to that file (a disk path, best given
// absolute) when EngineMain starts and again after the client manager's Init
// (the game module has joined), and at exit whether a registry root remains.
//
// Each section starts with a line "[stage]". Then one line per registered
// name, fields separated by tabs: the name, its version, the current
// implementation's class name ("-" for none), the implementations' class
// names joined by ',' ("-" for none), the number of holders, and "yes" when
// every holder holds the current implementation ("no" otherwise). The exit
// section is the single line "root" TAB "none" or "remains".
#pragma once

#include <string>

class CInterfaceDatabase;

inline constexpr const char* kRegistryListEnvVar = "QV_REGISTRY_LIST";

// The lines of one section for the database (none for null).
std::string sys_FormatRegistryListing(const CInterfaceDatabase* database);
// Writes the section of the database in use when the switch is set; the
// first section of a run replaces the file.
void sys_WriteRegistryListing(const char* stage);
