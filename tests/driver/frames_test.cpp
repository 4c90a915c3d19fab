/*
 * Sends HDLC frames and transparent data through the simulated board and checks what comes back,
 * in the driver's records, on the recorded line and in the controller's memory. Most tests start
 * the board, lines and rings, send on pipe 0 and read pipe 1's records as simulated time passes.
 * The Frames tests run once by interrupt and once polled, the Hdlc tests in the one mode they
 * choose. Time moves on in the delays and reads, so frames sent back to back queue up in the
 * transmit ring. Tests that look at the recording do so last, because fetching it stops the
 * driver.
 */
#include "driver_test.h"

#include <map>
#include <random>

namespace {

// Its number, then bytes that depend on it, many of them of the kinds that need zeros inserted.
std::string NumberedFrame(int number, size_t length)
{
    // The number in front makes frames of one test differ even when their random part is empty,
    // which the comparisons of order rely on.
    std::string frame = std::to_string(number) + ":" + RandomBytes(length, number);
    // Starts behind the colon, so the number stays readable.
    for (size_t i = frame.find(':') + 1; i < frame.size(); ++i) {
        // 'c' (99) becomes 0xFF, 'a' (97) becomes 0x7E, the HDLC flag itself, and 'b' (98) stays.
        // Both replacements hold more than five ones in a row, after which HDLC must insert a
        // zero.
        frame[i] = frame[i] % 3 == 0 ? '\xFF' : frame[i] % 3 == 1 ? '\x7E' : frame[i];
    }
    return frame;
}

// True if some can be had from all by leaving frames out: {b, c} among {a, b, c} passes, {c, b}
// does not. An empty list passes, so callers that need frames must check for them separately.
bool InOrderAmong(const std::vector<std::string>& some, const std::vector<std::string>& all)
{
    auto next = all.begin();
    return std::ranges::all_of(some, [&](const std::string& frame) {
        next = std::find(next, all.end(), frame);
        // Steps past the match, so a frame delivered twice needs two places in all. The end is
        // tested first, because it must not be dereferenced.
        return next != all.end() && *next++ == frame;
    });
}

class Frames : public EitherWay {
protected:
    static Traffic SendAll(const std::vector<std::string>& frames)
    {
        Traffic traffic;
        for (const std::string& frame : frames) {
            IxoraRc rc;
            while ((rc = Send(frame)) == IXORA_TX_BUSY) {
                // Waiting for room also reads, otherwise the info queue would fill while the
                // sender waits.
                ReadFor(1, traffic);
            }
            EXPECT_OK(rc);
        }
        // Lets the transmit ring run empty. A full slot carries 8 bytes a millisecond, 20000 in
        // this time, and the largest ring used with SendAll holds 9000.
        ReadFor(2500, traffic);
        return traffic;
    }
};

class Hdlc : public DriverTest {
protected:
    // Every pipe gets room for a few frames.
    static void InitAllPipes()
    {
        // InitHdlc's one-descriptor rings would not do for the other pipes: one descriptor is kept
        // free, so no byte could be sent. Here each transmit ring has four descriptors and each
        // receive ring 16.
        const std::vector<PipeBufferSpec> tx(IXORA_PIPES, {512, 128});
        const std::vector<PipeBufferSpec> rx(IXORA_PIPES, {512, 32});
        uint32_t used = 0;
        ASSERT_OK(IxoraHdlcInit(0, IXORA_BOARD_MEMORY, tx.data(), rx.data(), 1024, &used));
    }

