/*
 * Expands includes by walking each text line by line, copying plain lines into one growing text
 * and recursing where an include directive stands. Preprocess resets the result and starts AddFile
 * on the effect at depth 0; AddFile hands lines starting with '#' to Include, which opens the
 * named file and calls AddFile again one level deeper. All levels share one Context, so text, line
 * origins and file names build up in reading order. The Where functions later use those origins to
 * turn an offset or line into a message prefix.
 */
#include "platform/gfx/compiler/fx_preprocess.h"

#include <cctype>
#include <cstring>

namespace gfx::fx {

namespace {

struct Context {
    IInclude* include;
    SourceText* out;
    std::string* error;
};

// Moves the comment state over one line; strings end at the line's end.
void ScanLine(const char* line, std::size_t length, bool* inComment) {
    bool inString = false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = line[i];
        if (*inComment) {
            if (c == '*' && i + 1 < length && line[i + 1] == '/') {
                *inComment = false;
                ++i;
            }
        } else if (inString) {
            if (c == '\\') {
                // An escaped quote does not end the string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '/' && i + 1 < length && line[i + 1] == '/') {
            return;
        } else if (c == '/' && i + 1 < length && line[i + 1] == '*') {
            *inComment = true;
            ++i;
        }
    }
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

bool AddFile(Context& context, const char* data, std::size_t size, std::uint32_t file, std::uint32_t depth,
             const void* parentData);

// "#include "name"" at the line; false on an error, *handled when it was one.
bool Include(Context& context, const char* line, std::size_t length, std::uint32_t file, std::uint32_t lineNumber,
             std::uint32_t depth, const void* parentData, bool* handled) {
    std::size_t at = 0;
    while (at < length && (line[at] == ' ' || line[at] == '\t')) ++at;
    ++at;  // '#'
    while (at < length && (line[at] == ' ' || line[at] == '\t')) ++at;
    // The character after the word must not continue an identifier, so "#include_next" is left
    // alone.
    if (length - at < 7 || std::strncmp(line + at, "include", 7) != 0 ||
        (at + 7 < length && (std::isalnum(static_cast<unsigned char>(line[at + 7])) || line[at + 7] == '_'))) {
        *handled = false;
        return true;
    }
    *handled = true;
    at += 7;
    while (at < length && (line[at] == ' ' || line[at] == '\t')) ++at;
    const std::uint32_t column = static_cast<std::uint32_t>(at + 1);
    const char close = at < length && line[at] == '"' ? '"' : at < length && line[at] == '<' ? '>' : 0;
    // Counted from just after the opening mark: for #include "a.fxh" the mark is at 9, the
    // reported column is 10 and end is 5. An end of 0 is therefore an empty name.
    const std::size_t end = close ? std::string(line + at + 1, length - at - 1).find(close) : std::string::npos;
    SourceText& out = *context.out;
    const auto where = [&] {
        return (file ? out.files[file] : std::string()) + "(" + std::to_string(lineNumber) + "," + std::to_string(column) + "): ";
    };
    if (!close || end == std::string::npos || end == 0) {
        *context.error = where() + "expected a file name in quotes after #include";
        return false;
    }
    const std::string name(line + at + 1, end);
    // The effect is depth 0, so files down to depth 16 can be read, but one at 16 cannot include
    // further. This also stops a file that includes itself.
    if (depth >= kMaxIncludeDepth) {
        *context.error = where() + "includes are nested more than " + std::to_string(kMaxIncludeDepth) + " deep at " + Quoted(name);
        return false;
    }
    const void* included = nullptr;
    std::uint32_t bytes = 0;
    // Without a handler every include fails. An empty file is accepted, but a null buffer with a
    // nonzero size is not.
    if (!context.include ||
        Failed(context.include->Open(close == '"' ? INCLUDE_LOCAL : INCLUDE_SYSTEM, name.c_str(), parentData, &included,
                                     &bytes)) ||
        (!included && bytes)) {
        *context.error = where() + "cannot open include file " + Quoted(name);
        return false;
    }
    // Pushed before the recursion, because the new file's lines and messages refer to this index.
    // A file included twice gets two entries.
    out.files.push_back(name);
    const bool added = AddFile(context, static_cast<const char*>(included), bytes,
                               static_cast<std::uint32_t>(out.files.size() - 1), depth + 1, included);
    // Closed only after the nested reads, which pass this buffer to Open as their parent data, and
    // on failure too. The text has been copied by then.
    context.include->Close(included);
    return added;
}

bool AddFile(Context& context, const char* data, std::size_t size, std::uint32_t file, std::uint32_t depth,
             const void* parentData) {
    SourceText& out = *context.out;
    // A terminator at the end is common; one inside is no text.
    while (size > 0 && data[size - 1] == '\0') --size;
    if (size && std::memchr(data, '\0', size)) {
        *context.error = (file ? out.files[file] : std::string()) + "(1,1): the effect text holds a NUL byte";
        return false;
    }
    // Tested before anything is copied, against the text gathered so far from all files.
    if (out.text.size() + size > kMaxEffectTextBytes) {
        *context.error = (file ? out.files[file] : std::string()) + "(1,1): the effect with its includes is larger than " +
                         std::to_string(kMaxEffectTextBytes >> 20) + " MiB";
        return false;
    }
    bool inComment = false;
    std::uint32_t lineNumber = 1;
    // The second condition lets an empty file through once, giving it one empty line. A final
    // newline adds no extra line.
    for (std::size_t begin = 0; begin < size || (begin == 0 && size == 0); ++lineNumber) {
        const char* const found = static_cast<const char*>(std::memchr(data + begin, '\n', size - begin));
        const std::size_t end = found ? static_cast<std::size_t>(found - data) : size;
        const char* const line = data + begin;
        const std::size_t length = end - begin;
        std::size_t first = 0;
        while (first < length && (line[first] == ' ' || line[first] == '\t')) ++first;
        bool handled = false;
        // A '#' inside a block comment is plain text. Conditionals are not evaluated here, so an
        // include under a false #if is still opened.
        if (!inComment && first < length && line[first] == '#' &&
            !Include(context, line, length, file, lineNumber, depth, parentData, &handled)) {
            return false;
        }
        // Text and origins grow together, one origin per newline written; WhereLine depends on
        // this. An include line itself adds neither, as the included lines take its place.
        if (!handled) {
            out.text.append(line, length);
            out.text += '\n';
            out.lines.push_back({file, lineNumber});
        }
        ScanLine(line, length, &inComment);
        if (!found) break;
        begin = end + 1;
    }
    return true;
}

}  // namespace

// Counts newlines from the start on each call; an offset past the end is treated as the end.
void SourceText::Position(std::size_t offset, std::uint32_t* line, std::uint32_t* column) const {
    std::uint32_t l = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++l;
            lineStart = i + 1;
        }
    }
    *line = l;
    *column = static_cast<std::uint32_t>((offset < text.size() ? offset : text.size()) - lineStart + 1);
}

