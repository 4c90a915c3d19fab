/*
 * Runs the driver's high-level calls against simulated boards and checks their result codes, the
 * frames that come back and the recorded line. The fixture brings the boards up with the low-level
 * calls first, because opening reports an error when the FPGAs are not loaded or the flash record
 * has the wrong version. Frames leave through Li0 and return through Li1 of the same board, so the
 * traffic tests depend on the cable between the two.
 */
#include "driver_test.h"

namespace {

class HighLevel : public DriverTest {
protected:
    static constexpr int16_t kIoWindows[] = {0x290, 0x2A0, 0x2B0, 0x2C0};
    // Windows lie 0x2000 apart, the size given for each, so they adjoin without overlapping:
    // 0xD0000 + 0x2000 = 0xD2000. OpenWith indexes this array by board, which limits it to four
    // records.
    static constexpr uint32_t kMemoryWindows[] = {0xD0000, 0xD2000, 0xD4000, 0xD6000};

    static IxoraRc Open(int16_t boards, int16_t type = IXORA_BOARD_TYPE)
    {
        constexpr int16_t kIoSizes[] = {16, 16, 16, 16};
        constexpr uint32_t kMemorySizes[] = {0x2000, 0x2000, 0x2000, 0x2000};
        return IxoraHlOpen(type, 0x280, boards, 10, 2048, 0, kIoWindows, kIoSizes, kMemoryWindows,
                           kMemorySizes, nullptr, nullptr, nullptr);
    }

    // A board for each record, whose FPGAs are loaded and whose flash holds that record, opened.
    static void OpenWith(const std::vector<FlashConfigData>& records)
    {
        const auto boards = static_cast<int16_t>(records.size());
        ASSERT_OK(IxoraDrvConfigure(0x280, boards, IXORA_POLLED, 0));
        for (int16_t board = 0; board < boards; ++board) {
            ASSERT_OK(IxoraFpgaLoad(board));
            ASSERT_OK(IxoraMemWindowSet(board, kMemoryWindows[board], 0x2000));
            ASSERT_OK(IxoraConfigWrite(board, &records[board]));
        }
        ASSERT_OK(Open(boards));
    }
};

} // namespace

TEST_F(HighLevel, FourBoardsShareOneInterruptLine)
{
    Fit("boards = 4");
    const FlashConfigData record{
        .version = IXORA_CONFIG_VERSION, .serialNumber = 1, .clockSource = 0, .li = {}};
    OpenWith(std::vector(4, record));
    EXPECT_EQ(Open(4), IXORA_BAD_CONTEXT);

    // Only the first byte is set and the rest are zero, so the pipe uses slot 0 alone, in both
    // directions.
    const uint8_t masks[IXORA_TIME_SLOTS] = {0xFF};
    for (int16_t board = 0; board < 4; ++board) {
        ASSERT_OK(IxoraHlLiConfigure(board, 0, IXORA_E1));
        ASSERT_OK(IxoraHlLiConfigure(board, 1, IXORA_E1));
        ASSERT_OK(IxoraHlPipeOpen(board, 0, masks, masks, 1));
        // A frame goes from controller slot 0 to Li0 slot 1, over the cable to Li1 slot 1, and
        // back to controller slot 0. Slot 0 of an E1 line carries framing, so it is not used for
        // data.
        ASSERT_OK(IxoraHlConnect(board, IXORA_HIGHWAY_HDLC, 0, IXORA_HIGHWAY_LI0, 1));
        ASSERT_OK(IxoraHlConnect(board, IXORA_HIGHWAY_LI1, 1, IXORA_HIGHWAY_HDLC, 0));
    }
    ReadFor(5);
    for (int round = 0; round < 50; ++round) {
        for (int16_t board = 0; board < 4; ++board) {
            // The payload is the low byte of the board number, so a frame credited to the wrong
            // board shows up as a mismatch with its header.
            ASSERT_OK(IxoraHlSend(board, 0, &board, 1));
        }
        IxoraDelay(2);
        std::vector<int> arrived;
        while (const std::optional<Received> frame = Read()) {
            EXPECT_EQ(frame->header.board, frame->data[0]);
            arrived.push_back(frame->header.board);
        }
        // The order between boards is left open, but a lost or doubled frame fails: 2, 0, 1, 3
        // passes and 0, 1, 2 does not.
        ASSERT_THAT(arrived, testing::UnorderedElementsAre(0, 1, 2, 3));
    }
    EXPECT_OK(IxoraHlClose());
    EXPECT_EQ(IxoraHlClose(), IXORA_BAD_CONTEXT);
}

TEST_F(HighLevel, NoFailedOpenLeavesTheInterruptRoutineBehind)
{
    // On a PC, IRQ 10 has vector 0x70 + (10 - 8) = 0x72.
    const platform::InterruptHandler before = platform::GetVector(0x72);
    EXPECT_EQ(Open(1, 105), IXORA_BAD_BOARD_TYPE);
    EXPECT_EQ(Open(1), IXORA_FPGAS_NOT_LOADED);
    EXPECT_EQ(platform::GetVector(0x72), before);

    ASSERT_OK(IxoraFpgaLoad(0));
    // Unlike the two refusals above, this one leaves the layer open: the close succeeds, and the
    // vector is compared only after it.
    EXPECT_EQ(Open(1), IXORA_BAD_CONFIG_VERSION);
    EXPECT_OK(IxoraHlClose());
    EXPECT_EQ(platform::GetVector(0x72), before);
}

