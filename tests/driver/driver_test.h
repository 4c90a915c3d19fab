// Bringing the simulated board up through the driver's public interface, as far as a test needs it.
#pragma once

#include "ixora.h"
#include "line_reader.h"
#include "on_new_pc.h"

#define ASSERT_OK(call) ASSERT_EQ(call, IXORA_OK)
#define EXPECT_OK(call) EXPECT_EQ(call, IXORA_OK)

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using namespace std::chrono_literals;

// Data holds what fitted the reader's buffer, while header.length keeps the length the driver
// reported, so the two differ for a record that was cut.
struct Received {
    InfoHeader header;
    std::string data;
};

// What a run of records amounts to.
struct Traffic {
    std::vector<std::string> frames; // those with status 0
    int damaged = 0;
    std::vector<int> codes;
    std::vector<uint32_t> words; // robbed bits and FISU changes
    std::vector<int> tones;

    // Sorts one record by its type and keeps the order within each list. A damaged frame is
    // counted and its bytes are dropped. Status and tone records must be one byte long, other
    // records that are not frames four.
    void Add(const Received& record)
    {
        if (record.header.fmType != IXORA_FM_FRAME) {
            const bool oneByte =
                record.header.fmType == IXORA_FM_STATUS || record.header.fmType == IXORA_FM_DTMF;
            EXPECT_EQ(record.header.length, oneByte ? 1 : 4) << record.header.fmType;
        }
        // Taken before the type is looked at. For an empty string data[0] is the terminating null,
        // so a frame without bytes can pass through here too.
        const auto first = static_cast<uint8_t>(record.data[0]);
        if (record.header.fmType == IXORA_FM_STATUS) {
            codes.push_back(first);
        } else if (record.header.fmType == IXORA_FM_DTMF) {
            tones.push_back(first);
        } else if (record.header.fmType != IXORA_FM_FRAME) {
            // Copied rather than cast, because the string's bytes need not be aligned for a 32-bit
            // value.
            std::memcpy(&words.emplace_back(), record.data.data(), sizeof(uint32_t));
        } else if (record.header.fmStatus == 0) {
            frames.push_back(record.data);
        } else {
            ++damaged;
        }
    }
};

class DriverTest : public OnNewPc {
protected:
    static constexpr int16_t kLineSlot = 16;

    // Runs also when a failed ASSERT ends the test early. After RecordedSlot it is a second stop.
    ~DriverTest() override { IxoraDrvStop(); }

    // A failed ASSERT_OK returns from this helper alone and the test goes on, so the first failure
    // reported is the one to look at. Tests that want an info queue of a few records pass 16 bytes
    // for each.
    static void StartBoard(int16_t irq = 5, uint16_t infoBufferSize = 0x8000)
    {
        ASSERT_OK(IxoraDrvConfigure(0x280, 1, irq, infoBufferSize));
        ASSERT_OK(IxoraDrvStart(0));
        ASSERT_OK(IxoraFpgaLoad(0));
        ASSERT_OK(IxoraBoardReset(0));
        ASSERT_OK(IxoraMemWindowSet(0, 0xD0000, 0x2000));
        ASSERT_OK(IxoraIoWindowSet(0, 0x290, 16));
        ASSERT_OK(IxoraLpuBoot(0, 1));
        ASSERT_OK(IxoraSwitchInit(0));
    }

    static LiConfig LineOptions()
    {
        LiConfig options{};
        options.t1FrameFormat = IXORA_T1_ESF;
        return options;
    }

    static void StartLines(int16_t mode = IXORA_E1, const LiConfig& options = LineOptions())
    {
        ASSERT_OK(IxoraLiConfigure(0, 0, mode, &options));
        ASSERT_OK(IxoraLiConfigure(0, 1, mode, &options));
        ReadFor(5);
    }

    // The same buffers for pipes 0 and 1, and the least for the rest.
    static IxoraRc InitHdlc(PipeBufferSpec tx = {4096, 128}, PipeBufferSpec rx = {4096, 32},
                            int16_t maxFrameLen = 1024, uint32_t memLimit = IXORA_BOARD_MEMORY)
    {
        // 4 bytes in buffers of 4 make a ring of one descriptor.
        std::vector<PipeBufferSpec> txSpec(IXORA_PIPES, {4, 4});
        std::vector<PipeBufferSpec> rxSpec(IXORA_PIPES, {4, 4});
        txSpec[0] = txSpec[1] = tx;
        rxSpec[0] = rxSpec[1] = rx;
        uint32_t used = 0;
        // The code is returned and not asserted, because some tests expect a refusal.
        return IxoraHdlcInit(0, memLimit, txSpec.data(), rxSpec.data(), maxFrameLen, &used);
    }

