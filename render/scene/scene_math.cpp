/*
 * Multiplies, widens and inverts the scene's matrices and carries planes through them. The
 * functions share no state. Inversion works on copies and writes its argument only on success, so
 * a caller may go on using the matrix after a failure.
 */
#include "render/scene/scene_math.h"

#include <cmath>
#include <utility>

QVMatrix r_MultiplyMatrix4x4(const QVMatrix& a, const QVMatrix& b) {
    QVMatrix out;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.At(row, k) * b.At(k, col);
            out.At(row, col) = sum;
        }
    }
    return out;
}

QVMatrix r_Matrix4x4From3x4(const QVMatrix34& m) {
    QVMatrix out;
    // Only twelve elements are copied; the fourth row is what QVMatrix constructs.
    for (int e = 0; e < 12; ++e) out.m[e] = m.m[e];
    return out;
}

bool r_InvertMatrix4x4(QVMatrix& m) {
    float work[4][4];
    float inverse[4][4];
    // Row swaps exchange these indices and leave the float rows where they are; rows[r] is the
    // storage row now standing at position r.
    int rows[4] = {0, 1, 2, 3};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            work[r][c] = m.At(r, c);
            inverse[r][c] = r == c ? 1.0f : 0.0f;
        }
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r) {
            if (std::fabs(work[rows[r]][col]) > std::fabs(work[rows[pivot]][col])) pivot = r;
        }
        // NaN fails here too, since the comparison is false.
        if (!(std::fabs(work[rows[pivot]][col]) > 0.001f)) return false;
        std::swap(rows[col], rows[pivot]);
        const int p = rows[col];
        const float scale = 1.0f / work[p][col];
        for (int c = 0; c < 4; ++c) {
            work[p][c] *= scale;
            inverse[p][c] *= scale;
        }
        // Clears the column above the pivot as well as below, so no back substitution is needed.
        for (int r = 0; r < 4; ++r) {
            const int other = rows[r];
            if (other == p) continue;
            const float factor = work[other][col];
            if (factor == 0.0f) continue;
            for (int c = 0; c < 4; ++c) {
                work[other][c] -= factor * work[p][c];
                inverse[other][c] -= factor * inverse[p][c];
            }
        }
    }
    for (int r = 0; r < 4; ++r) {
        // Read through rows, or a matrix that needed a swap would come out with its inverse's rows
        // permuted.
        for (int c = 0; c < 4; ++c) m.At(r, c) = inverse[rows[r]][c];
    }
    return true;
}

void r_TransformPlane(float out[4], const float plane[4], const QVMatrix& m) {
    // Collected apart from out, so out and plane may be the same array.
    float result[4];
    for (int col = 0; col < 4; ++col) {
        result[col] = 0.0f;
        for (int row = 0; row < 4; ++row) result[col] += plane[row] * m.At(row, col);
    }
    for (int i = 0; i < 4; ++i) out[i] = result[i];
}
