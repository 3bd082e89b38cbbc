/*
 * Holds the one CCompress, reached through GetCompress or its registered name.
 */
#include "files/compress/compress.h"

namespace {
CCompress g_Compress;
QV_REGISTER_IMPL(g_Compress, kCompressName, kCompressVersion);
}  // namespace

CCompress& GetCompress() { return g_Compress; }
