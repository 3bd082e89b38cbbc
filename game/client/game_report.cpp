/*
 * Collects the report in three strings and joins them only in Text, so notes come ahead of marks
 * and errors come last, whatever order the calls arrived in. Every item carries its own newline,
 * which lets the pieces be joined directly.
 */
#include "game/client/game_report.h"

#include <cstdio>

namespace {

// Enough digits that a position reads back as the same float.
void AppendFloats(std::string* text, std::initializer_list<float> values) {
    for (const float value : values) {
        char number[32];
        // The space in front of each number separates it from whatever the text ends with, so
        // callers add none.
        std::snprintf(number, sizeof(number), " %.9g", static_cast<double>(value));
        *text += number;
    }
}

// One item a line, whatever the text held.
std::string OneLine(const std::string& text) {
    std::string line = text;
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return line;
}

}  // namespace

void GameReport::AddMark(const std::string& name, const QVVector& own, const std::vector<SeenObject>& objects) {
    marks_ += "mark " + name;
    AppendFloats(&marks_, {own.x, own.y, own.z});
    marks_ += '\n';
    for (const SeenObject& object : objects) {
        marks_ += "object " + std::to_string(object.type);
        AppendFloats(&marks_, {object.position.x, object.position.y, object.position.z, object.rotation.x,
                               object.rotation.y, object.rotation.z, object.rotation.w});
        marks_ += '\n';
    }
}

void GameReport::AddError(const std::string& text) { errors_ += "error " + OneLine(text) + '\n'; }

void GameReport::AddNote(const std::string& kind, const std::string& text) {
    notes_ += kind + ' ' + OneLine(text) + '\n';
}

// The count and frames lines appear even when both are zero, between the last mark and the first
// error.
std::string GameReport::Text() const {
    return notes_ + marks_ + "count " + std::to_string(count_) + "\nframes " + std::to_string(framesDrawn_) + '\n' + errors_;
}
