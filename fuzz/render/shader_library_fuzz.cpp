// Reads arbitrary bytes as a shader library, from a stream that knows its
// length and from one that does not. Every entry handed over has a name
// terminated inside its bytes and data that can be read whole (ASan catches
// what lies past the buffer); nothing reaches a device.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "files/streams/streams.h"
#include "fuzz/support/lengthless_stream.h"
#include "render/libraries/shader_lib_mgr.h"

namespace {

std::uint32_t g_left = 0;

bool LookAtEntry(const char* name, const void* data, std::uint32_t size) {
    if (!name || (size && !data) || size > g_left) std::abort();
    volatile std::uint8_t sum = static_cast<std::uint8_t>(std::strlen(name));
    const auto* const bytes = static_cast<const std::uint8_t*>(data);
    for (std::uint32_t i = 0; i < size; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IInStream* const stream = CreateMemInStream(data, static_cast<std::uint32_t>(size), false);
    if (!stream) std::abort();
    LengthlessInStream lengthless(*stream);
    IInStream& input = (size & 1) ? static_cast<IInStream&>(lengthless) : *stream;
    g_left = static_cast<std::uint32_t>(size);
    CShaderLibMgr::Instance().ReadLibrary(input, "fuzz.ShaderLib00p", LookAtEntry);
    stream->Release();
    return 0;
}
