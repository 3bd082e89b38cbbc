/*
 * Works out which bytes of which parameter go where in a shader's constant block, so that
 * uploading is a plain run of copies. PlanBlock matches block members to numeric parameters by
 * name, checks that their shapes agree, and walks elements and matrix rows. Planner checks the
 * range of each piece and joins neighbours into longer copies. EffectObject::Init asks for the
 * plan once for each shader, and EffectObject::Upload replays it without further checks.
 */
#include "platform/gfx/effect/block_layout.h"

#include <map>

#include "platform/gfx/gfx_state_store.h"

namespace gfx::fx {

namespace {

bool IsMatrix(const Parameter& parameter) {
    return parameter.parameterClass == PC_MATRIX_ROWS || parameter.parameterClass == PC_MATRIX_COLUMNS;
}

class Planner {
public:
    Planner(std::uint32_t blockBytes, std::vector<BlockCopy>* copies) : blockBytes_(blockBytes), copies_(copies) {}

    // Refuses a piece that would read past the value or write past the block. The positions are 64
    // bits wide so that the sums cannot wrap around and slip under the limits.
    bool Add(std::uint32_t parameter, std::uint32_t valueBytes, std::uint64_t from, std::uint64_t to, std::uint32_t bytes) {
        if (from + bytes > valueBytes || to + bytes > blockBytes_) return false;
        if (!copies_->empty()) {
            BlockCopy& last = copies_->back();
            // Joins a piece that continues the last one on both sides. Four 16-byte rows at stride
            // 16 become one 64-byte copy; a float3 array goes from 0, 12, 24 to 0, 16, 32 and
            // stays in separate copies.
            if (last.parameter == parameter && last.from + last.bytes == from && last.to + last.bytes == to) {
                last.bytes += bytes;
                return true;
            }
        }
        copies_->push_back({parameter, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to), bytes});
        return true;
    }

private:
    std::uint32_t blockBytes_;
    std::vector<BlockCopy>* copies_;
};

}  // namespace

bool PlanBlock(const EffectModel& model, const ShaderCall& call, std::vector<BlockCopy>* copies, std::string* error) {
    copies->clear();
    // A register holds 16 bytes, so this bounds the registers that Upload sends.
    if (call.constantBytes > kMaxShaderConstants * 16) {
        *error = "the constant block of " + call.entry + " is larger than " + std::to_string(kMaxShaderConstants * 16) + " bytes";
        return false;
    }
    // Objects and structs are left out, so a block member cannot pick up a texture or sampler. If
    // a name occurs twice, emplace keeps the first parameter.
    std::map<std::string, std::uint32_t> numeric;
    for (std::uint32_t i = 0; i < model.parameters.size(); ++i) {
        const Parameter& parameter = model.parameters[i];
        if (parameter.parameterClass != PC_OBJECT && parameter.parameterClass != PC_STRUCT) numeric.emplace(parameter.name, i);
    }
    Planner planner(call.constantBytes, copies);
    for (const BlockMember& member : call.members) {
        const auto found = numeric.find(member.name);
        if (found == numeric.end()) continue;
        const Parameter& parameter = model.parameters[found->second];
        const std::uint32_t rows = parameter.rows, columns = parameter.columns;
        const bool matrix = IsMatrix(parameter);
        // The compiler sees a matrix turned: a parameter of 4 rows and 3 columns must show up as 4
        // columns of 3-component vectors. Scalars and vectors compare by component count, so 1 row
        // of 3 needs a vector size of 3.
        const bool shaped = matrix ? member.columns == rows && member.vectorSize == columns
                                   : member.columns == 1 && member.vectorSize == rows * columns;
        const std::uint32_t stride = member.rowMajor ? member.columns * 4 : member.vectorSize * 4;
        const std::uint32_t footprint = matrix ? (member.columns - 1) * member.matrixStride + stride : member.vectorSize * 4;
        if (!shaped || member.arrayCount != parameter.elements || (matrix && member.matrixStride < stride) ||
            (parameter.elements && member.arrayStride < footprint)) {
            *error = "the constant " + member.name + " of " + call.entry + " does not have its parameter's shape";
            return false;
        }
        const std::uint32_t valueBytes = ValueBytes(parameter);
        const std::uint32_t count = parameter.elements ? parameter.elements : 1;
        bool inside = true;
        for (std::uint32_t element = 0; element < count && inside; ++element) {
            const std::uint64_t base = member.offset + std::uint64_t{element} * member.arrayStride;
            const std::uint64_t first = std::uint64_t{element} * rows * columns * 4;
            if (!matrix) {
                inside = planner.Add(found->second, valueBytes, first, base, rows * columns * 4);
                continue;
            }
            // A declared row is one of the compiler's columns.
            for (std::uint32_t row = 0; row < rows && inside; ++row) {
                const std::uint64_t from = first + std::uint64_t{row} * columns * 4;
                if (!member.rowMajor) {
                    inside = planner.Add(found->second, valueBytes, from, base + std::uint64_t{row} * member.matrixStride, columns * 4);
                    continue;
                }
                // In a row-major member the neighbours of a declared row lie one stride apart, so
                // components are copied singly. In a 4x4 at stride 16, row 1, column 2 goes from
                // byte 24 to byte 36.
                for (std::uint32_t column = 0; column < columns && inside; ++column) {
                    inside = planner.Add(found->second, valueBytes, from + column * 4,
                                         base + std::uint64_t{column} * member.matrixStride + row * 4, 4);
                }
            }
        }
        // The copies made so far stay in the list, so a caller must not use it after a failure.
        if (!inside) {
            *error = "the constant " + member.name + " of " + call.entry + " lies outside its block";
            return false;
        }
    }
    return true;
}

}  // namespace gfx::fx
