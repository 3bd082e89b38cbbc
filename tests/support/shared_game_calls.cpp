/*
 * Runs fixed sequences of engine calls and records their answers as text, so two runs can be
 * compared as plain strings. The sequences take the interface and a transcript that the caller
 * owns, and they append to it without clearing it, so the order in which the caller runs them is
 * part of the result. Values set are read back through the matching getter and logged beside its
 * result code. Nothing is asserted here: a refused call simply leaves a different line.
 */
#include "tests/support/shared_game_calls.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "qv_stream.h"

// Text beyond 255 characters is cut by vsnprintf; the line end is added afterwards, so a cut line
// still ends properly.
void GameCallTranscript::Line(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    text_ += line;
    text_ += '\n';
}

void tgc_ObjectTransforms(IQVClientServerBase& s, CQVObject* object, GameCallTranscript& t) {
    const QVVector pos(1.0f, 2.0f, 3.0f);
    t.Line("SetObjectPos %u", s.SetObjectPos(object, &pos));
    QVVector read;
    // The getter runs in its own statement because argument order is unspecified in C++: inside
    // the Line call, read.x could be evaluated before the getter had filled it.
    const QVResult got = s.GetObjectPos(object, &read);
    t.Line("GetObjectPos %u %.2f %.2f %.2f", got, read.x, read.y, read.z);
    // The squares of the two parts sum to 1 (0.5 + 0.5), so this is a unit quaternion, a 90 degree
    // turn.
    const QVRotation turn(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    t.Line("SetObjectRotation %u", s.SetObjectRotation(object, &turn));
    QVRotation rotation;
    const QVResult turned = s.GetObjectRotation(object, &rotation);
    t.Line("GetObjectRotation %u %.3f %.3f", turned, rotation.y, rotation.w);
    t.Line("SetObjectScale %u", s.SetObjectScale(object, 2.0f));
    float scale = 0.0f;
    const QVResult scaled = s.GetObjectScale(object, &scale);
    t.Line("GetObjectScale %u %.2f", scaled, scale);
    t.Line("SetObjectColor %u", s.SetObjectColor(object, 0.5f, 0.25f, 1.0f, 1.0f));
    float r = 0, g = 0, b = 0, a = 0;
    const QVResult coloured = s.GetObjectColor(object, &r, &g, &b, &a);
    t.Line("GetObjectColor %u %.3f %.3f %.3f %.3f", coloured, r, g, b, a);
}

void tgc_NullObject(IQVClientServerBase& s, GameCallTranscript& t) {
    QVVector read;
    // Only the result code is logged, since a refused call need not fill the vector.
    CQVObject* stale = nullptr;
    t.Line("GetObjectPos(null) %u", s.GetObjectPos(stale, &read));
}

void tgc_Lights(IQVClientServerBase& s, CQVObject* light, GameCallTranscript& t) {
    t.Line("SetLightRadius %u", s.SetLightRadius(light, 50.0f));
    float radius = 0.0f;
    const QVResult got = s.GetLightRadius(light, &radius);
    t.Line("GetLightRadius %u %.1f", got, radius);
    // The 2.0 lies above the usual 0 to 1 colour range, so the values read back show whether it is
    // limited.
    const QVVector colour(0.5f, 1.0f, 2.0f);
    t.Line("SetLightTranslucentColor %u", s.SetLightTranslucentColor(light, &colour));
    QVVector read;
    const QVResult coloured = s.GetLightTranslucentColor(light, &read);
    t.Line("GetLightTranslucentColor %u %.4f %.4f %.4f", coloured, read.x, read.y, read.z);
    t.Line("SetLightTexture %u", s.SetLightTexture(light, "textures\\spot.dds"));
    // The name set above takes 17 characters and a terminator, so 8 bytes cannot hold it: this
    // line records the answer to a short buffer.
    char texture[8];
    const QVResult textured = s.GetLightTexture(light, texture, sizeof(texture));
    t.Line("GetLightTexture %u %s", textured, texture);
}

void tgc_Console(IQVClientServerBase& s, GameCallTranscript& t) {
    t.Line("ConsolePrintf %u", s.ConsolePrintf("game says %s %d %.2f", "hello", 42, 1.5));
    t.Line("SetConsoleVariableFloat %u", s.SetConsoleVariableFloat("GameCallValue", 3.5f));
    // This getter returns the value itself, so the line carries no result code.
    t.Line("GetConsoleVariableFloat %.2f", s.GetConsoleVariableFloat(s.GetConsoleVariable("GameCallValue")));
}

void tgc_Streams(IQVClientServerBase& s, GameCallTranscript& t) {
    // Both memory streams work on this one array: what the first writes, the second reads back.
    std::uint8_t buffer[32] = {};
    IOutStream* out = nullptr;
    t.Line("CreateMemOutStream %u", s.CreateMemOutStream(buffer, sizeof(buffer), 0, &out));
    // A stream that stays null skips its block, so a failed create gives a shorter transcript
    // instead of a crash.
    if (out) {
        t.Line("WriteString %u", out->WriteString("saved"));
        out->Release();
    }
    IInStream* in = nullptr;
    t.Line("CreateMemInStream %u", s.CreateMemInStream(buffer, sizeof(buffer), true, &in));
    if (in) {
        char text[16] = "";
        const QVResult read = in->ReadString(text, sizeof(text));
        t.Line("ReadString %u %s", read, text);
        in->Release();
    }
    ChunkHeader* chunks = nullptr;
    IOutStream* chunkOut = nullptr;
    t.Line("CreateChunkOutStream %u", s.CreateChunkOutStream(&chunks, &chunkOut));
    if (chunkOut) {
        const char block[] = "a chunk list the game keeps a chunk list the game keeps";
        chunkOut->Write(block, sizeof(block));
        chunkOut->Release();
    }
    ChunkHeader* packed = nullptr;
    ChunkHeader* unpacked = nullptr;
    // The block goes through packed and back to unpacked, and only the last list is read, so "a
    // chunk" in the transcript needs both directions to work.
    t.Line("CompressChunkList %u", s.CompressChunkList(chunks, &packed));
    t.Line("DecompressChunkList %u", s.DecompressChunkList(packed, &unpacked));
    IInStream* chunkIn = nullptr;
    t.Line("CreateChunkInStream %u", s.CreateChunkInStream(unpacked, &chunkIn));
    if (chunkIn) {
        char first[8] = "";
        // Seven bytes leave the zeroed eighth as the terminator for %s.
        const QVResult read = chunkIn->Read(first, 7);
        t.Line("Read %u %s", read, first);
        chunkIn->Release();
    }
    // Freed only after the stream over the unpacked list is released, and in separate statements
    // to keep the order fixed.
    const QVResult freed = s.FreeChunkList(chunks);
    const QVResult freedPacked = s.FreeChunkList(packed);
    t.Line("FreeChunkList %u %u %u", freed, freedPacked, s.FreeChunkList(unpacked));
}

void tgc_Compression(IQVClientServerBase& s, GameCallTranscript& t) {
    char source[200];
    for (std::size_t i = 0; i < sizeof(source); ++i) source[i] = static_cast<char>('a' + i % 5);
    std::uint32_t bound = 0;
    const QVResult bounded = s.GetMaxCompressedSize(sizeof(source), &bound);
    // Logged as a 0 or 1 comparison, so the transcript does not depend on the exact bound.
    t.Line("GetMaxCompressedSize %u %d", bounded, bound >= sizeof(source));
    char packed[512];
    std::uint32_t packedLength = 0;
    const QVResult compressed = s.CompressBuffer(source, sizeof(source), packed, sizeof(packed), &packedLength);
    t.Line("CompressBuffer %u %d", compressed, packedLength > 0 && packedLength < sizeof(source));
    char back[200];
    std::uint32_t backLength = 0;
    const QVResult decompressed = s.DecompressBuffer(packed, packedLength, back, sizeof(back), &backLength);
    t.Line("DecompressBuffer %u %u %d", decompressed, backLength, std::memcmp(back, source, sizeof(back)) == 0);
}
