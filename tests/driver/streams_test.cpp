// Transparent pipes, data IDs, patterns and fill-in loops.
#include "driver_test.h"

namespace {

// The constructor starts the board for each test but sets up no pipe, so a test begins with
// InitHdlc or StartPipes. What is sent on pipe 0 is heard on pipe 1.
class Streams : public DriverTest {
protected:
    Streams() { StartBoard(); }

    // What pipe 1 receives, less the idle bytes.
    static std::string Listen(int milliseconds)
    {
        std::string stream;
        std::array<char, 256> buffer;
        InfoHeader header;
        for (int i = 0; i < milliseconds; ++i) {
            IxoraDelay(1);
            while (IxoraFrameRead(buffer.data(), buffer.size(), &header) == IXORA_OK) {
                stream.append(buffer.data(), header.fmSrc == 1 ? header.length : 0);
            }
        }
        // This also removes any 0xFF that belongs to the data, so what a test sends must not
        // contain that byte.
        std::erase(stream, '\xFF');
        return stream;
    }
};

} // namespace

TEST_F(Streams, DataIdsTakeAllTheirBuffersOrNone)
{
    ASSERT_OK(InitHdlc({64, 32}, {64, 32}, 1000));
    uint16_t dataId = 9;
    int16_t buffers = 9;
    EXPECT_EQ(Store("a"), 1);
    EXPECT_EQ(Store(""), 2);
    EXPECT_OK(IxoraDataIdFree(0, 1));
    EXPECT_EQ(IxoraDataIdFree(0, 1), IXORA_NOT_ALLOCATED);
    // 1016 bytes need two buffers of 1000. ID 1 is issued again after its release, although 2 is
    // still held.
    EXPECT_EQ(Store(std::string(1000, 'x') + "0123456789ABCDEF", 1000), 1);

    uint16_t inUse = 0, bytes = 0, count = 0;
    char tail[11] = {};
    EXPECT_OK(IxoraDataIdQuery(0, 1, &inUse, &bytes, &count));
    EXPECT_EQ(std::tuple(inUse, bytes, count), std::tuple(1, 1016, 2));
    // The length returned is the 16 bytes that the second buffer holds, not the 10 that were
    // copied.
    EXPECT_OK(IxoraDataIdRead(0, 1, 1, tail, 10, &bytes));
    EXPECT_EQ(std::tuple(std::string(tail), bytes), std::tuple("0123456789", 16));
    EXPECT_EQ(IxoraDataIdRead(0, 1, 2, tail, 10, &bytes), IXORA_NOT_ALLOCATED);
    EXPECT_EQ(IxoraDataIdWrite(0, 1, 0, std::string(1001, 0).data(), 1001), IXORA_DATA_TOO_LARGE);

    // Cut to 16 bits, 65537 would pass as 1. The two requests for 32767 bytes take 33 buffers
    // each; after them 30 buffers are refused and 29 granted, so the pool is 3 + 66 + 29 = 98
    // buffers, and the refusal kept none of them.
    for (const auto& [size, rc] :
         {std::pair{32768, 22}, {65537, 22}, {32767, 1}, {32767, 1}, {30000, 22}, {29000, 1}, {0, 22}}) {
        EXPECT_EQ(IxoraDataIdAllocate(0, size, &dataId, &buffers), rc) << size;
        EXPECT_EQ(dataId != 0, rc == IXORA_OK);
    }
}

