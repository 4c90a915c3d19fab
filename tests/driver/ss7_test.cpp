/*
 * Sends SS7 signal units on pipe 0 and checks what pipe 1 makes of them, whichever way the board
 * is serviced. The fixture starts both pipes with FISUs filtered, after which a test sets the
 * fill-in header that IxoraSs7SendSu needs before it accepts a unit. Pool buffers link many of the
 * tests: receive rings hold them, unread records keep them, and DrainPool takes them away so that
 * units have to wait.
 */
#include "driver_test.h"

namespace {

constexpr SuHeader kFisu{
    .bsn = 0, .bib = 1, .fsn = 0, .fib = 1, .lengthIndicator = 0, .spare = 3, .unused = 0};
// 32 bytes in blocks of 4 give a receive ring of 32 / 4 = 8 descriptors.
constexpr PipeBufferSpec kEightDescriptors{32, 4};

// The third byte is the length indicator, and 5 is above 2, so the unit is an MSU whatever the
// padding. Msu(1, 96) is 3 + 1 + 96 = 100 bytes, the longest unit that the pipes of Start accept.
std::string Msu(int number, size_t padding = 0)
{
    return "\x80\x80\x05" + std::to_string(number) + std::string(padding, '.');
}

class Ss7 : public EitherWay {
protected:
    static void Start(uint16_t infoBufferSize = 0x8000)
    {
        StartBoard(GetParam(), infoBufferSize);
        StartPipes(IXORA_PIPE_SS7, {1024, 128}, kEightDescriptors, 100);
        ASSERT_OK(IxoraSs7FilterSet(0, 1, IXORA_FILTER_FISU));
    }

    // The pool reports bytes, and a buffer has 100 of them here, so 3200 allocated bytes are 32
    // buffers. Pipes started with another frame length would need another divisor.
    static int BuffersInUse()
    {
        uint32_t total = 0, allocated = 0, free = 0;
        EXPECT_OK(IxoraDataPoolStatus(0, &total, &allocated, &free));
        return static_cast<int>(allocated / 100);
    }

    // Takes single buffers until the pool is empty.
    static std::vector<int16_t> DrainPool()
    {
        std::vector<int16_t> dataIds;
        int16_t buffers = 0;
        // Each pass asks for one byte, which costs a whole buffer, until the first refusal. The
        // IDs keep the order of allocation, so a test can free neighbours by index.
        for (uint16_t dataId = 0; IxoraDataIdAllocate(0, 1, &dataId, &buffers) == IXORA_OK;) {
            dataIds.push_back(static_cast<int16_t>(dataId));
        }
        return dataIds;
    }

    // Keeps a polled board serviced without reading a record.
    static void Wait(int milliseconds)
    {
        for (int i = 0; i < milliseconds; ++i) {
            IxoraDelay(1);
            IxoraDtmfSendState(0, 0);
        }
    }

    // Each 8 bytes add a millisecond to the wait: a unit of 100 bytes gets 4 + 12 = 16 ms to
    // arrive before the next one.
    static void SendUnit(const std::string& unit)
    {
        ASSERT_OK(IxoraSs7SendSu(0, 0, unit.data(), unit.size(), &kFisu));
        Wait(4 + static_cast<int>(unit.size()) / 8);
    }

