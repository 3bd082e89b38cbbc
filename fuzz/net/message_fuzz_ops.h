// The input layout shared by the message-reader fuzzer and its seed writer:
// byte 0 picks the reader's family, byte 1 the number of operations K, then
// K pairs {operation, argument}, then the packet's bytes.
#pragma once

#include <cstdint>

namespace message_fuzz {

enum Op : std::uint8_t {
    kReadBits, kReadBits64, kReadData, kReadMessage, kReadString, kReadWString,
    kReadCompressedPosition, kReadPackedWorldPos, kReadCompressedRotation, kReadObject,
    kReadYawByte, kReadIndexedHandle, kReadCompressedAngles, kReadTimer,
    kPeekBits, kPeekBits64, kPeekData, kPeekMessage, kPeekString, kPeekWString,
    kPeekCompressedPosition, kPeekPackedWorldPos, kPeekCompressedRotation, kPeekObject,
    kPeekYawByte, kPeekIndexedHandle,
    kSkip, kSeek, kSubMessage, kSubMessageToEnd, kClone,
    // Back to the reader that made the current one.
    kPop,
    kOpCount
};

inline constexpr std::uint32_t kHeaderBytes = 2;

}  // namespace message_fuzz
