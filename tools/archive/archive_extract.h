// Writes the members of a "QVAR" archive out into a disk folder.
#pragma once

#include <string>
#include <vector>

#include "tools/archive/archive_writer.h"

// Opens the archive through the engine's reader, which refuses damaged
// tables and names that could leave a folder (an empty, "." or ".." level, a
// separator inside a name, a path that starts like a drive, so also an
// absolute one); checks every member's disk path below the folder (checked
// again here, each level a name the reader allows, none existing yet, no
// link on the way, no file where another member needs a folder); and only
// then writes each member, its folders made as needed. Nothing is written for
// a refused archive; a failure while writing removes what was written. False
// with the reason.
bool ArchiveExtractToFolder(const std::string& archivePath, const std::string& diskFolder,
                            std::vector<ArchiveMemberInfo>* extracted, std::string* error);