std::string SourceText::WhereLine(std::uint32_t line, std::uint32_t column) const {
    if (line == 0) line = 1;
    Origin origin{0, line};
    if (line >= 1 && line <= lines.size()) {
        origin = lines[line - 1];
    } else if (!lines.empty()) {
        // Past the last line: the lines after it in the same file.
        origin = lines.back();
        origin.line += line - static_cast<std::uint32_t>(lines.size());
    }
    // File 0 has no name, so its messages start directly with the parenthesis.
    const std::string file = origin.file < files.size() && origin.file ? files[origin.file] : std::string();
    return file + "(" + std::to_string(origin.line) + "," + std::to_string(column) + "): ";
}

std::string SourceText::Where(std::size_t offset) const {
    std::uint32_t line = 1, column = 1;
    Position(offset, &line, &column);
    return WhereLine(line, column);
}

bool Preprocess(const char* data, std::size_t size, IInclude* include, SourceText* out, std::string* error) {
    *out = SourceText();
    // Reserves index 0 for the effect, so the first include gets index 1.
    out->files.emplace_back();
    Context context{include, out, error};
    if (!data && size) {
        *error = "(1,1): no effect text";
        return false;
    }
    // Null data with size 0 is read as an empty effect.
    return AddFile(context, data ? data : "", size, 0, 0, nullptr);
}

}  // namespace gfx::fx
