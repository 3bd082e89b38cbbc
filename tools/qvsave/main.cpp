// qvsave: prints what a saved game holds (--dump): its head, its blocks
// and each object record, then the first fault the engine's check pass
// finds in it, or that it would be taken.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/result_names.h"
#include "core/timers/timer_side.h"
#include "files/streams/streams.h"
#include "server/save/save_check.h"
#include "server/save/save_record.h"
#include "tools/common/tool_usage.h"

namespace {

const ToolUsage kUsage = {"qvsave",
                          "usage: qvsave --dump <save file>\n"
                          "       qvsave -h | --help\n",
                          "Prints a saved game's version, its timer, global-state and console-variable\n"
                          "blocks, every object record and every object's attachment and link blocks,\n"
                          "then the first fault the engine's check pass finds (any class name is taken\n"
                          "as known). Exit code 1 when the save would be refused.\n"};

// Walks the records by the positions stored in them. It returns at the first place it cannot
// follow, since the start of the next record is then unknown.
void DumpRecords(CSaveReader& in, std::uint32_t count) {
    auto head = std::make_unique<SavedRecordHead>();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t start = in.Pos();
        bool atEnd = false;
        if (!save_ReadRecordPositions(in, *head, &atEnd)) {
            // The end mark may turn up before count records were seen; the message then gives the
            // number really found.
            if (atEnd) std::printf("end of objects after %u records\n", i);
            return;
        }
        // The head is printed even when this read fails, with a note at the end of the line, so a
        // damaged record still shows how far the dump got.
        const bool read = save_ReadRecordHead(in, *head);
        std::printf("record %u at %llu: end %u, game data %u, class '%s', type %u, flags 0x%x, pos (%g %g %g), "
                    "name '%s', type text '%s'%s\n",
                    i, static_cast<unsigned long long>(start), head->endPosition, head->gameDataPosition,
                    head->className, head->type, head->flags, static_cast<double>(head->pos.x),
                    static_cast<double>(head->pos.y), static_cast<double>(head->pos.z), head->name, head->typeText,
                    read ? "" : " (cut or damaged)");
        // The game data begins with a 32-bit count of its bits, and only that is shown. The seek
        // to endPosition then passes over the contents, and the next record is read from there.
        if (!read || !in.Seek(head->gameDataPosition)) return;
        std::printf("  game data: %u bits\n", in.U32());
        if (!in.Seek(head->endPosition)) return;
    }
    // After the last record an end mark of 0xFFFFFFFF is expected. Ok() is tested too, so that a
    // read past the end is not taken for the mark.
    if (in.U32() == 0xFFFFFFFF && in.Ok()) std::printf("end of objects\n");
}

// Each object has a 16-bit attachment count, 34 bytes per attachment, a 16-bit link count and 3
// bytes per link. Two attachments and one link take 2 + 68 + 2 + 3 = 75 bytes. Attachments are
// counted but not shown.
void DumpBlocks(CSaveReader& in, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count && in.Ok(); ++i) {
        const std::uint16_t attachments = in.U16();
        in.Skip(std::uint64_t{attachments} * 34);
        const std::uint16_t links = in.U16();
        std::printf("object %u: %u attachments, %u links", i, attachments, links);
        // Testing Ok() each time stops a damaged link count from printing up to 65535 made-up
        // links.
        for (std::uint32_t l = 0; l < links && in.Ok(); ++l) {
            // The type is read into a local first because C++ does not fix the order in which
            // function arguments are evaluated; two reads inside the printf could swap type and
            // target.
            const std::uint8_t type = in.U8();
            std::printf(" [type %u to %u]", type, in.U16());
        }
        std::printf("%s\n", in.Ok() ? "" : " (cut)");
    }
}

// Works in two passes over one stream: first the blocks are printed as far as they can be read,
// then the engine's check judges the save. The exit code comes from the check, not from how far
// the printing got.
int Dump(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "qvsave: cannot open '%s'\n", path);
        return kToolExitFailed;
    }
    // Must outlive the stream, which is made over this memory and is not released until after the
    // check.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    IInStream* const stream = CreateMemInStream(bytes.data(), static_cast<std::uint32_t>(bytes.size()), false);
    if (!stream) return kToolExitFailed;
    {
        CSaveReader in(*stream);
        std::printf("%zu bytes, version %u\n", bytes.size(), in.U32());
        // The flag is stored ahead of the timers, but the block it announces comes after them, so
        // it is kept until then.
        const bool global = in.U8() != 0;
        CTimerSide::Staged timers;
        const std::uint64_t timerStart = in.Pos();
        // The timers are read from the stream directly and not through in. Their length is the
        // difference of in.Pos() before and after, which relies on the reader and the stream
        // sharing one position.
        const bool timersRead = CTimerSide::StageTimers(*stream, timers);
        std::printf("timer block: %u timers, %llu bytes%s\n", timers.list.Count(),
                    static_cast<unsigned long long>(in.Pos() - timerStart), timersRead ? "" : " (damaged)");
        // With damaged timers the start of what follows is unknown, so the rest is not printed.
        // The check below still runs and names the fault.
        if (timersRead) {
            // The Skip inside this printf also moves the reader over the 160 bytes. Dropping the
            // line as mere output would make the variables be read from the wrong place.
            if (global) std::printf("global state and collision filter: %s\n", in.Skip(28 + 132) ? "present" : "cut");
            std::uint32_t variables = 0;
            // A nonzero byte stands before each variable and a zero byte ends the list. Ok() ends
            // the loop when the file is cut before that zero.
            for (std::uint8_t more = in.U8(); more && in.Ok(); more = in.U8()) {
                char name[kSaveVarChars];
                char value[kSaveVarChars];
                in.String(name, sizeof(name));
                in.String(value, sizeof(value));
                std::printf("variable %s = %s\n", name, value);
                ++variables;
            }
            const std::uint32_t count = in.U32();
            std::printf("%u variables, %u objects\n", variables, count);
            if (in.Ok()) {
                DumpRecords(in, count);
                DumpBlocks(in, count);
            }
        }
    }
    SaveLayout layout;
    // The callback accepts any class name, as the tool has no list of the game's classes to
    // compare with.
    const QVResult checked = sm_CheckSave(*stream, [](void*, const char*) { return true; }, nullptr, &layout);
    stream->Release();
    if (checked == QV_OK) {
        std::printf("check: the save would be taken\n");
        return 0;
    }
    std::printf("check: %s (%s)\n", QVResultName(checked), layout.fault);
    return kToolExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    if (tool_WantsHelp(argc, argv)) return tool_PrintHelp(kUsage);
    // Needs exactly this form; extra arguments or another option get the usage message.
    if (argc == 3 && std::string(argv[1]) == "--dump") return Dump(argv[2]);
    return tool_Misuse(kUsage, "--dump and one save file are needed");
}
