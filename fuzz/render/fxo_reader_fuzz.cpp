// Reads arbitrary bytes as a compiled effect. A refused file leaves the
// model as it was; an accepted one writes back into bytes that read again
// into the same model. ASan catches what reads past the bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gfx/effect/fxo_format.h"
#include "tools/fxo/fxo_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gfx::fx::EffectModel model;
    std::string error;
    if (!gfx::fx::ReadCompiledEffect(data, size, &model, &error)) {
        if (error.empty() || !model.parameters.empty() || !model.techniques.empty()) std::abort();
        return 0;
    }
    const std::vector<std::uint8_t> written = WriteCompiledEffect(model);
    gfx::fx::EffectModel again;
    if (!gfx::fx::ReadCompiledEffect(written.data(), written.size(), &again, &error)) std::abort();
    if (WriteCompiledEffect(again) != written) std::abort();
    return 0;
}
