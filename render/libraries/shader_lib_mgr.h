// Shader libraries ("SHLB" v1): compiled effects packed into one file, each
// handed to the shader manager under its name. Nothing is kept once a
// library is read. Main thread only.
#pragma once

#include <cstdint>

#include "qv_stream.h"

inline constexpr std::uint32_t kShaderLibMagic = 0x424C4853;  // "SHLB"
inline constexpr std::uint32_t kShaderLibVersion = 1;
inline constexpr char kShaderLibExtension[] = "ShaderLib00p";
inline constexpr char kShaderLibFolderVar[] = "ShaderLibDir";
inline constexpr char kShaderLibDefaultFolder[] = "ShaderLibraries";

// Where the entries of a library go: the shader manager, unless a caller
// (a fuzz target) looks at them itself.
using ShaderLibEntrySink = bool (*)(const char* name, const void* data, std::uint32_t size);

class CShaderLibMgr {
public:
    static CShaderLibMgr& Instance();

    // Reads each "ShaderLib00p" file of the folder "ShaderLibDir" names
    // ("ShaderLibraries" by default) over all file trees. Always true.
    bool LoadAll();
    // Opens the file and reads it; prints "Warning: Unable to open shader
    // library: %s" when it does not open.
    void ReadLibrary(const char* fileName);
    // Hands every entry to the shader manager. A wrong magic or version
    // prints "Warning: Invalid version for shader library: %s"; a damaged
    // entry ends the reading with a warning, the entries before it staying
    // loaded. The number of entries handed over.
    std::uint32_t ReadLibrary(IInStream& stream, const char* fileName, ShaderLibEntrySink sink = nullptr);

private:
    CShaderLibMgr() = default;
};