// A failed call that left its outputs alone would leave what the caller last read there, to be taken for the
// answer. These calls clear theirs before they test anything, the board included where they say so, and a
// query of an ID that nobody holds is an answer of zeros.
TEST_F(Streams, OutputsAreClearedBeforeTheArgumentsAreTested)
{
    ASSERT_OK(InitHdlc({64, 32}, {64, 32}, 1000));
    EXPECT_EQ(Store("a"), 1);
    // A value that no case expects, so an output left alone shows up.
    constexpr uint16_t kStale = 0x5A5A;
    using Outputs = std::vector<uint32_t>;
    const auto query = [](int16_t board, int16_t dataId) {
        uint16_t inUse = kStale, bytes = kStale, count = kStale;
        const IxoraRc rc = IxoraDataIdQuery(board, dataId, &inUse, &bytes, &count);
        return std::pair(rc, Outputs{inUse, bytes, count});
    };
    const auto pool = [](int16_t board) {
        uint32_t total = kStale, allocated = kStale, free = kStale;
        const IxoraRc rc = IxoraDataPoolStatus(board, &total, &allocated, &free);
        return std::pair(rc, Outputs{total, allocated, free});
    };
    const auto read = [](int16_t dataId, int16_t index) {
        char byte = 0;
        uint16_t length = kStale;
        const IxoraRc rc = IxoraDataIdRead(0, dataId, index, &byte, 1, &length);
        return std::pair(rc, Outputs{length});
    };
    const auto allocate = [](uint32_t size) {
        uint16_t dataId = kStale;
        int16_t buffers = kStale;
        const IxoraRc rc = IxoraDataIdAllocate(0, size, &dataId, &buffers);
        return std::pair(rc, Outputs{dataId, static_cast<uint32_t>(buffers)});
    };
    // The calls run while this table is built, from the top down as a braced list guarantees, and
    // the allocations rely on that order: 33 buffers from ID 2 on make the next ID 35, and with 1
    // + 66 of the 98 buffers taken only 31 are left for the last request.
    const struct {
        const char* call;
        std::pair<IxoraRc, Outputs> result;
        IxoraRc rc;
        Outputs outputs;
    } cases[] = {
        {"query of board 4", query(4, 1), IXORA_BAD_BOARD, {0, 0, 0}},
        {"query of board -1", query(-1, 1), IXORA_BAD_BOARD, {0, 0, 0}},
        {"query of an ID never issued", query(0, 50), IXORA_OK, {0, 0, 0}},
        {"pool of board 4", pool(4), IXORA_BAD_BOARD, {0, 0, 0}},
        {"read of an ID never issued", read(50, 0), IXORA_NOT_ALLOCATED, {0}},
        {"read past the last buffer", read(1, 1), IXORA_NOT_ALLOCATED, {0}},
        {"allocation of 32 KB", allocate(32768), IXORA_NO_MEMORY, {0, 0}},
        {"33 buffers", allocate(32767), IXORA_OK, {2, 33}},
        {"33 more", allocate(32767), IXORA_OK, {35, 33}},
        {"more than are left", allocate(32767), IXORA_NO_MEMORY, {0, 0}},
    };
    for (const auto& [call, result, rc, outputs] : cases) {
        EXPECT_EQ(result, std::pair(rc, outputs)) << call;
    }
}

TEST_F(Streams, NoPoolBufferReachesPastTheLimit)
{
    uint32_t total = 0, allocated = 0, free = 0;
    ASSERT_OK(InitHdlc());
    ASSERT_OK(IxoraDataPoolStatus(0, &total, &allocated, &free));
    // IXORA_BOARD_MEMORY - total is where the pool begins, so this limit leaves it 1028 + 1023 =
    // 2051 bytes. At a step of 1028 bytes a second buffer would end at 2052, one byte past the
    // limit, so there is only one and 1025 bytes are refused.
    ASSERT_OK(InitHdlc({4096, 128}, {4096, 32}, 1024, IXORA_BOARD_MEMORY - total + 1028 + 1023));
    uint16_t dataId = 0;
    int16_t buffers = 0;
    EXPECT_EQ(IxoraDataIdAllocate(0, 1025, &dataId, &buffers), IXORA_NO_MEMORY);
    EXPECT_OK(IxoraDataIdAllocate(0, 1024, &dataId, &buffers));
    ASSERT_OK(IxoraDataPoolStatus(0, &total, &allocated, &free));
    // The 1027 bytes behind the one buffer count as free, though no buffer can be had from them.
    EXPECT_EQ(std::tuple(total, allocated, free), std::tuple(2051U, 1024U, 1027U));
}

