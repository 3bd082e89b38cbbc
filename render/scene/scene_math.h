// The 4x4 matrix work of the scene: row-major, column vectors (M v).
#pragma once

#include "qv_math_rotation.h"
#include "qv_math_vector.h"

// a b: apply b, then a.
QVMatrix r_MultiplyMatrix4x4(const QVMatrix& a, const QVMatrix& b);
// The 3x4 with the fourth row (0, 0, 0, 1).
QVMatrix r_Matrix4x4From3x4(const QVMatrix34& m);
// Gauss-Jordan with partial pivoting; a column whose largest remaining
// absolute value is not above 0.001 fails and leaves the matrix unchanged.
bool r_InvertMatrix4x4(QVMatrix& m);
// The plane (a, b, c, d) as a row vector times the matrix as stored: with
// the inverse of a world-to-clip matrix, the world plane in clip space.
void r_TransformPlane(float out[4], const float plane[4], const QVMatrix& m);
