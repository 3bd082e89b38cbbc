// What a scripted run reports when the engine ends: at each mark the own
// object's position and every object the client has, then the pickup count
// and what went wrong. One item a line, words separated by spaces:
//   world <name>   (each world a remote session loads, first)
//   download <archive> <bytes>   (each archive fetched from the server, first)
//   effect <id> <x> <y> <z>   (each special effect the server sent, first)
//   mark <name> <x> <y> <z>
//   object <type> <x> <y> <z> <rotation x> <y> <z> <w>   (after its mark)
//   count <n>
//   frames <n>   (drawn through the game's camera)
//   error <text>
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv_math_rotation.h"
#include "qv_math_vector.h"

struct SeenObject {
    std::uint32_t type = 0;
    QVVector position;
    QVRotation rotation;
};

class GameReport {
public:
    void AddMark(const std::string& name, const QVVector& own, const std::vector<SeenObject>& objects);
    void AddError(const std::string& text);
    // A line of its kind ahead of the marks.
    void AddNote(const std::string& kind, const std::string& text);
    void SetCount(std::uint32_t count) { count_ = count; }
    std::uint32_t Count() const { return count_; }
    void SetFramesDrawn(std::uint32_t frames) { framesDrawn_ = frames; }
    std::string Text() const;

private:
    std::string notes_;
    std::string marks_;
    std::string errors_;
    std::uint32_t count_ = 0;
    std::uint32_t framesDrawn_ = 0;
};