TEST_F(Streams, TransparentPipesTakeTurnsOnceEach)
{
    StartPipes(IXORA_PIPE_TRANSPARENT);
    // Configuring the same pipe again must not give it further turns; otherwise its records would
    // come several times for each one of pipe 0.
    for (int i = 0; i < 40; ++i) {
        ASSERT_OK(Configure(1, IXORA_PIPE_TRANSPARENT));
    }
    IxoraDelay(50);
    std::array<char, 32> buffer;
    InfoHeader header;
    std::vector<int> sources;
    for (int i = 0; i < 4; ++i) {
        ASSERT_OK(IxoraFrameRead(buffer.data(), buffer.size(), &header));
        sources.push_back(header.fmSrc);
    }
    EXPECT_THAT(sources, ElementsAre(1, 0, 1, 0));
    // A buffer one byte short of the 32 that sufficed above gets IXORA_NO_DATA instead of a
    // shortened record.
    EXPECT_EQ(IxoraFrameRead(buffer.data(), buffer.size() - 1, &header), IXORA_NO_DATA);

    // As HDLC pipes, neither may feed the stream any more: Listen finds nothing and leaves the
    // frame for ReadFor.
    ASSERT_OK(Configure(1, IXORA_PIPE_HDLC));
    ASSERT_OK(Configure(0, IXORA_PIPE_HDLC));
    IxoraDelay(2);
    ASSERT_OK(Send("frame"));
    EXPECT_EQ(Listen(10), "");
    EXPECT_THAT(ReadFor(1).frames, ElementsAre("frame"));
}

TEST_F(Streams, ATransparentRingThatOverflowedSaysSoAndRepeatsNothing)
{
    StartPipes(IXORA_PIPE_TRANSPARENT, {4096, 128}, {128, 32});
    // With pipe 0 off during the delay, it is the ring of pipe 1, four blocks of 32 bytes, that
    // overflows. The record that follows holds three of the blocks, 96 bytes, and carries the
    // overflow status.
    ASSERT_OK(IxoraPipeRxOff(0, 0));
    IxoraDelay(50);
    ASSERT_OK(Configure(0, IXORA_PIPE_HDLC));
    ASSERT_OK(Configure(0, IXORA_PIPE_TRANSPARENT));
    std::array<char, 256> buffer;
    InfoHeader header;
    ASSERT_OK(IxoraFrameRead(buffer.data(), buffer.size(), &header));
    EXPECT_EQ(std::tuple(header.fmSrc, header.length, header.fmStatus),
              std::tuple(1, 96, IXORA_STATUS_OVERFLOW));

    std::string text = RandomBytes(3000, 1);
    std::erase(text, '\xFF');
    ASSERT_OK(Send(text));
    // An exact match rules out a repeated block as well as a lost one.
    EXPECT_EQ(Listen(400), text);
}

TEST_F(Streams, APatternIsAClosedCycleOfWhatFits)
{
    StartPipes(IXORA_PIPE_TRANSPARENT, {16, 4});
    const FrameFragment cycle[] = {{"abcdef", 6, 0, 1}, {"g", 1, 0, 1}, {"", 0, 0, 1}};
    const FrameFragment tooMany[] = {cycle[0], cycle[1], cycle[1], cycle[1]};
    const FrameFragment tooLong[] = {{"0123456789abcdef", 16, 0, 1}};
    EXPECT_EQ(IxoraPipeConfigurePattern(0, 0, tooMany, 4), IXORA_FRAME_TOO_LONG);
    EXPECT_EQ(IxoraPipeConfigurePattern(0, 0, tooLong, 1), IXORA_FRAME_TOO_LONG);
    // The fragment cycle[2] is empty: alone it leaves nothing to repeat and is refused, while
    // among others it just adds nothing to the seven bytes of the cycle.
    EXPECT_EQ(IxoraPipeConfigurePattern(0, 0, &cycle[2], 1), IXORA_BAD_CONTEXT);
    EXPECT_EQ(IxoraPipeConfigurePattern(0, 0, cycle, -1), IXORA_BAD_CONTEXT);
    ASSERT_OK(IxoraPipeConfigurePattern(0, 0, cycle, 3));
    EXPECT_THAT(Listen(20), testing::StartsWith("abcdefgabcdefgabcdefg"));

    const FrameFragment wholeRing[] = {cycle[0], cycle[1], {"h", 1, 0, 1}};
    ASSERT_OK(IxoraPipeConfigurePattern(0, 0, wholeRing, 3));
    // The second pattern replaces a running one, whose last bytes may still arrive first, hence a
    // search instead of a match at the start.
    EXPECT_THAT(Listen(20), testing::HasSubstr("abcdefghabcdefghabcdefgh"));
}