// A failure beneath is never turned into success: a connection never made is not reported as made.
TEST_F(HighLevel, FailuresBeneathArePassedOn)
{
    StartBoard();
    EXPECT_EQ(IxoraHlConnect(0, 12, 0, 8, 0), IXORA_BAD_HIGHWAY);
    EXPECT_EQ(IxoraHlCodecPath(0, 2, 0, 0, IXORA_PATH_VOICE), IXORA_BAD_CODEC);
    EXPECT_EQ(IxoraHlCodecPath(0, 0, 0, 0, 3), IXORA_UNDEFINED);
    EXPECT_EQ(IxoraHlCodecPath(0, 0, 0, 0, -1), IXORA_UNDEFINED);
    EXPECT_EQ(IxoraHlDtmfSend(0, 0, "1", 1, 2, 0), IXORA_BAD_LAW);
    EXPECT_EQ(IxoraHlDtmfSend(0, 0, "x", 0, 0, 0), IXORA_BAD_TONE);

    IxoraHostRegWrite(0, 0, 0); // closes the I/O window behind the driver's back
    // Highway 9 passes the check that stopped 12 above, so the call gets as far as the closed
    // window.
    EXPECT_EQ(IxoraHlConnect(0, 9, 0, 8, 0), IXORA_UNDEFINED);
    EXPECT_EQ(IxoraHlCodecPath(0, 0, 0, 0, IXORA_PATH_DTMF), IXORA_CODEC_FAILURE);
}

// A pipe opened here puts two flags behind each frame, and its rings hold the longest frame both ways.
TEST_F(HighLevel, PipesSlotsAndTonesKeepTheirDefaults)
{
    Fit("record = line.raw");
    OpenWith({{.version = IXORA_CONFIG_VERSION, .serialNumber = 1, .clockSource = 0, .li = {}}});
    ASSERT_OK(IxoraHlLiConfigure(0, 0, IXORA_E1));
    ASSERT_OK(IxoraHlLiConfigure(0, 1, IXORA_E1));
    uint8_t txMasks[IXORA_TIME_SLOTS] = {0xFF};
    // Receiving on slot 1 while sending on slot 0 keeps the two masks distinguishable.
    uint8_t rxMasks[IXORA_TIME_SLOTS] = {0, 0xFF};
    ASSERT_OK(IxoraHlPipeOpen(0, 0, txMasks, rxMasks, 1));
    ASSERT_OK(IxoraHlConnect(0, IXORA_HIGHWAY_HDLC, 0, IXORA_HIGHWAY_LI0, kLineSlot));
    ASSERT_OK(IxoraHlConnect(0, IXORA_HIGHWAY_LI1, kLineSlot, IXORA_HIGHWAY_HDLC, 1));
    ReadFor(5);

    ASSERT_OK(IxoraHlSend(0, 0, "one", 3));
    ASSERT_OK(IxoraHlSend(0, 0, "two", 3));
    Traffic traffic = ReadFor(20);
    const std::string longest = RandomBytes(8064, 7);
    ASSERT_OK(IxoraHlSend(0, 0, longest.data(), longest.size()));
    // An E1 slot carries 8000 bytes a second, so 8064 bytes need over a second. The frames are
    // added to those already in traffic.
    ReadFor(1500, traffic);
    EXPECT_THAT(traffic.frames, ElementsAre("one", "two", longest));

    // Many short frames wait in the receive ring, a buffer each, until they are read.
    std::vector<std::string> sent;
    for (int batch = 0; batch < 4; ++batch) {
        for (int i = 0; i < 25; ++i) {
            // Numbers run from 0 to 99, so batch 2 with i = 3 sends "53", and a lost or reordered
            // frame is visible.
            sent.push_back(std::to_string(batch * 25 + i));
            ASSERT_OK(IxoraHlSend(0, 0, sent.back().data(), sent.back().size()));
        }
        IxoraDelay(40);
    }
    EXPECT_EQ(ReadFor(5).frames, sent);

    ASSERT_OK(IxoraHlSlotConstantValue(0, IXORA_HIGHWAY_LI0, 5, 0x55));
    IxoraDelay(2);
    // Without a value the slot falls back to zero. The delays let both constants reach the
    // recording, which must contain 0x55 and end in 0.
    ASSERT_OK(IxoraHlSlotConstant(0, IXORA_HIGHWAY_LI0, 5));
    IxoraDelay(2);

    // The transceiver is given its string only once the codec has settled.
    const sim::Duration start = Now();
    ASSERT_OK(IxoraHlDtmfSend(0, 0, "5", 1, 0, 0));
    EXPECT_GE(Now() - start, 300ms);

    const std::string line = RecordedSlot(kLineSlot);
    const std::vector<int> runs = FlagsBetweenFrames(line);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0], 2);
    const std::string slot5 = SlotOf(pc.Read("line.raw"), 5);
    EXPECT_EQ(slot5.back(), '\0');
    EXPECT_NE(slot5.find('\x55'), std::string::npos);
}

// Each line interface takes its own options from its own board's record: only board 1's Li0 options are
// refused here.
TEST_F(HighLevel, EachLineTakesItsOwnOptionsFromTheRecord)
{
    Fit("boards = 2");
    std::vector records(
        2, FlashConfigData{.version = IXORA_CONFIG_VERSION, .serialNumber = 1, .clockSource = 0, .li = {}});
    // Opening accepts this value; it is refused only when the line is configured.
    records[1].li[0].e1TransmitPower = 4;
    OpenWith(records);
    EXPECT_OK(IxoraHlLiConfigure(0, 0, IXORA_E1));
    EXPECT_OK(IxoraHlLiConfigure(0, 1, IXORA_E1));
    EXPECT_EQ(IxoraHlLiConfigure(1, 0, IXORA_E1), IXORA_BAD_TX_POWER);
    EXPECT_OK(IxoraHlLiConfigure(1, 1, IXORA_E1));
}
