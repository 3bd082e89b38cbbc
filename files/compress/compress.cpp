#include "files/compress/compress.h"

void CCompress::CompressVector(QVCompressedVector& out, const QVVector&) const { out = {}; }
void CCompress::UncompressVector(QVVector& out, const QVCompressedVector&) const { out = {}; }
void CCompress::CompressPosition(QVCompressedPosition& out, const QVVector&, const QVVector&, const QVVector&,
                                 bool) const {
    out = {};
}
void CCompress::UncompressPosition(QVVector& out, const QVCompressedPosition&, const QVVector& minimum,
                                   const QVVector&, bool) const {
    out = minimum;
}
void CCompress::CompressRotation(const QVRotation&, QVCompressedRotation& out) const { out = {}; }
void CCompress::UncompressRotation(const QVCompressedRotation&, QVRotation& out) const { out = QVRotation::Identity(); }
bool CCompress::CompressBound(std::uint32_t length, std::uint32_t* bound) const {
    *bound = length + (length >> 12) + (length >> 14) + 11;
    return true;
}
bool CCompress::CompressBuffer(const void*, std::uint32_t, void*, std::uint32_t, std::uint32_t*) const { return false; }
bool CCompress::UncompressBuffer(const void*, std::uint32_t, void*, std::uint32_t, std::uint32_t*) const {
    return false;
}
std::uint32_t CCompress::CompressChunkList(const ChunkHeader*, ChunkHeader** out) const {
    *out = nullptr;
    return 1;
}
std::uint32_t CCompress::DecompressChunkList(const ChunkHeader*, ChunkHeader** out) const {
    *out = nullptr;
    return 1;
}

namespace {
CCompress g_Compress;
QV_REGISTER_IMPL(g_Compress, kCompressName, kCompressVersion);
}  // namespace

CCompress& GetCompress() { return g_Compress; }