TEST_F(Streams, InsertionsWaitForTheLoopThatTheLastOneHangsFrom)
{
    StartPipes(IXORA_PIPE_TRANSPARENT, {20, 4});
    // 77 is an ID that was never issued, and sending the list skips it. The entries behind the
    // first five are zero.
    const int16_t list[33] = {Store("one"), Store("two"), 77, Store("three"), Store("four")};
    const std::string a(40, 'A');
    const std::string b(40, 'B');
    EXPECT_EQ(IxoraPipeSendDataId(0, 0, list[0]), IXORA_TX_BUSY);
    EXPECT_EQ(IxoraPipeStartFillIn(0, 0, list[0], 77, 0, 1), IXORA_NOT_ALLOCATED);
    ASSERT_OK(IxoraPipeStartFillIn(0, 0, Store(a), Store(b), 0, 1));
    EXPECT_EQ(Send("x"), IXORA_BAD_TX_STATE);
    EXPECT_EQ(IxoraPipeSendDataIdList(0, 0, list, 33), IXORA_LIST_TOO_LONG);
    EXPECT_EQ(IxoraPipeSendDataIdList(0, 0, list, 32), IXORA_NO_MEMORY);
    // The ring has 20 / 4 = 5 descriptors and the two loops keep two of them. The four stored IDs
    // in five entries therefore do not fit, but the three among the first four entries do.
    EXPECT_EQ(IxoraPipeSendDataIdList(0, 0, list, 5), IXORA_NO_MEMORY);

    ASSERT_OK(IxoraPipeSendDataIdList(0, 0, list, 4));
    EXPECT_EQ(IxoraPipeTxState(0, 0), IXORA_TX_BUSY);
    // The next insertion hangs from the loop behind the last chain, so it is refused until the
    // transmitter has got there. The first chain leads from A to B, the second from B back to A.
    while (IxoraPipeSendDataId(0, 0, list[4]) == IXORA_TX_BUSY) {
    }
    EXPECT_THAT(Listen(40), testing::StartsWith(a + "onetwothree" + b + "four" + a + a));
    EXPECT_EQ(IxoraPipeTxState(0, 0), IXORA_TX_IDLE);
}

// Loops whose data ID has no buffer are refused before the transmitter is rebuilt, so whatever the pipe
// sends goes on.
TEST_F(Streams, LoopsWithoutDataStopNothingThatRuns)
{
    StartPipes(IXORA_PIPE_TRANSPARENT, {20, 4});
    const int16_t stored = Store("data");
    const std::string a(40, 'A');
    const int16_t loops[] = {Store(a), Store(std::string(40, 'B'))};
    const FrameFragment pattern[] = {{"pattern", 7, 0, 1}};
    // Ten repeats in a row are taken as the sign that a loop goes on; a search lets the stretch
    // begin in the middle of a piece.
    const auto running = [](const std::string& piece) {
        std::string repeated;
        for (int i = 0; i < 10; ++i) {
            repeated += piece;
        }
        return testing::HasSubstr(repeated);
    };
    const struct {
        int16_t dataIdA, dataIdB;
    } unallocated[] = {{77, stored}, {stored, 77}};
    for (const auto& c : unallocated) {
        ASSERT_OK(IxoraPipeConfigurePattern(0, 0, pattern, 1));
        // Takes away what is left of the arrangement before, so that the check below judges the
        // new pattern.
        Listen(5);
        EXPECT_EQ(IxoraPipeStartFillIn(0, 0, c.dataIdA, c.dataIdB, 0, 1), IXORA_NOT_ALLOCATED);
        EXPECT_THAT(Listen(40), running("pattern")) << c.dataIdA << " " << c.dataIdB;

        ASSERT_OK(IxoraPipeStartFillIn(0, 0, loops[0], loops[1], 0, 1));
        Listen(5);
        EXPECT_EQ(IxoraPipeStartFillIn(0, 0, c.dataIdA, c.dataIdB, 0, 1), IXORA_NOT_ALLOCATED);
        EXPECT_THAT(Listen(100), running(a)) << c.dataIdA << " " << c.dataIdB;
        EXPECT_OK(IxoraPipeSendDataId(0, 0, stored)) << "the loops are still there to take a chain";
    }
}

