// Writes the constraint fields of a model file's physics section (after the
// kind and the two node numbers): pivots in engine units, then the kind's
// fields as the file orders them.
#pragma once

#include <cstdint>
#include <vector>

#include "qv_math_vector.h"
#include "tools/physics/shape_record_writer.h"

struct ConstraintRecordFields {
    QVVector pivotA;
    QVVector pivotB;
    std::vector<QVVector> vectors;  // as many as the kind has
    std::vector<float> values;      // likewise
};

// The vector and value counts of each kind, 0 to 6.
inline constexpr int kConstraintRecordVectors[7] = {0, 0, 2, 4, 4, 3, 4};
inline constexpr int kConstraintRecordValues[7] = {0, 1, 0, 3, 7, 4, 3};

void WriteConstraintFields(CShapeRecordWriter& writer, const ConstraintRecordFields& fields);
