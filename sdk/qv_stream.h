// The input and output streams behind every file, archive member, memory
// block and chunk list. Shared by the engine and the game modules; the slot
// order is part of the module ABI.
//
// Streams are never deleted by their users: Release hands the object back to
// where it came from. One stream is used by one thread at a time.
#pragma once

#include <cstdint>

#include "qv_result.h"

// Longest text of the 16-bit-length string form (u16 byte count, then the
// bytes, no terminator).
inline constexpr std::uint32_t kStreamMaxStringLength = 0xFFFF;

class IInStream {
public:
    virtual void Release() = 0;                                       // 0
    // Exactly length bytes. On failure all length bytes are zeros and the
    // error flag is set; once set, every later read fails.
    virtual QVResult Read(void* buffer, std::uint32_t length) = 0;    // 1
    // A string in the 16-bit-length form: at most size - 1 bytes are kept
    // and terminated, the rest are skipped; size 0 skips the whole string.
    virtual QVResult ReadString(char* buffer, std::uint32_t size) = 0;  // 2
    virtual bool ErrorStatus() = 0;                                   // 3
    virtual bool CanSeek() = 0;                                       // 4
    virtual QVResult SeekTo(std::uint64_t position) = 0;              // 5
    virtual std::uint64_t GetPos() = 0;                               // 6
    virtual std::uint64_t GetLen() = 0;                               // 7
    // Last write of the underlying file in 100 ns steps since 1601 (UTC);
    // 0 where there is no file.
    virtual std::uint64_t GetFileTime() = 0;                          // 8

protected:
    ~IInStream() = default;
};

class IOutStream {
public:
    virtual void Release() = 0;                                        // 0
    virtual QVResult Write(const void* buffer, std::uint32_t length) = 0;  // 1
    // The 16-bit-length form; a null text writes the count 0. A text longer
    // than kStreamMaxStringLength is refused and nothing is written.
    virtual QVResult WriteString(const char* text) = 0;                // 2
    virtual bool ErrorStatus() = 0;                                    // 3
    virtual bool CanSeek() = 0;                                        // 4
    virtual QVResult SeekTo(std::uint64_t position) = 0;               // 5
    virtual std::uint64_t GetPos() = 0;                                // 6

protected:
    ~IOutStream() = default;
};

// Releases the stream a pointer variable holds, if any, and clears it.
template <class Stream>
inline void SafeReleaseStream(Stream** stream) {
    if (stream && *stream) {
        (*stream)->Release();
        *stream = nullptr;
    }
}