TEST_F(Streams, AChainIsOneFrameWhateverWentBefore)
{
    StartPipes(IXORA_PIPE_HDLC, {4096, 128}, {4096, 32}, 8);
    ASSERT_OK(IxoraPipeStartFillIn(0, 0, Store(""), Store(""), 1, 1));
    ASSERT_OK(IxoraPipeSendDataId(0, 0, Store("short")));
    EXPECT_THAT(ReadFor(10).frames, ElementsAre("short"));

    // Two buffers are more than maxFrameLen, so the whole is marked as too long; halves would each be sound.
    ASSERT_OK(IxoraPipeSendDataId(0, 0, Store("two buffers", 8)));
    const Traffic traffic = ReadFor(10);
    EXPECT_THAT(traffic.frames, IsEmpty());
    EXPECT_EQ(traffic.damaged, 1);
}

// Unlike a single data ID, a list does not end its frame: the loop that follows it finishes the frame.
TEST_F(Streams, AListRunsOnIntoTheLoopBehindIt)
{
    StartPipes(IXORA_PIPE_HDLC);
    ASSERT_OK(IxoraPipeStartFillIn(0, 0, Store("loop A"), Store("loop B"), 1, 1));
    const int16_t list[] = {Store("one"), Store("two")};
    ASSERT_OK(IxoraPipeSendDataIdList(0, 0, list, 2));
    std::vector<std::string> frames = ReadFor(10).frames;
    // How often loop A is sent before the list starts depends on timing, so its frames are removed
    // before the order is checked.
    std::erase(frames, "loop A");
    ASSERT_THAT(frames, testing::SizeIs(testing::Gt(2)));
    EXPECT_THAT(std::vector(frames.begin(), frames.begin() + 3),
                ElementsAre("onetwoloop B", "loop B", "loop B"));
}

TEST_F(Streams, ADataIdStaysWhileItIsStillToBeSent)
{
    StartPipes(IXORA_PIPE_TRANSPARENT, {20, 4});
    const std::string a(40, 'A');
    const std::string b(40, 'B');
    const int16_t loops[] = {Store(a), Store(b)};
    ASSERT_OK(IxoraPipeStartFillIn(0, 0, loops[0], loops[1], 0, 1));
    const int16_t list[] = {Store("one"), Store("two")};
    ASSERT_OK(IxoraPipeSendDataIdList(0, 0, list, 2));
    for (const int16_t dataId : {loops[0], loops[1], list[0], list[1]}) {
        EXPECT_EQ(IxoraDataIdFree(0, dataId), IXORA_DATA_ID_IN_USE) << dataId;
    }
    // Had it gone, the next allocation would have taken its buffer and written over it.
    EXPECT_NE(Store("six"), list[1]);
    EXPECT_THAT(Listen(40), testing::StartsWith(a + "onetwo" + b + b));

    // Once the chain has been sent its ID can be freed, but loop A stays in use though B is now
    // the one that repeats. It is released when IxoraPipeTxPrepare rebuilds the transmitter.
    EXPECT_OK(IxoraDataIdFree(0, list[1]));
    EXPECT_EQ(IxoraDataIdFree(0, loops[0]), IXORA_DATA_ID_IN_USE);
    ASSERT_OK(IxoraPipeTxPrepare(0, 0));
    EXPECT_OK(IxoraDataIdFree(0, loops[0]));
}