    static std::pair<int, int> LssusAndMsus()
    {
        uint32_t fisus = 0, lssus = 0, msus = 0;
        SuHeader last{};
        EXPECT_OK(IxoraSs7RxStatus(0, 1, &fisus, &lssus, &msus, &last));
        return {lssus, msus};
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(, Ss7, kBothWays, WayName);

TEST_P(Ss7, ThousandsOfUnitsArriveOnceAndInOrder)
{
    Start();
    ASSERT_OK(IxoraSs7SetFillIn(0, 0, &kFisu));
    const int inUse = BuffersInUse();
    std::vector<std::string> sent;
    Traffic traffic;
    while (sent.size() < 3000) {
        const std::string unit = Msu(static_cast<int>(sent.size()), sent.size() % 20);
        // A refusal with IXORA_TX_BUSY makes the test read a record or let 50 microseconds pass.
        // Only an accepted unit joins sent, so a refused one is built again with the same number.
        const IxoraRc rc = IxoraSs7SendSu(0, 0, unit.data(), unit.size(), &kFisu);
        ASSERT_THAT(rc, testing::AnyOf(IXORA_OK, IXORA_TX_BUSY));
        if (rc == IXORA_OK) {
            sent.push_back(unit);
        } else if (const std::optional<Received> record = Read(100)) {
            traffic.Add(*record);
        } else {
            platform::TheMachine().WaitUntil(Now() + 50us);
        }
    }
    ReadFor(20, traffic);
    EXPECT_TRUE(traffic.frames == sent);
    EXPECT_THAT(traffic.words, ElementsAre(0x8080));
    EXPECT_EQ(traffic.codes, std::vector<int>(sent.size(), 78))
        << "one for each unit's Host Initiated Interrupt";
    EXPECT_EQ(BuffersInUse(), inUse);
}

TEST_P(Ss7, UnitsAreCountedByKindAndFiltered)
{
    Start();
    SuHeader header{};
    EXPECT_EQ(IxoraSs7SendSu(0, 0, "abc", 3, &kFisu), IXORA_BAD_CONTEXT);
    // A pipe of another type has no units, and counts of 0 would say that none came.
    ASSERT_OK(Configure(2, IXORA_PIPE_HDLC));
    ASSERT_OK(Configure(3, IXORA_PIPE_TRANSPARENT));
    for (const int16_t pipe : {2, 3}) {
        uint32_t counts[] = {9, 9, 9};
        EXPECT_EQ(IxoraSs7TxStatus(0, pipe, &header), IXORA_NOT_SS7) << pipe;
        EXPECT_EQ(IxoraSs7RxStatus(0, pipe, &counts[0], &counts[1], &counts[2], &header), IXORA_NOT_SS7)
            << pipe;
        EXPECT_THAT(counts, testing::Each(9)) << pipe;
    }
    ASSERT_OK(IxoraSs7SetFillIn(0, 0, &kFisu));
    EXPECT_EQ(IxoraSs7SendSu(0, 0, std::string(101, 0).data(), 101, &kFisu), IXORA_FRAME_TOO_LONG);

    // The length indicator has six bits, so the last three are MSUs too.
    const std::string lssu = "\x80\x80\x02ok";
    // Read with five bits only, 32 would become 0, a FISU, and 33 would become 1, an LSSU.
    const auto unit = [](char lengthIndicator) { return std::string("\x80\x80") + lengthIndicator + "up"; };
    const std::string units[] = {lssu, Msu(1), unit(32), unit(33), unit(63)};
    // The first round drops the LSSU and delivers the four MSUs, the second does the opposite,
    // which gives the order expected below. Filtered units are still counted: two rounds make 2
    // LSSUs and 8 MSUs.
    for (const uint32_t filter : {IXORA_FILTER_LSSU, IXORA_FILTER_MSU}) {
        ASSERT_OK(IxoraSs7FilterSet(0, 1, IXORA_FILTER_FISU | filter));
        for (const std::string& sent : units) {
            SendUnit(sent);
        }
    }
    const Traffic filtered = ReadFor(1);
    EXPECT_THAT(filtered.frames, ElementsAre(units[1], units[2], units[3], units[4], lssu));
    EXPECT_THAT(filtered.words, ElementsAre(0x8080));
    EXPECT_EQ(LssusAndMsus(), std::pair(2, 8));

    // Unfiltered FISUs are delivered, and a change among them is no record of its own.
    ASSERT_OK(IxoraSs7FilterSet(0, 1, 0));
    SuHeader changed = kFisu;
    changed.bsn = 1;
    ASSERT_OK(IxoraSs7SetFillIn(0, 0, &changed));
    const Traffic unfiltered = ReadFor(10);
    EXPECT_THAT(unfiltered.frames, Contains(std::string("\x81\x80\0", 3)));
    EXPECT_THAT(unfiltered.frames,
                testing::Each(testing::AnyOf(std::string("\x80\x80\0", 3), std::string("\x81\x80\0", 3))));
    EXPECT_THAT(unfiltered.words, IsEmpty());

    // The FISUs behind a unit carry the header that came with it, all seven bits of its fsn included.
    SuHeader next = changed;
    // 100 is 0x64, and with the bit of fib above it the second byte becomes 0xE4.
    next.fsn = 100;
    ASSERT_OK(IxoraSs7SendSu(0, 0, units[1].data(), units[1].size(), &next));
    const Traffic after = ReadFor(10);
    ASSERT_THAT(after.frames, Contains(units[1]));
    EXPECT_EQ(after.frames.back(), std::string("\x81\xE4\0", 3));
    ASSERT_OK(IxoraSs7TxStatus(0, 0, &header));
    EXPECT_EQ(header.fsn, 100);
}

TEST_P(Ss7, ADamagedFisuIsNoChange)
{
    Fit("bit_error_every = 500");
    Start();
    ASSERT_OK(IxoraSs7SetFillIn(0, 0, &kFisu));
    const Traffic traffic = ReadFor(2000);
    EXPECT_THAT(traffic.codes, Contains(67));
    // Had a damaged FISU counted as a change, it would have added a word of its own, and the next
    // sound one another 0x8080.
    EXPECT_THAT(traffic.words, ElementsAre(0x8080));
}

TEST_P(Ss7, EveryPoolBufferComesBack)
{
    Start(3 * 16);
    const int rings = BuffersInUse();
    ASSERT_EQ(rings, 2 * 8 * 2);
    ASSERT_OK(IxoraSs7SetFillIn(0, 0, &kFisu));
    for (int i = 0; i < 10; ++i) {
        SendUnit(Msu(i));
    }
    EXPECT_THAT(ReadFor(1).codes, Contains(128));
    // The count in rings was taken before the fill-in was set, so 32 + 3 = 35 buffers are the
    // steady state, to which a dropped record must add nothing.
    EXPECT_EQ(BuffersInUse(), rings + 3) << "after dropped records";

    SendUnit(Msu(10));
    ASSERT_OK(IxoraPipeRxOff(0, 1));
    ASSERT_OK(IxoraPipeTxPrepare(0, 0));
    EXPECT_EQ(BuffersInUse(), rings) << "after both rings were rebuilt";
    ASSERT_OK(Configure(0, IXORA_PIPE_SS7));
    ASSERT_OK(Configure(1, IXORA_PIPE_HDLC));
    Hardware().defect = sim::Defect::HdlcRefuses;
    EXPECT_EQ(Configure(2, IXORA_PIPE_SS7), IXORA_HDLC_BUSY);
    Hardware().defect = sim::Defect::None;
    EXPECT_EQ(BuffersInUse(), rings / 2);

    // Draining takes all 98 buffers, and two are handed back: too few for the fill-in or for the
    // 16 of a receive ring. Both calls must return whatever they got before they ran out.
    const std::vector<int16_t> taken = DrainPool();
    IxoraDataIdFree(0, taken[0]);
    IxoraDataIdFree(0, taken[1]);
    EXPECT_EQ(IxoraSs7SetFillIn(0, 0, &kFisu), IXORA_NO_MEMORY);
    EXPECT_EQ(Configure(1, IXORA_PIPE_SS7), IXORA_NO_MEMORY);
    EXPECT_EQ(BuffersInUse(), 98 - 2) << "after set-ups that failed half-way";
}

TEST_P(Ss7, AUnitWaitsForNeighbouringBuffersAndIsCountedOnce)
{
    Start();
    ASSERT_OK(IxoraSs7SetFillIn(0, 0, &kFisu));
    const std::vector<int16_t> taken = DrainPool();
    // Two buffers are free but do not adjoin, so the unit keeps waiting. Freeing taken[3] gives it
    // a pair together with taken[2].
    IxoraDataIdFree(0, taken[0]);
    IxoraDataIdFree(0, taken[2]);
    SendUnit(Msu(1, 96));
    EXPECT_THAT(ReadFor(2000).frames, IsEmpty());

    IxoraDataIdFree(0, taken[3]);
    const Traffic resumed = ReadFor(20);
    EXPECT_THAT(resumed.frames, ElementsAre(Msu(1, 96)));
    EXPECT_THAT(resumed.codes, Contains(86)) << "the FISUs that found the ring full";
    SendUnit(Msu(2));
    EXPECT_THAT(ReadFor(1).frames, ElementsAre(Msu(2)));
    EXPECT_EQ(LssusAndMsus(), std::pair(0, 2));
}

TEST_P(Ss7, ReceptionResumesWhenRecordsAreReadThoughTheLineIsSilent)
{
    Start();
    // One pair of buffers is free for three units. No fill-in is running, so no later frame wakes
    // the receiver, and reading a record has to be enough to let the next unit in.
    const std::vector<int16_t> taken = DrainPool();
    IxoraDataIdFree(0, taken[0]);
    IxoraDataIdFree(0, taken[1]);
    for (const int number : {1, 2, 3}) {
        ASSERT_OK(Send(Msu(number)));
    }
    Wait(20);
    EXPECT_THAT(ReadFor(1).frames, ElementsAre(Msu(1), Msu(2), Msu(3)));
}

TEST_P(Ss7, CommandsAreAnsweredWhileAUnitWaits)
{
    Start();
    ASSERT_OK(IxoraSs7FilterSet(0, 1, 0));
    // Unfiltered FISUs pile up unread during the stall. The transmitter is stopped first, then the
    // receiver is turned off and on, after which no old frame may appear and only the 32 ring
    // buffers may be in use.
    for (const int stall : {60, 400, 520, 1000}) {
        ASSERT_OK(IxoraSs7SetFillIn(0, 0, &kFisu));
        Wait(stall);
        ASSERT_OK(IxoraPipeTxPrepare(0, 0));
        ASSERT_OK(IxoraPipeRxOff(0, 1));
        ASSERT_OK(IxoraPipeRxOn(0, 1));
        EXPECT_THAT(ReadFor(5).frames, IsEmpty());
        EXPECT_EQ(BuffersInUse(), 2 * 8 * 2);
    }
    ASSERT_OK(IxoraSs7SetFillIn(0, 0, &kFisu));
    EXPECT_THAT(ReadFor(5).frames, Not(IsEmpty()));
}

TEST_P(Ss7, ALappedRingReportsItsLossAndKeepsItsOrder)
{
    Start();
    {
        // No service runs in this block while eleven units go round a ring of eight. Units 8, 9
        // and 10 lap 0, 1 and 2, unit 3 is lost with them, and 4 to 10 come out in order.
        const platform::InterruptsOff busyElsewhere;
        for (int i = 0; i < 11; ++i) {
            ASSERT_OK(Send(Msu(i)));
            IxoraDelay(2);
        }
    }
    ASSERT_OK(Send(Msu(0, 150)));
    const Traffic traffic = ReadFor(30);
    EXPECT_THAT(traffic.frames, ElementsAre(Msu(4), Msu(5), Msu(6), Msu(7), Msu(8), Msu(9), Msu(10)));
    EXPECT_THAT(traffic.codes, ElementsAre(86, 67, 76)) << "and the unit that is too long is refused";
}

// A ring of one descriptor keeps the mark on a unit that waits for a buffer, even when the info queue has
// overflowed meanwhile: taken off, it would let the FISUs behind the unit overwrite it.
TEST_P(Ss7, AUnitWaitingInARingOfOneDescriptorOutlivesAnOverflow)
{
    if (GetParam() == IXORA_POLLED) {
        GTEST_SKIP()
            << "polled, the FISUs lap a ring of one descriptor before the service finds the first unit";
    }
    StartBoard(GetParam(), 16);
    StartPipes(IXORA_PIPE_SS7, {1024, 128}, {4, 4}, 100);
    ASSERT_OK(IxoraSs7FilterSet(0, 1, IXORA_FILTER_FISU));
    ASSERT_OK(IxoraSs7SetFillIn(0, 0, &kFisu));
    // With the pool drained, the first unit finds no pair of buffers to replace its own and has to
    // stay in the ring.
    const std::vector<int16_t> taken = DrainPool();
    for (const int number : {1, 2, 3, 4, 5, 6}) {
        SendUnit(Msu(number)); // the first waits; the others find the ring held
    }
    const Traffic waiting = ReadFor(5);
    ASSERT_THAT(waiting.codes, Contains(128));
    EXPECT_THAT(waiting.frames, IsEmpty());

    IxoraDataIdFree(0, taken[0]);
    IxoraDataIdFree(0, taken[1]);
    EXPECT_THAT(ReadFor(20).frames, ElementsAre(Msu(1)));
}
