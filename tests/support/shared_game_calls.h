// The calls a game makes on either side's interface front (transforms,
// colours, lights, the console, streams and compression), each written to a
// transcript with what it answered, one line per call. Built into the test
// modules and the test programs, so one run of the calls can be compared
// across the module boundary and in-process; it reaches the engine only
// through the interface.
#pragma once

#include <string>

#include "qv_client_server_base.h"

class GameCallTranscript {
public:
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// Position, rotation, scale and colour set and read back on a live object.
void tgc_ObjectTransforms(IQVClientServerBase& side, CQVObject* object, GameCallTranscript& t);
// A null object where one is needed.
void tgc_NullObject(IQVClientServerBase& side, GameCallTranscript& t);
void tgc_Lights(IQVClientServerBase& side, CQVObject* light, GameCallTranscript& t);
// A variadic print and a console variable.
void tgc_Console(IQVClientServerBase& side, GameCallTranscript& t);
void tgc_Streams(IQVClientServerBase& side, GameCallTranscript& t);
void tgc_Compression(IQVClientServerBase& side, GameCallTranscript& t);
