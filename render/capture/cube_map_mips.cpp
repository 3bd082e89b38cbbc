/*
 * Loads a DDS cube from the user folder, copies the top level of its faces into a second cube with
 * room for the whole chain, fills the smaller levels and writes the result back under the same
 * name. The input is read completely and its stream released before the output is opened, since
 * both are the same file. Until the final commit, each early return leaves the saved file as it
 * was.
 */
#include "render/capture/cube_map_mips.h"

#include <new>

#include "core/errors/error_report.h"
#include "files/manager/file_mgr.h"
#include "files/manager/user_file_replace.h"
#include "render/capture/stream_writer.h"
#include "render/image/dds.h"
#include "render/image/pixel_convert.h"
#include "render/image/texture_image.h"

namespace {

// Returns false so that a caller can report and leave in one statement. The format must hold
// exactly one %s, for the name.
bool Fail(const char* format, const char* name) {
    sys_DebugPrint(format, name);
    return false;
}

// Copies level 0 of one face. Both cubes have the same side and format, but their pitches may
// differ, so the copy goes through r_ConvertPixels with a pitch for each side. Both locks are
// released before the result is returned.
bool CopyFace(CTextureImage& input, CTextureImage& output, std::uint32_t face, const char* name) {
    std::uint32_t width = 0, height = 0, pitch = 0;
    std::uint8_t* source = nullptr;
    if (!input.LockSurface(face, 0, &width, &height, &pitch, &source)) {
        sys_DebugPrint("MakeCubicEnvMap: Unable to lock depth surface %u of input %s. No MIP maps were generated", face,
                       name);
        return false;
    }
    std::uint32_t outWidth = 0, outHeight = 0, outPitch = 0;
    std::uint8_t* target = nullptr;
    if (!output.LockSurface(face, 0, &outWidth, &outHeight, &outPitch, &target)) {
        // The input face is already locked here and would stay locked without this.
        input.UnlockSurface(face, 0);
        sys_DebugPrint("MakeCubicEnvMap: Unable to lock depth surface %u of output %s. No MIP maps were generated",
                       face, name);
        return false;
    }
    const bool copied =
        r_ConvertPixels(width, height, input.GetFormat(), source, pitch, output.GetFormat(), target, outPitch);
    input.UnlockSurface(face, 0);
    output.UnlockSurface(face, 0);
    return copied;
}

}  // namespace

bool r_GenerateCubeMapMips(const char* fileName) {
    const char* const name = fileName ? fileName : "";
    CFileMgr& files = GetFileMgr();
    IInStream* const in = files.OpenUserFile(name);
    if (!in) return Fail("MakeCubicEnvMap: Error opening file %s for reading. No MIP maps were generated", name);
    CTextureImage input;
    const bool read = r_ReadDDS(in, input);
    // Released before the result is looked at, so the stream is let go on both paths and no longer
    // holds the file when it is replaced.
    in->Release();
    if (!read) return Fail("MakeCubicEnvMap: Error opening loading file %s. No MIP maps were generated", name);

    std::uint32_t width = 0, height = 0, faces = 0, levels = 0;
    // Only a cube with square faces is accepted: CreateCube below takes a single side length, and
    // CopyFace relies on the input and output faces having equal size.
    if (input.GetKind() != ImageKind::Cube || !input.GetDimensions(&width, &height, &faces, &levels) ||
        width != height) {
        return Fail("MakeCubicEnvMap: Invalid texture file %s. No MIP maps were generated", name);
    }
    CTextureImage output;
    // A level count of 0 asks for the full chain, where the first save asked for 1. A side of 256
    // gives 9 levels, from 256 down to 1.
    if (!output.CreateCube(input.GetFormat(), width, 0)) {
        return Fail("MakeCubicEnvMap: Error creating Mip version of texture %s. No MIP maps were generated", name);
    }
    for (std::uint32_t face = 0; face < 6; ++face) {
        if (!CopyFace(input, output, face, name)) return false;
    }
    // Runs after all six faces are filled, because the smaller levels are computed from the top
    // one. Smaller levels the input may have had are not carried over.
    if (!output.GenerateMips()) {
        return Fail("MakeCubicEnvMap: Error generating MIP maps for file %s. No MIP maps were generated", name);
    }
    // The saved cube is replaced whole or not at all: a failed write keeps it.
    CUserFileReplace out;
    if (!out.Open(name)) {
        return Fail("MakeCubicEnvMap: Error opening file %s for writing. No MIP maps were generated", name);
    }
    // The stream belongs to the replacement object, which still needs it for the commit. The
    // writer therefore only borrows it, and releasing the writer leaves it alone.
    CStreamWriter* const writer = new (std::nothrow) CStreamWriter(out.Stream(), CStreamWriter::Ownership::Borrow);
    if (!writer) {
        return Fail("MakeCubicEnvMap: Error creating conversion stream for file %s. No MIP maps were generated", name);
    }
    const bool written = r_WriteDDS(output, writer->AsDDSWriter());
    writer->Release();
    // The commit is reached only after a complete write. If the write fails, the short circuit
    // skips it and the old file stays.
    if (!written || !out.Commit()) {
        return Fail("MakeCubicEnvMap: Error writing out texture file %s. No MIP maps were generated", name);
    }
    return true;
}
