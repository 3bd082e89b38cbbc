// The frame streams of the connection fuzzer: the writer's records read back
// one by one, and a stream cut anywhere gives only whole records.
#include <gtest/gtest.h>

#include "net/udp/udp_frame.h"
#include "tools/udp/udp_datagram_writer.h"

// Writes three different frames into one stream, reads them back and notes the offset where each
// record ends. Those offsets then serve as the reference for the second half, which reads every
// shorter prefix of the same stream. The reader keeps its place only in the caller's offset, so
// each pass starts from 0.
TEST(UdpFrameStream, RecordsReadBackSealedAndACutStreamGivesOnlyWholeRecords) {
    std::vector<UdpToolStreamFrame> frames(3);
    frames[0].step = 2;
    frames[0].frame.heartbeat = true;
    frames[0].frame.ackedFrame = 9;
    frames[1].step = 0;
    frames[1].frame.guaranteed = true;
    frames[1].frame.frameNumber = 10;
    frames[1].frame.guaranteedMessages = {udptool_Message(300, 1)};
    frames[2].step = 255;
    frames[2].frame.unguaranteedMessages = {udptool_Message(12, 2)};
    const UdpBytes stream = udptool_WriteFrameStream(frames);

    std::vector<std::size_t> ends;
    std::size_t offset = 0;
    UdpStreamRecord record;
    while (udptool_NextStreamFrame(stream.data(), stream.size(), &offset, &record)) {
        const std::size_t index = ends.size();
        // Stops a reader that yields extra records before frames is indexed past its end.
        ASSERT_LT(index, frames.size());
        EXPECT_EQ(record.stepMs, frames[index].step * kUdpStreamStepMs);
        EXPECT_EQ(udptool_Bytes(record.datagram), udptool_WriteFrame(frames[index].frame));
        UdpFrame frame;
        EXPECT_EQ(udp_DecodeFrame(record.datagram, &frame), UdpDecode::kOk);
        ends.push_back(offset);
    }
    ASSERT_EQ(ends.size(), frames.size());
    EXPECT_EQ(ends.back(), stream.size());

    for (std::size_t cut = 0; cut < stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::size_t at = 0;
        std::size_t whole = 0;
        while (udptool_NextStreamFrame(stream.data(), cut, &at, &record)) ++whole;
        // Counts the records that fit wholly before the cut. If records ended at 20, 50 and 90, a
        // cut at 60 would give 2, and the offset must rest at 50.
        std::size_t expected = 0;
        while (expected < ends.size() && ends[expected] <= cut) ++expected;
        EXPECT_EQ(whole, expected);
        EXPECT_EQ(at, expected ? ends[expected - 1] : 0u);
    }
}