    // The pipe uses the time-slot of its own number in both directions; mask picks the bits of
    // that slot.
    static IxoraRc Configure(int16_t pipe, uint16_t type, uint8_t mask = 0xFF)
    {
        PipeConfig config{};
        config.txSlotMask[pipe] = config.rxSlotMask[pipe] = mask;
        config.type = type;
        config.pipeMode = 1;
        config.fillCount = 1;
        return IxoraPipeConfigure(0, pipe, &config);
    }

    // What pipe 0 sends crosses the cable and reaches pipe 1.
    static void JoinPipes(uint16_t type, uint8_t mask = 0xFF)
    {
        ASSERT_OK(Configure(0, type, mask));
        ASSERT_OK(Configure(1, type, mask));
        ASSERT_OK(IxoraSwitchConnect(0, IXORA_HIGHWAY_HDLC, 0, IXORA_HIGHWAY_LI0, kLineSlot));
        ASSERT_OK(IxoraSwitchConnect(0, IXORA_HIGHWAY_LI1, kLineSlot, IXORA_HIGHWAY_HDLC, 1));
        IxoraDelay(2);
    }

    static void StartPipes(uint16_t type, PipeBufferSpec tx = {4096, 128}, PipeBufferSpec rx = {4096, 32},
                           int16_t maxFrameLen = 1024)
    {
        StartLines();
        // The rings must exist before JoinPipes: configuring a pipe without them is refused with
        // IXORA_BAD_CONTEXT.
        ASSERT_OK(InitHdlc(tx, rx, maxFrameLen));
        JoinPipes(type);
    }

    // A new data ID that holds the bytes, in buffers of bufferSize.
    static int16_t Store(const std::string& bytes, size_t bufferSize = 1024)
    {
        uint16_t dataId = 0;
        int16_t buffers = 0;
        EXPECT_OK(IxoraDataIdAllocate(0, bytes.size(), &dataId, &buffers));
        // With bufferSize 1024, 1500 bytes go out as pieces of 1024 and 476. bufferSize must match
        // the driver's own split, or the pieces do not fit the buffer count it returned.
        for (int16_t i = 0; i < buffers; ++i) {
            const std::string piece = bytes.substr(i * bufferSize, bufferSize);
            EXPECT_OK(IxoraDataIdWrite(0, dataId, i, piece.data(), piece.size()));
        }
        return static_cast<int16_t>(dataId);
    }

    // With frameEnd 0 the frame stays open and the next send continues it.
    static IxoraRc Send(const std::string& frame, int16_t frameEnd = 1)
    {
        return IxoraPipeSend(0, 0, frame.data(), frame.size(), frameEnd);
    }

    static std::optional<Received> Read(uint16_t size = IXORA_MAX_FRAME_LEN)
    {
        std::vector<char> buffer(size);
        InfoHeader header{};
        // Any code but IXORA_OK ends up as "no record", so a failing read looks like an empty
        // queue.
        if (IxoraInfoRead(buffer.data(), size, &header) != IXORA_OK) {
            return std::nullopt;
        }
        // The reported length may exceed the buffer: a 300-byte frame read with size 270 yields
        // 270 bytes.
        return Received{header, {buffer.data(), std::min(size, header.length)}};
    }

    static void ReadFor(int milliseconds, Traffic& traffic)
    {
        for (int i = 0; i < milliseconds; ++i) {
            IxoraDelay(1);
            // Empties the queue after each millisecond, so a small info buffer has little time to
            // fill.
            while (const std::optional<Received> record = Read()) {
                traffic.Add(*record);
            }
        }
    }

    static Traffic ReadFor(int milliseconds)
    {
        Traffic traffic;
        ReadFor(milliseconds, traffic);
        return traffic;
    }

    // What Li0 has sent in a slot, given "record = line.raw". It ends the run.
    std::string RecordedSlot(int slot)
    {
        // The recording is read after both the driver and the machine have stopped, so nothing can
        // be sent or received after this call.
        IxoraDrvStop();
        platform::StopMachine();
        return SlotOf(pc.Read("line.raw"), slot);
    }
};

// By interrupt and polled.
class EitherWay : public DriverTest, public testing::WithParamInterface<int16_t> {};

inline const auto kBothWays = testing::Values(int16_t{5}, IXORA_POLLED);
inline std::string WayName(const testing::TestParamInfo<int16_t>& way)
{
    return way.param == IXORA_POLLED ? "Polled" : "ByInterrupt";
}