    // The sound frames that arrive, by pipe.
    static std::map<int, std::vector<std::string>> FramesByPipe(int milliseconds)
    {
        std::map<int, std::vector<std::string>> frames;
        for (int i = 0; i < milliseconds; ++i) {
            IxoraDelay(1);
            while (const std::optional<Received> record = Read()) {
                if (record->header.fmType == IXORA_FM_FRAME && record->header.fmStatus == 0) {
                    frames[record->header.fmSrc].push_back(record->data);
                }
            }
        }
        return frames;
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(, Frames, kBothWays, WayName);

TEST_P(Frames, OfEveryLengthArriveOverManyLapsAndAreStandardOnTheLine)
{
    Fit("record = line.raw");
    StartBoard(GetParam());
    // The transmit ring has 90 descriptors and a frame takes at least one, so the 303 frames go
    // round it several times.
    StartPipes(IXORA_PIPE_HDLC, {9000, 100}, {9000, 32}, IXORA_MAX_FRAME_LEN);
    // The flag, all ones and all zeros as frames of one byte, then the longest frame, which needs
    // the most inserted zeros. The zero is built with a count because a literal "\0" would make an
    // empty string.
    std::vector<std::string> frames = {"\x7E", "\xFF", std::string(1, 0),
                                       std::string(IXORA_MAX_FRAME_LEN, '\xFF')};
    for (int length = 1; length < 300; ++length) {
        frames.push_back(NumberedFrame(length, length));
    }
    const Traffic traffic = SendAll(frames);
    EXPECT_TRUE(traffic.frames == frames);
    EXPECT_THAT(traffic.codes, IsEmpty());

    // The published check value of this CRC, so the test's own arithmetic is held to the standard
    // and not to the driver.
    ASSERT_EQ(CrcX25("123456789"), 0x906E);
    // Decodes the line without the driver's receiver: a mistake that sender and receiver share
    // would pass the check above but not this one.
    EXPECT_TRUE(DecodeHdlc(RecordedSlot(kLineSlot)) == frames);
}

TEST_P(Frames, ArriveThroughTheSmallestWindowsAtAnOddStartAndInPartOfASlot)
{
    // The start is no multiple of four. It is set ahead of InitHdlc, which lays the rings out from
    // it.
    Hardware().kept.flash.Write32(sim::FlashCells::kHdlcStartAddress, 0x803FD);
    StartBoard(GetParam());
    // Replaces the 0x2000 window of StartBoard with one of 1 KB, smaller than either of the rings
    // that follow.
    ASSERT_OK(IxoraMemWindowSet(0, 0xD0000, 0x400));
    ASSERT_OK(IxoraIoWindowSet(0, 0x290, 4));
    StartLines();
    // 1001 / 77 is exactly 13 transmit descriptors; 3001 / 13 is 230 receive descriptors with 11
    // bytes over. Frame 1159 has 4 digits, a colon and 39 bytes, 44 in all, and so spreads over
    // four receive buffers.
    ASSERT_OK(InitHdlc({1001, 77}, {3001, 13}));
    // Five of the slot's eight bits are used. Both ends get the same mask, or the receiver would
    // take in bits that were never sent.
    JoinPipes(IXORA_PIPE_HDLC, 0b10110110);
    std::vector<std::string> frames;
    frames.reserve(1200);
    for (int i = 0; i < 1200; ++i) {
        frames.push_back(NumberedFrame(i, i % 40));
    }
    EXPECT_TRUE(SendAll(frames).frames == frames);
}

TEST_P(Frames, ThatAreDamagedSaySo)
{
    Fit("bit_error_every = 3000");
    StartBoard(GetParam());
    StartPipes(IXORA_PIPE_HDLC);
    std::vector<std::string> frames;
    frames.reserve(400);
    for (int i = 0; i < 400; ++i) {
        frames.push_back(NumberedFrame(i, 60));
    }
    const Traffic traffic = SendAll(frames);
    // Damaged frames leave gaps, so order is checked instead of equality. A changed frame reported
    // as sound would match nothing and fail.
    EXPECT_TRUE(InOrderAmong(traffic.frames, frames));
    // A frame is roughly 600 bits on the line, so one wrong bit in 3000 hits about one frame in
    // five, some 80 of 400. Both bounds leave a margin.
    EXPECT_GT(traffic.frames.size(), 280U);
    EXPECT_GT(traffic.damaged, 30);
}

// Whichever overflows, and however the reader limps: the loss is reported, nothing false is delivered, and
// the pipe comes back by itself.
TEST_P(Frames, SurviveEveryOverflow)
{
    constexpr uint32_t kBuffer = 16;
    // The fixed seed gives the same lengths and pauses on each run, so a failure can be repeated.
    std::mt19937 random(1);
    // Receive descriptors against info records: the first pair has by far the shorter ring, the
    // second the shorter queue, and the last has plenty of both.
    for (const auto& [descriptors, records] :
         {std::pair{4U, 200}, {5U, 1}, {7U, 2}, {40U, 3}, {16U, 16}, {3000U, 4000}}) {
        SCOPED_TRACE(testing::Message() << descriptors << " descriptors, " << records << " records");
        // 4000 records make 64000 bytes, which still fits the 16-bit argument.
        StartBoard(GetParam(), 16 * records);
        // The transmit ring has 800 descriptors of 50 bytes. The longest frame is 4 digits, a
        // colon and 43 bytes, 48 in all, so each takes one descriptor and even the round of 700 is
        // accepted without waiting.
        StartPipes(IXORA_PIPE_HDLC, {40000, 50}, {descriptors * kBuffer, kBuffer});
        std::vector<std::string> sent;
        for (int round = 0; round < 12; ++round) {
            // Marks where this round's frames start, so that a leftover from an earlier round
            // counts as false.
            const size_t before = sent.size();
            const int count = round == 5 ? 700 : 60;
            for (int i = 0; i < count; ++i) {
                ASSERT_OK(
                    Send(sent.emplace_back(NumberedFrame(static_cast<int>(sent.size()), random() % 44))));
            }
            Traffic traffic;
            // In round 5 the 4 seconds outlast the sending of all 700 frames, so the reader starts
            // after the whole burst. In the others it starts while frames still arrive.
            IxoraDelay(round == 5 ? 4000 : 40);
            for (int i = 0; i < 60; ++i) {
                // One record at a time after a random pause, 0 to 3 ms in even rounds and 0 to 24
                // ms in odd ones.
                IxoraDelay(random() % (round % 2 == 0 ? 4 : 25));
                if (const std::optional<Received> record = Read()) {
                    traffic.Add(*record);
                }
            }
            // Checked before the thorough read below, which would hide a reader that got nothing
            // while it was slow.
            EXPECT_THAT(traffic.frames, Not(IsEmpty())) << "a slow reader must get frames, too";
            ReadFor(400, traffic);

            ASSERT_TRUE(InOrderAmong(traffic.frames, {sent.begin() + std::ptrdiff_t(before), sent.end()}));
            EXPECT_EQ(traffic.damaged, 0);
            // Fewer frames than were sent must come with one of the two loss codes. A loss code
            // without a missing frame is allowed.
            if (std::ssize(traffic.frames) < count) {
                EXPECT_THAT(traffic.codes, Contains(testing::AnyOf(86, 128)));
            }
            // Fills all receive descriptors but one: 48 bytes for 4 descriptors, 240 for 16. The
            // cap of 40 keeps it at 624, below the frame limit of 1024. A descriptor lost in an
            // overflow would show here.
            const std::string longest((std::min(descriptors, 40U) - 1) * kBuffer, 'L');
            ASSERT_OK(Send(longest));
            ASSERT_THAT(ReadFor(100).frames, ElementsAre(longest));
        }
    }
}

// Its one descriptor is also the one that carries the mark, so the ring stays deaf until the mark is taken
// off after an overflow; from then on it hears every frame.
TEST_P(Frames, ReachARingOfOneDescriptorOnceTheInfoQueueHasOverflowed)
{
    // Room for two info records.
    StartBoard(GetParam(), 2 * 16);
    StartPipes(IXORA_PIPE_HDLC, {4096, 128}, {64, 64});
    // Nothing is read between the sends, so the queue of two records can overflow. The check for
    // code 128 below makes sure that it did.
    for (int i = 0; i < 3; ++i) {
        ASSERT_OK(Send("lost"));
        IxoraDelay(20);
    }
    // This read empties the queue, and the frames sent after it must arrive.
    const Traffic deaf = ReadFor(50);
    ASSERT_THAT(deaf.frames, IsEmpty());
    ASSERT_THAT(deaf.codes, Contains(128));
    // The second frame shows that the ring stays usable after it has delivered one.
    for (const std::string frame : {"first", "second"}) {
        ASSERT_OK(Send(frame));
        EXPECT_THAT(ReadFor(50).frames, ElementsAre(frame));
    }
}

TEST_P(Frames, ReachAReaderThatNeverCatchesUp)
{
    StartBoard(GetParam(), 2 * 16);
    StartPipes(IXORA_PIPE_HDLC);
    // Five bytes that end their frame, with a fill count of one. The controller repeats the
    // pattern without further sends.
    const FrameFragment fragment{"again", 5, 1, 1};
    ASSERT_OK(IxoraPipeConfigurePattern(0, 0, &fragment, 1));
    Traffic traffic;
    for (int i = 0; i < 400; ++i) {
        IxoraDelay(10);
        // "again" with its CRC and a flag takes about 1 ms on the line, so some ten frames pass
        // for each record read here. The queue therefore has a record to give each time, which the
        // unchecked dereference needs.
        traffic.Add(*Read());
    }
    EXPECT_THAT(traffic.codes, Contains(128));
    // Loss reports take up some of the 400 reads, so a share of frames is asked for and not a
    // number.
    EXPECT_THAT(traffic.frames, testing::AllOf(testing::SizeIs(testing::Gt(100)), testing::Each("again")));
}

TEST_P(Frames, LeftUnreadAreDiscardedWithTheirRing)
{
    StartBoard(GetParam());
    // Three ways to rebuild the receive ring, from switching one receiver off and on to laying out
    // all rings again.
    const std::function<void()> rebuilds[] = {
        [] {
            EXPECT_OK(IxoraPipeRxOff(0, 1));
            EXPECT_OK(IxoraPipeRxOn(0, 1));
        },
        [] { EXPECT_OK(Configure(1, IXORA_PIPE_HDLC)); },
        [] {
            EXPECT_OK(InitHdlc());
            JoinPipes(IXORA_PIPE_HDLC);
        },
    };
    StartPipes(IXORA_PIPE_HDLC);
    for (const auto& rebuild : rebuilds) {
        // 100 bytes take four of the 32-byte receive buffers, so several descriptors hold old data
        // when the ring is rebuilt.
        ASSERT_OK(Send(std::string(100, 'o')));
        IxoraDelay(20);
        IxoraDtmfSendState(0, 0); // services a polled board
        rebuild();
        IxoraDelay(2);
        ASSERT_OK(Send("new"));
        // ElementsAre also rules out the old frame, whole or in part, ahead of the new one.
        EXPECT_THAT(ReadFor(10).frames, ElementsAre("new"));
    }
}

TEST_F(Hdlc, ConfiguringAgainInMidFrameDeliversNoFragment)
{
    StartBoard();
    // Four descriptors of 4 bytes, one kept free: the 12 bytes of the frame just fit.
    StartPipes(IXORA_PIPE_HDLC, {16, 4});
    // The frame needs close to 2 ms on the line, so steps of 50 microseconds cut it at many
    // different points.
    for (int delay = 0; delay < 1500; delay += 50) {
        ASSERT_OK(Send("twelve bytes"));
        // IxoraDelay counts in whole milliseconds, so the machine's own clock is used here.
        platform::TheMachine().WaitUntil(Now() + delay * 1us);
        ASSERT_OK(Configure(0, IXORA_PIPE_HDLC));
        // Each also passes when nothing arrived: the frame may be lost, but what is delivered must
        // be whole.
        EXPECT_THAT(ReadFor(5).frames, testing::Each("twelve bytes"));
    }
}

// The ring's own fill count goes with frames that are sent, a fragment's with the frame that it ends. A
// fragment longer than a buffer is still one frame.
TEST_F(Hdlc, AFillCountPutsThatManyFlagsBehindAFrame)
{
    Fit("record = line.raw");
    StartBoard();
    StartLines();
    ASSERT_OK(InitHdlc());
    // Set up by hand because Configure fixes the fill count at 1.
    for (const int16_t pipe : {0, 1}) {
        PipeConfig config{};
        config.txSlotMask[pipe] = config.rxSlotMask[pipe] = 0xFF;
        config.type = IXORA_PIPE_HDLC;
        config.fillCount = 3;
        ASSERT_OK(IxoraPipeConfigure(0, pipe, &config));
    }
    ASSERT_OK(IxoraSwitchConnect(0, IXORA_HIGHWAY_HDLC, 0, IXORA_HIGHWAY_LI0, kLineSlot));
    ASSERT_OK(IxoraSwitchConnect(0, IXORA_HIGHWAY_LI1, kLineSlot, IXORA_HIGHWAY_HDLC, 1));
    IxoraDelay(2);
    ASSERT_OK(Send("sent"));
    ASSERT_OK(Send("sent"));
    // Lets both frames leave before the pattern takes over the transmitter.
    IxoraDelay(10);

    // 300 bytes need three of the 128-byte transmit buffers, 128 + 128 + 44.
    const std::string longFrame(300, 'L');
    // A fragment that does not end its frame runs on into the next one.
    const FrameFragment pattern[] = {
        {"one", 3, 1, 1}, {"t", 1, 0, 1}, {"wo", 2, 1, 5}, {longFrame.data(), 300, 1, 2}};
    ASSERT_OK(IxoraPipeConfigurePattern(0, 0, pattern, 4));
    const Traffic traffic = ReadFor(200);
    ASSERT_THAT(traffic.frames, testing::SizeIs(testing::Gt(9)));
    EXPECT_THAT(std::vector(traffic.frames.begin(), traffic.frames.begin() + 5),
                ElementsAre("sent", "sent", "one", "two", longFrame));

    const std::vector<int> runs = FlagsBetweenFrames(RecordedSlot(kLineSlot));
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0], 3);
    // "t" does not end its frame, so its count of 1 never shows: the three frames of a round are
    // followed by 1, 5 and 2 flags. Two rounds in a row are searched for, because the runs around
    // the start of the pattern are not part of a round.
    const std::vector<int> cycles = {1, 5, 2, 1, 5, 2};
    EXPECT_NE(std::search(runs.begin(), runs.end(), cycles.begin(), cycles.end()), runs.end())
        << testing::PrintToString(runs);
}

// A fill-in loop takes its frame end and its fill count from the caller: without a frame end the loop's
// frames run on into each other and never close.
TEST_F(Hdlc, FillInLoopsEndTheirFramesAsTheyAreTold)
{
    Fit("record = line.raw");
    StartBoard();
    StartPipes(IXORA_PIPE_HDLC);
    const int16_t loops[2] = {Store("loop A"), Store("loop B")};
    ASSERT_OK(IxoraPipeStartFillIn(0, 0, loops[0], loops[1], 0, 4));
    EXPECT_THAT(ReadFor(20).frames, IsEmpty());

    // Frame end is now 1. Loop A repeats, and no frame of loop B may arrive.
    ASSERT_OK(IxoraPipeStartFillIn(0, 0, loops[0], loops[1], 1, 4));
    EXPECT_THAT(ReadFor(20).frames, testing::AllOf(testing::SizeIs(testing::Gt(5)), testing::Each("loop A")));
    const std::vector<int> runs = FlagsBetweenFrames(RecordedSlot(kLineSlot));
    // The last run is cut short where the recording ends.
    ASSERT_THAT(runs, testing::SizeIs(testing::Gt(6)));
    // Takes the five runs before the last one. They are counted from the end because the recording
    // also holds the first loop, which had no frame ends.
    EXPECT_THAT(std::vector(runs.end() - 6, runs.end() - 1), testing::Each(4));
}

TEST_F(Hdlc, AFrameMayBeSentInPiecesButMustNotRunDry)
{
    StartBoard();
    StartPipes(IXORA_PIPE_HDLC);
    ASSERT_OK(Send("first, ", 0));
    // An empty send is accepted but adds nothing. It asks for a frame end by default, yet the
    // frame stays open for the next piece.
    ASSERT_OK(Send(""));
    ASSERT_OK(Send("second"));
    EXPECT_THAT(ReadFor(10).frames, ElementsAre("first, second"));

    // No further piece follows, so the transmitter runs out in mid-frame: the sender's side
    // reports code 68, and the receiver gets one damaged frame.
    ASSERT_OK(Send("abandoned", 0));
    const Traffic traffic = ReadFor(10);
    EXPECT_THAT(traffic.codes, Contains(68));
    EXPECT_EQ(traffic.damaged, 1);
}

TEST_F(Hdlc, LongFramesAreCutToTheBufferAndClippedToTheLimit)
{
    StartBoard();
    StartPipes(IXORA_PIPE_HDLC, {4096, 128}, {4096, 32}, 300);
    ASSERT_OK(Send(std::string(300, 'a')));
    IxoraDelay(50);
    // The frame has exactly the permitted 300 bytes, so the limit leaves it alone and it is the
    // reader's 270 bytes that cut it. The header still gives the full length.
    const Received cut = *Read(270);
    EXPECT_EQ(std::tuple(cut.header.length, cut.header.fmStatus, cut.data),
              std::tuple(300, 0x04, std::string(270, 'a')));

    // Too long for the limit, though not for the buffer: the controller's own error bits say what is wrong,
    // and the controller's report follows each such frame.
    ASSERT_OK(Send(std::string(301, 'b')));
    IxoraDelay(50);
    std::vector<std::pair<int, std::string>> records;
    int frames = 0;
    while (const std::optional<Received> record = Read()) {
        if (record->header.fmType == IXORA_FM_FRAME) {
            EXPECT_EQ(std::tuple(record->header.length, record->data),
                      std::tuple(300, std::string(300, 'b')));
            EXPECT_NE(record->header.fmStatus, 0);
            EXPECT_EQ(record->header.fmStatus & IXORA_STATUS_CUT, 0);
            ++frames;
        } else {
            records.emplace_back(record->header.fmSrc, record->data);
        }
    }
    EXPECT_THAT(records, Contains(std::pair(0 + IXORA_SRC_CTL, "\x4C")));
    // Without this the checks in the loop would pass if no frame had come at all.
    EXPECT_GT(frames, 0);
}

TEST_F(Hdlc, SendingNeedsARunningRingWithRoom)
{
    StartBoard();
    // No rings exist yet, so both sending and configuring are refused.
    EXPECT_EQ(Send("x"), IXORA_PIPE_NOT_CONFIGURED);
    EXPECT_EQ(Configure(0, IXORA_PIPE_HDLC), IXORA_BAD_CONTEXT);
    StartPipes(IXORA_PIPE_HDLC, {512, 128});
    // Pipe 2 has a ring from InitHdlc but was never configured; each call refuses that with a code
    // of its own. Pipe 32 below is the first number out of range.
    EXPECT_EQ(IxoraPipeSend(0, 2, "x", 1, 1), IXORA_PIPE_NOT_CONFIGURED);
    EXPECT_EQ(IxoraPipeRxOn(0, 2), IXORA_BAD_RX_STATE);
    EXPECT_EQ(IxoraPipeTxPrepare(0, 2), IXORA_BAD_TRANSITION);
    EXPECT_EQ(IxoraPipeSend(0, 32, "x", 1, 1), IXORA_BAD_PIPE);
    // The ring has four descriptors of 128 bytes. 512 bytes would need all four and can never go;
    // 384 take the three that may be used, so the next frame has to wait.
    EXPECT_EQ(Send(std::string(512, 'x')), IXORA_FRAME_TOO_LONG);
    EXPECT_OK(Send(std::string(384, 'x')));
    EXPECT_EQ(Send(std::string(129, 'x')), IXORA_TX_BUSY);

    // From here sending is refused, in the prepared state and while a pattern runs, until the pipe
    // is configured again.
    ASSERT_OK(IxoraPipeTxPrepare(0, 0));
    EXPECT_EQ(Send("x"), IXORA_BAD_TX_STATE);
    const FrameFragment fragment{"p", 1, 1, 100};
    ASSERT_OK(IxoraPipeConfigurePattern(0, 0, &fragment, 1));
    EXPECT_EQ(Send("x"), IXORA_BAD_TX_STATE);
    ASSERT_OK(Configure(0, IXORA_PIPE_HDLC));
    ASSERT_OK(Send("again"));
    // Contains, because frames of the pattern may have gone out before the pipe was configured
    // again.
    EXPECT_THAT(ReadFor(10).frames, Contains("again"));
}

// A ring always keeps one descriptor between its tail and the controller, so data that needs all of them
// could never be taken: it is refused as too long, not as busy, or a sender that waits for room would wait
// for ever. Each ring is worked by hand: its descriptors less one, times its buffer size.
TEST_F(Hdlc, TheLongestFrameLeavesOneDescriptorOfItsRingFree)
{
    // 0x2000 / 128 is 64 descriptors, and 63 * 128 is 8064. 3000 / 1000 is 3, which leaves 2000.
    const struct {
        PipeBufferSpec tx;
        size_t longest;
    } rings[] = {{{512, 128}, 384}, {{500, 100}, 400}, {{0x2000, 128}, 8064}, {{3000, 1000}, 2000}};
    StartBoard();
    for (const auto& [tx, longest] : rings) {
        StartPipes(IXORA_PIPE_HDLC, tx, {0x3000, 32}, IXORA_MAX_FRAME_LEN);
        const std::string frame = RandomBytes(longest, tx.total);
        // Tried while the ring is empty, so the refusal comes from the ring's size and not from a
        // lack of room.
        EXPECT_EQ(Send(std::string(longest + 1, 'x')), IXORA_FRAME_TOO_LONG) << tx.total;
        ASSERT_OK(Send(frame)) << tx.total;

        // Room that is only taken for the moment is another matter.
        EXPECT_EQ(Send("short"), IXORA_TX_BUSY) << tx.total;
        Traffic traffic;
        // Waits for the frame to arrive, which shows that its descriptors have been sent. 8064
        // bytes take a little over a second.
        for (int ms = 0; ms < 2000 && traffic.frames.empty(); ++ms) {
            ReadFor(1, traffic);
        }
        ASSERT_OK(Send("short")) << tx.total;
        ReadFor(20, traffic);
        EXPECT_TRUE(traffic.frames == std::vector<std::string>({frame, "short"})) << tx.total;
        EXPECT_THAT(traffic.codes, IsEmpty()) << tx.total;
    }
}

TEST_F(Hdlc, APolledDriverConfiguresSixTimes)
{
    StartBoard(IXORA_POLLED);
    ASSERT_OK(InitHdlc());
    // Pipe 0 comes twice, so the limit counts calls and not different pipes. By interrupt another
    // test configures all 32.
    for (const int16_t pipe : {0, 1, 2, 3, 4, 0}) {
        EXPECT_OK(Configure(pipe, IXORA_PIPE_HDLC));
    }
    EXPECT_EQ(Configure(0, IXORA_PIPE_HDLC), IXORA_TOO_MANY_PIPES);
}

// Each pipe sends in its own slot, and the lines bring the slot back to it.
TEST_F(Hdlc, EveryPipeIsConfiguredAndCommandedAlone)
{
    StartBoard();
    StartLines();
    InitAllPipes();
    // Goes downwards, so that a pipe's setup cannot lean on lower pipes having been configured
    // first.
    for (int16_t pipe = IXORA_PIPES - 1; pipe >= 0; --pipe) {
        ASSERT_OK(Configure(pipe, IXORA_PIPE_HDLC));
        ASSERT_OK(IxoraSwitchConnect(0, IXORA_HIGHWAY_HDLC, pipe, IXORA_HIGHWAY_LI0, pipe));
        ASSERT_OK(IxoraSwitchConnect(0, IXORA_HIGHWAY_LI1, pipe, IXORA_HIGHWAY_HDLC, pipe));
    }
    IxoraDelay(2);
    const auto sendOnEach = [](const std::string& text) {
        std::map<int, std::vector<std::string>> sent;
        for (int16_t pipe = 0; pipe < IXORA_PIPES; ++pipe) {
            const std::string frame = text + std::to_string(pipe);
            // Records what the driver accepted. That is all 32 pipes in the first round; later
            // pipe 30 runs its fill-in loop and refuses, so it is missing from the expected map.
            if (IxoraPipeSend(0, pipe, frame.data(), frame.size(), 1) == IXORA_OK) {
                sent[pipe].push_back(frame);
            }
        }
        return sent;
    };
    std::map<int, std::vector<std::string>> expected = sendOnEach("first ");
    EXPECT_EQ(expected.size(), 32U);
    EXPECT_EQ(FramesByPipe(20), expected);

    // The transmitter rests on the descriptor that becomes loop B: it must be restarted to reach loop A.
    ASSERT_OK(IxoraPipeRxOff(0, 17));
    const int16_t loops[2] = {Store("loop A"), Store("loop B")};
    ASSERT_OK(IxoraPipeStartFillIn(0, 30, loops[0], loops[1], 1, 1));
    expected = sendOnEach("second ");
    // Pipe 17 still sends, but its receiver is off, so its frame is accepted and must not arrive.
    expected.erase(17);
    std::map<int, std::vector<std::string>> arrived = FramesByPipe(20);
    EXPECT_THAT(arrived[30], testing::AllOf(testing::SizeIs(testing::Gt(5)), testing::Each("loop A")));
    arrived.erase(30);
    EXPECT_EQ(arrived, expected);

    ASSERT_OK(IxoraPipeRxOn(0, 17));
    expected = sendOnEach("third ");
    arrived = FramesByPipe(20);
    arrived.erase(30);
    // Pipe 17 is back with its third frame alone: the one sent while it was off must not turn up
    // late.
    EXPECT_EQ(arrived, expected);
}

// Slot 3 carries pipe 0 out and pipe 1 in, slot 7 the other way round. Pipe 2 only sends, pipe 3 only
// receives.
TEST_F(Hdlc, APipeSendsAndReceivesInTheSlotsOfEachHalf)
{
    StartBoard();
    StartLines();
    InitAllPipes();
    const struct {
        int16_t pipe;
        uint16_t type;
        int txSlot;
        int rxSlot;
    } pipes[] = {{0, IXORA_PIPE_HDLC, 3, 7},
                 {1, IXORA_PIPE_HDLC, 7, 3},
                 {2, IXORA_PIPE_TRANSPARENT, 5, -1},
                 {3, IXORA_PIPE_TRANSPARENT, -1, 9}};
    // A slot of -1 leaves that direction's mask at zero, so the pipe has no slot there.
    for (const auto& p : pipes) {
        PipeConfig config{};
        if (p.txSlot >= 0) {
            config.txSlotMask[p.txSlot] = 0xFF;
        }
        if (p.rxSlot >= 0) {
            config.rxSlotMask[p.rxSlot] = 0xFF;
        }
        config.type = p.type;
        config.fillCount = 1;
        ASSERT_OK(IxoraPipeConfigure(0, p.pipe, &config));
    }
    // HDLC slot 3 returns in slot 7 and slot 7 in slot 3, so pipes 0 and 1 each hear themselves.
    // Slot 5 returns in slot 9, which takes pipe 2's data to pipe 3.
    for (const auto& [from, lineSlot, to] : {std::tuple{3, 16, 7}, {7, 17, 3}, {5, 18, 9}}) {
        ASSERT_OK(IxoraSwitchConnect(0, IXORA_HIGHWAY_HDLC, from, IXORA_HIGHWAY_LI0, lineSlot));
        ASSERT_OK(IxoraSwitchConnect(0, IXORA_HIGHWAY_LI1, lineSlot, IXORA_HIGHWAY_HDLC, to));
    }
    IxoraDelay(2);
    for (const int16_t pipe : {0, 1, 2}) {
        const std::string frame = "from pipe " + std::to_string(pipe);
        ASSERT_OK(IxoraPipeSend(0, pipe, frame.data(), frame.size(), 1));
    }
    std::string stream;
    std::array<char, 64> buffer;
    InfoHeader header;
    for (int i = 0; i < 20; ++i) {
        IxoraDelay(1);
        // Hands over pipe 3's data alone. The HDLC frames stay queued meanwhile, and FramesByPipe
        // collects them below.
        while (IxoraFrameRead(buffer.data(), buffer.size(), &header) == IXORA_OK) {
            EXPECT_EQ(header.fmSrc, 3);
            stream.append(buffer.data(), header.length);
        }
    }
    // A transparent pipe has no frame borders, so the idle 0xFF bytes around the text arrive as
    // data. The text itself contains none.
    std::erase(stream, '\xFF');
    EXPECT_EQ(stream, "from pipe 2");
    EXPECT_EQ(FramesByPipe(1),
              (std::map<int, std::vector<std::string>>{{0, {"from pipe 0"}}, {1, {"from pipe 1"}}}));
}

// A command names both directions. While the transmitter's command has its stop bit (byte bit 4), that
// command stands beside a receive command; otherwise the other direction's bits are taken back. Worked by
// hand from the configuration's 0xE9.
TEST_F(Hdlc, AChannelCommandKeepsTheOtherDirectionOnlyWhileTheTransmitterIsStopped)
{
    StartBoard();
    StartPipes(IXORA_PIPE_HDLC);
    const FrameFragment fragment{"p", 1, 1, 1};
    // The steps build on each other, so their order matters. Prepare leaves 0x18, which has bit 4,
    // and receiver on adds 0x41 to make 0x59. After the pattern's 0x2A, where bit 4 is clear, the
    // same call leaves 0x41 alone.
    const struct {
        const char* call;
        std::function<IxoraRc()> issue;
        uint8_t command;
    } steps[] = {
        {"receiver off", [] { return IxoraPipeRxOff(0, 1); }, 0x02},
        {"prepare", [] { return IxoraPipeTxPrepare(0, 1); }, 0x18},
        {"receiver on", [] { return IxoraPipeRxOn(0, 1); }, 0x59},
        {"receiver off", [] { return IxoraPipeRxOff(0, 1); }, 0x1A},
        {"pattern", [&] { return IxoraPipeConfigurePattern(0, 1, &fragment, 1); }, 0x2A},
        {"receiver on", [] { return IxoraPipeRxOn(0, 1); }, 0x41},
        {"prepare", [] { return IxoraPipeTxPrepare(0, 1); }, 0x18},
    };
    // The channel entries are 16 bytes each and start at offset 140. The command is the third byte
    // of the little-endian channel word: in 0x20E90007 that is 0xE9.
    const auto commandByte = [] { return Hardware().state.ram.Read<uint8_t>(0x80000 + 140 + 16 * 1 + 2); };
    EXPECT_EQ(commandByte(), 0xE9);
    for (const auto& step : steps) {
        ASSERT_OK(step.issue()) << step.call;
        EXPECT_EQ(commandByte(), step.command) << step.call;
    }
}

TEST_F(Hdlc, TheLayoutIsAsTheControllerExpects)
{
    StartBoard();
    const std::vector<PipeBufferSpec> tx(IXORA_PIPES, {0x2000, 128});
    const std::vector<PipeBufferSpec> rx(IXORA_PIPES, {0x3000, 32});
    uint32_t used = 0;
    // The limit is an end address: 0x80000 + 0xDA400 is 0x15A400, so one byte less is refused. The
    // needed size is reported even then.
    EXPECT_EQ(IxoraHdlcInit(0, 0x15A3FF, tx.data(), rx.data(), 1024, &used), IXORA_NO_MEMORY);
    EXPECT_EQ(used, 0xDA400U);
    ASSERT_OK(IxoraHdlcInit(0, 0x15A400, tx.data(), rx.data(), 1024, &used));
    ASSERT_OK(Configure(1, IXORA_PIPE_HDLC));

    const sim::Ram& ram = Hardware().state.ram;
    EXPECT_EQ(ram.Read<uint32_t>(0x80000), 0xA4008100) << "the action";
    // Slot words are 4 bytes each from offset 12 on; 32 of them end at 140, where the channel
    // entries begin.
    EXPECT_EQ(ram.Read<uint32_t>(0x80000 + 12 + 4), 0x01FF01FFU) << "time-slot 1";
    EXPECT_EQ(ram.Read<uint32_t>(0x80000 + 140 + 16), 0x20E90007U) << "the channel word";
    EXPECT_EQ(ram.Read<uint32_t>(0x80000 + 140 + 16 + 8), 0x8AF00U) << "the first transmit descriptor";

    // The options that the controller does not act on, worked by hand.
    const struct {
        uint16_t type, pipeMode, bits8To15, bits4To5, bit7, bit6, bit8, bit3;
        uint32_t word;
    } channels[] = {
        {0, 2, 0, 4, 0, 1, 0, 0, 0x20E90000},
        {3, 0, 0xFF, 7, 1, 1, 0, 1, 0x20E9FEFE},
        {5, 3, 1, 0, 0, 0, 1, 0, 0x20E90143},
    };
    for (int16_t pipe = 2; const auto& channel : channels) {
        PipeConfig config{};
        config.type = channel.type;
        config.pipeMode = channel.pipeMode;
        config.specBits8To15 = channel.bits8To15;
        config.specBits4To5 = channel.bits4To5;
        config.specBit7 = channel.bit7;
        config.specBit6 = channel.bit6;
        config.specBit8 = channel.bit8;
        config.specBit3 = channel.bit3;
        config.fillCount = 1;
        ASSERT_OK(IxoraPipeConfigure(0, pipe, &config));
        EXPECT_EQ(ram.Read<uint32_t>(0x80000 + 140 + 16 * pipe), channel.word) << "pipe " << pipe;
        ++pipe;
    }
}

TEST_F(Hdlc, ALayoutThatCannotBeBuiltIsRefusedAndLeavesNoPipe)
{
    StartBoard();
    // A buffer size of zero, a buffer of 8192 bytes, a total smaller than one buffer (31 / 32
    // gives no descriptor), a ring larger than the board's memory, and a start at the very top of
    // the address range.
    const struct {
        PipeBufferSpec spec;
        uint32_t start;
        int rc;
    } cases[] = {{{64, 0}, 0x80000, 90},
                 {{0x4000, 8192}, 0x80000, 90},
                 {{31, 32}, 0x80000, 90},
                 {{0x80000000, 16}, 0x80000, 22},
                 {{64, 32}, 0xFFFFFFFF, 22}};
    for (const auto& c : cases) {
        // Puts the good start back first, so each case begins with working pipes. The checks after
        // the refusal then show that those pipes are gone.
        Hardware().kept.flash.Write32(sim::FlashCells::kHdlcStartAddress, 0x80000);
        StartPipes(IXORA_PIPE_HDLC);
        Hardware().kept.flash.Write32(sim::FlashCells::kHdlcStartAddress, c.start);
        EXPECT_EQ(InitHdlc({64, 32}, c.spec), c.rc);
        EXPECT_EQ(Send("x"), IXORA_PIPE_NOT_CONFIGURED);
        EXPECT_EQ(Configure(0, IXORA_PIPE_HDLC), IXORA_BAD_CONTEXT);
    }
    EXPECT_EQ(InitHdlc({64, 32}, {64, 32}, 8192), IXORA_DATA_TOO_LARGE);
    EXPECT_EQ(InitHdlc({64, 32}, {64, 32}, -1), IXORA_DATA_TOO_LARGE);
}

TEST_F(Hdlc, ARefusedRequestIsAFailureAndChangesNothing)
{
    StartBoard();
    StartPipes(IXORA_PIPE_HDLC);
    Hardware().defect = sim::Defect::HdlcRefuses;
    EXPECT_EQ(IxoraPipeTxPrepare(0, 0), IXORA_HDLC_BUSY);
    EXPECT_EQ(IxoraPipeRxOff(0, 1), IXORA_HDLC_BUSY);
    EXPECT_EQ(Configure(2, IXORA_PIPE_HDLC), IXORA_HDLC_BUSY);
    // One record for each of the three refused requests. Reading them here also keeps them out of
    // the later checks.
    EXPECT_THAT(ReadFor(1).codes, ElementsAre(66, 66, 66));

    Hardware().defect = sim::Defect::None;
    EXPECT_EQ(IxoraPipeSend(0, 2, "x", 1, 1), IXORA_PIPE_NOT_CONFIGURED);
    // Switches off the sender's own receiver, which carries nothing in this setup. The frame below
    // then shows that pipe 0 still sends and pipe 1 still receives, although both were told to
    // stop while the controller refused.
    ASSERT_OK(IxoraPipeRxOff(0, 0));
    ASSERT_OK(Send("still running"));
    EXPECT_THAT(ReadFor(10).frames, ElementsAre("still running"));

    Hardware().defect = sim::Defect::HdlcRefuses;
    EXPECT_EQ(InitHdlc(), IXORA_HDLC_INIT_FAILED);
    // A failed init leaves five such records, where each single request above left one.
    EXPECT_THAT(ReadFor(1).codes, ElementsAre(66, 66, 66, 66, 66));
}

TEST_F(Hdlc, TheWaitForASilentControllerEndsAlsoAtMidnight)
{
    // Three seconds before midnight, when the PC's time of day starts again at zero.
    Fit("start_time_s = 86397");
    StartBoard();
    ASSERT_OK(InitHdlc());
    Hardware().defect = sim::Defect::HdlcSilent;
    // Begins the wait 0.3 s before midnight. It must end between 0.5 and 1.1 s later, so the clock
    // jumps back in the middle of it.
    platform::TheMachine().WaitUntil(2700ms);
    EXPECT_EQ(Configure(0, IXORA_PIPE_HDLC), IXORA_HDLC_BUSY);
    EXPECT_THAT(Now(), testing::AllOf(testing::Gt(3200ms), testing::Lt(3800ms)));

    Hardware().defect = sim::Defect::None;
    EXPECT_EQ(Configure(1, IXORA_PIPE_HDLC), IXORA_HDLC_BUSY) << "the request is still pending";
    EXPECT_OK(InitHdlc());
}

TEST_F(Hdlc, RareControllerEventsBecomeTheirRecords)
{
    StartBoard(IXORA_POLLED);
    ASSERT_OK(InitHdlc());
    ASSERT_OK(Configure(1, IXORA_PIPE_HDLC));

    // The simulated controller never has cause to write these, so they are put behind its two answers. An
    // error or short-frame bit counts only in a frame event. A word from a pipe that was never configured
    // means that the queue may be out of step, so the next pass looks past the gap behind it.
    uint32_t address = 0x80400 + 2 * 4;
    // The queue starts at 0x80400, and its first two words hold the answers to the init and to
    // pipe 1's configuration.
    for (const uint32_t word :
         {0x80001421, 0x80001621, 0x80000901, 0x80002201, 0x80000621, 0x80001905, 0U, 0x80000801}) {
        // Writes at the current address and moves on by one word.
        IxoraMemWriteDword(0, std::exchange(address, address + 4), word);
    }
    // The words were not written by the controller, so the interrupt source is raised by hand; it
    // is what makes the driver look at the queue.
    Hardware().state.latchedSources |= sim::HostRegisters::kHdlcSource;
    Traffic traffic = ReadFor(1);
    Hardware().state.latchedSources |= sim::HostRegisters::kHdlcSource;
    ReadFor(1, traffic);
    // Eight words give six records: the zero is the gap, and 0x80000621 carries an error bit
    // without being a frame event.
    EXPECT_THAT(traffic.codes, ElementsAre(72, 74, 69, 78, 79, 74));
}

// A pass takes at most a queue's length of words; one that took them all may have missed some.
TEST_F(Hdlc, APassThatTakesTheWholeQueueSaysItOverflowed)
{
    StartBoard(IXORA_POLLED);
    ASSERT_OK(InitHdlc());
    ASSERT_OK(Configure(1, IXORA_PIPE_HDLC));

    // Sent frames of pipe 1, which make no record, from the word behind the two answers on.
    int next = 2;
    // The queue has 992 words. 991 are one short of a full pass and make no record; 992 fill the
    // pass and bring code 70.
    for (const int words : {991, 992}) {
        // next carries on between the two runs and wraps at the end of the queue, because the
        // driver reads on from where it stopped: 2 + 991 is 993, so the second run starts at word
        // 1.
        for (int i = 0; i < words; ++i, next = (next + 1) % 992) {
            IxoraMemWriteDword(0, 0x80400 + 4 * next, 0x80001001);
        }
        Hardware().state.latchedSources |= sim::HostRegisters::kHdlcSource;
        EXPECT_EQ(ReadFor(1).codes, words == 992 ? std::vector{70} : std::vector<int>{}) << words;
    }
}
