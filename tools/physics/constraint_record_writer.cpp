/*
 * Writes both pivots, then all vectors, then all values, without counts, so the reader must derive
 * those from the kind.
 */
#include "tools/physics/constraint_record_writer.h"

void WriteConstraintFields(CShapeRecordWriter& writer, const ConstraintRecordFields& fields) {
    writer.Vector(fields.pivotA);
    writer.Vector(fields.pivotB);
    for (const QVVector& v : fields.vectors) writer.Vector(v);
    for (const float value : fields.values) writer.F32(value);
}
