/*
 * Builds a box model whose polygons index eight shared corners and whose nodes form a chain, one
 * per face.
 */
#include "tools/world/box_bsp.h"

BspSource MakeBoxBsp(const QVVector& lo, const QVVector& hi, std::vector<QVVector>& normals, std::uint32_t flags) {
    BspSource bsp;
    bsp.flags = flags;
    // Corner i has x from bit 0, y from bit 1, z from bit 2.
    for (int i = 0; i < 8; ++i) {
        // Corner 5 is binary 101: hi.x, lo.y, hi.z. The face table below depends on this
        // numbering.
        bsp.vertices.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    }
    struct Face {
        QVVector normal;
        float distance;
        std::uint32_t corners[4];
    };
    // Corners listed counter-clockwise when looked at from outside.
    const Face faces[6] = {
        {{1, 0, 0}, hi.x, {1, 3, 7, 5}},   {{-1, 0, 0}, -lo.x, {0, 4, 6, 2}},
        {{0, 1, 0}, hi.y, {2, 6, 7, 3}},   {{0, -1, 0}, -lo.y, {0, 1, 5, 4}},
        {{0, 0, 1}, hi.z, {4, 5, 7, 6}},   {{0, 0, -1}, -lo.z, {0, 2, 3, 1}},
    };
    for (int f = 0; f < 6; ++f) {
        BspSourcePoly poly;
        // Taken before the push, so it is right even when earlier models have already filled the
        // shared list.
        poly.normalIndex = static_cast<std::uint32_t>(normals.size());
        normals.push_back(faces[f].normal);
        poly.distance = faces[f].distance;
        poly.flags = 1;
        poly.vertexIndices.assign(std::begin(faces[f].corners), std::end(faces[f].corners));
        bsp.polys.push_back(poly);
        // A point behind face f goes on to node f + 1; behind all six it reaches -2, solid. In
        // front of any face it ends at -1, free space.
        bsp.nodes.push_back({static_cast<std::uint32_t>(f), f == 5 ? -2 : f + 1, -1});
    }
    bsp.root = 0;
    bsp.boxMin = lo;
    bsp.boxMax = hi;
    return bsp;
}
