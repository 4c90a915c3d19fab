#include "driver_test.h"

using testing::Each;

namespace {

// Words of a LiConfig block, from first to before end, all set to 1.
void SetWords(LiConfig& config, int first, int end)
{
    std::array<uint16_t, sizeof(LiConfig) / 2> words{};
    std::memcpy(words.data(), &config, sizeof config);
    std::fill(words.begin() + first, words.begin() + end, 1);
    std::memcpy(&config, words.data(), sizeof config);
}

class Line : public DriverTest {
protected:
    static int Sample(int16_t highway, int16_t slot)
    {
        IxoraDelay(1);
        uint8_t value = 0;
        EXPECT_OK(IxoraSwitchReadSample(0, highway, slot, &value));
        return value;
    }

    static std::pair<IxoraRc, IxoraRc> Layer1()
    {
        IxoraDelay(1);
        return {IxoraLiL1Status(0, 0), IxoraLiL1Status(0, 1)};
    }

    static std::vector<int> SaBitsReceived(int16_t li)
    {
        IxoraDelay(1);
        std::vector<int> values(5);
        for (int16_t i = 0; i < 5; ++i) {
            uint8_t value = 0;
            EXPECT_OK(IxoraLiSaGet(0, li, i, &value));
            values[i] = value;
        }
        return values;
    }

    // The control registers of Li0's framer, as the chip holds them.
    static std::vector<int> Li0Controls()
    {
        std::vector<int> values(0x40);
        for (size_t number = 0; number < values.size(); ++number) {
            values[number] = Hardware().ReadRegister(0x100 + number);
        }
        return values;
    }
};

} // namespace

TEST_F(Line, AConstantCrossesTheCableInItsSlot)
{
    StartBoard();
    for (const int16_t mode : {IXORA_E1, IXORA_T1}) {
        StartLines(mode);
        for (int16_t slot = 0; slot < IXORA_TIME_SLOTS; ++slot) {
            ASSERT_OK(IxoraSwitchSendConstant(0, IXORA_HIGHWAY_LI0, slot, 0x40 + slot));
        }
        for (int16_t slot = 0; slot < IXORA_TIME_SLOTS; ++slot) {
            const bool carried = mode == IXORA_E1 || (slot >= 1 && slot <= 24);
            EXPECT_EQ(Sample(IXORA_HIGHWAY_LI1, slot), carried ? 0x40 + slot : 0xFF) << mode << " " << slot;
        }
    }
    ASSERT_OK(IxoraSwitchClear(0));
    EXPECT_EQ(Sample(IXORA_HIGHWAY_LI1, 5), 0xFF);
}

TEST_F(Line, T1SlotsAreShiftedButNeverOntoTheNextHighway)
{
    StartBoard();
    StartLines(IXORA_T1);
    ASSERT_OK(IxoraSwitchSendConstantLi(0, IXORA_HIGHWAY_LI0, 0, 0x11));
    ASSERT_OK(IxoraSwitchConnectLi(0, IXORA_HIGHWAY_LI1, 0, IXORA_HIGHWAY_LI1, 6));
    EXPECT_EQ(Sample(IXORA_HIGHWAY_LI0, 7), 0x11);

    // Shifted, slot 31 of Li0 would be slot 0 of Li1, and slot 31 of Li1 the controller's slot 0.
    EXPECT_EQ(IxoraSwitchSendConstantLi(0, IXORA_HIGHWAY_LI0, 31, 0), IXORA_BAD_TIME_SLOT);
    EXPECT_EQ(IxoraSwitchConnectLi(0, IXORA_HIGHWAY_HDLC, 0, IXORA_HIGHWAY_LI1, 31), IXORA_BAD_TIME_SLOT);
    EXPECT_EQ(IxoraSwitchConnectLi(0, IXORA_HIGHWAY_LI0, -1, IXORA_HIGHWAY_HDLC, 0), IXORA_BAD_TIME_SLOT);
    EXPECT_EQ(IxoraSwitchConnect(0, 8, 40, 12, 0), IXORA_BAD_HIGHWAY);
    EXPECT_OK(IxoraSwitchConnect(0, 8, 10, 3, 5));
    EXPECT_EQ(IxoraTimingModeSet(0, 3), IXORA_BAD_TIMING_MODE);
}

TEST_F(Line, Layer1NeedsTheCableTheFarTransmitterAndOneMode)
{
    StartBoard();
    for (const int16_t mode : {IXORA_E1, IXORA_T1}) {
        StartLines(mode);
        ASSERT_OK(IxoraLiTxEnable(0, 0, 0));
        EXPECT_THAT(ReadFor(2).codes, ElementsAre(8, 12, 22)) << mode;
        EXPECT_EQ(Layer1(), std::pair(IXORA_L1_UP, IXORA_L1_DOWN));
        ASSERT_OK(IxoraLiTxEnable(0, 0, mode == IXORA_E1 ? 1 : -2)); // any flag but 0 is on
        EXPECT_THAT(ReadFor(2).codes, ElementsAre(7, 21)) << mode;
        EXPECT_EQ(Layer1(), std::pair(IXORA_L1_UP, IXORA_L1_UP));

        Hardware().cable.fitted = false;
        EXPECT_EQ(Layer1(), std::pair(IXORA_L1_DOWN, IXORA_L1_DOWN));
        Hardware().cable.fitted = true;
        const LiConfig options = LineOptions();
        ASSERT_OK(IxoraLiConfigure(0, 1, mode == IXORA_E1 ? IXORA_T1 : IXORA_E1, &options));
        EXPECT_EQ(Layer1(), std::pair(IXORA_L1_DOWN, IXORA_L1_DOWN));
    }
}

// Of the two line faults only an open line can be made here: by pulling the cable. The set-up masks the
// event, so the test opens it on Li0.
TEST_F(Line, APulledCableShowsAsAnOpenTransmitLine)
{
    StartBoard();
    StartLines();
    ASSERT_OK(IxoraRegWrite(0, 0x115, IxoraRegRead(0, 0x115) & ~0x02));
    const auto lineStatus = [] {
        std::vector<int> codes = ReadFor(5).codes;
        std::erase_if(codes, [](int code) { return code != 6 && code != 23 && code != 24; });
        return codes;
    };
    Hardware().cable.fitted = false;
    EXPECT_THAT(lineStatus(), ElementsAre(6, 24));
    Hardware().cable.fitted = true;
    EXPECT_THAT(lineStatus(), ElementsAre(6));
}

// A forced resynchronisation drops the frame alignment for a moment, every time it is asked for.
TEST_F(Line, EachResyncHuntsForTheFrameAgain)
{
    StartBoard();
    StartLines();
    // Li1 came up before its events were open, and only asking tells the driver that it is up.
    EXPECT_EQ(Layer1().second, IXORA_L1_UP);
    for (int time = 0; time < 2; ++time) {
        ASSERT_OK(IxoraLiResync(0, 1));
        EXPECT_THAT(ReadFor(5).codes, ElementsAre(8, 22, 7, 21)) << time;
    }
    EXPECT_EQ(Hardware().ReadRegister(0x180 + 0x1A) & 0x02, 0);
}

TEST_F(Line, AlarmsAndLoopsReachTheFarEnd)
{
    StartBoard();
    EXPECT_EQ(IxoraLiAlarmOn(0, 0, 2), IXORA_BAD_CONTEXT);
    EXPECT_OK(IxoraLiAlarmOn(0, 0, 3));
    EXPECT_OK(IxoraLiAlarmOff(0, 0, 3));
    // Li0 sends the auxiliary pattern, AIS or the remote alarm to Li1; the last type makes Li0 itself see AIS
    // and the remote alarm.
    const struct {
        int16_t type;
        std::vector<int> on;
        std::vector<int> off;
    } alarms[] = {
        {0, {18}, {}},
        {1, {11}, {}},
        {2, {14}, {13}},
        {3, {11, 14}, {13}},
    };
    for (const int16_t mode : {IXORA_E1, IXORA_T1}) {
        StartLines(mode);
        for (const auto& alarm : alarms) {
            if (alarm.type == 2 && mode == IXORA_T1) {
                EXPECT_EQ(IxoraLiAlarmOn(0, 0, alarm.type), IXORA_BAD_CONTEXT);
                EXPECT_EQ(IxoraLiAlarmOff(0, 0, alarm.type), IXORA_BAD_CONTEXT);
                continue;
            }
            ASSERT_OK(IxoraLiAlarmOn(0, 0, alarm.type));
            EXPECT_THAT(ReadFor(2).codes, testing::ElementsAreArray(alarm.on)) << mode << " " << alarm.type;
            ASSERT_OK(IxoraLiAlarmOff(0, 0, alarm.type));
            EXPECT_THAT(ReadFor(2).codes, testing::ElementsAreArray(alarm.off)) << mode << " " << alarm.type;
        }
    }
    EXPECT_EQ(IxoraLiAlarmOn(0, 0, 4), IXORA_BAD_ALARM_TYPE);
    EXPECT_EQ(IxoraLiAlarmOff(0, 0, -1), IXORA_BAD_ALARM_TYPE);

    // Each end has its own Sa bits, so what comes back tells whose frame it is.
    ASSERT_OK(IxoraSwitchSendConstant(0, IXORA_HIGHWAY_LI0, 3, 0x5A));
    LiConfig options = LineOptions();
    options.e1SaBits = 0b11000;
    StartLines(IXORA_E1, options);
    options.e1SaBits = 0b00111;
    ASSERT_OK(IxoraLiConfigure(0, 1, IXORA_E1, &options));
    EXPECT_EQ(Sample(IXORA_HIGHWAY_LI0, 3), 0xFF);
    const std::vector<int> li0Own{0xFF, 0xFF, 0, 0, 0};
    const std::vector<int> li1Own{0, 0, 0xFF, 0xFF, 0xFF};
    // One after the other on Li1, so the last must also take back the jitter attenuator, which is not
    // modelled and is seen only in the register.
    const struct {
        int16_t loop;
        std::vector<int> saBits;
        int lineMode1;
    } loops[] = {
        {0, li1Own, 0xB0},
        {1, li0Own, 0xB6},
        {2, li0Own, 0xB2},
    };
    for (const auto& c : loops) {
        ASSERT_OK(IxoraLiLoopSet(0, 1, c.loop));
        EXPECT_EQ(Sample(IXORA_HIGHWAY_LI0, 3), 0x5A) << c.loop;
        EXPECT_EQ(SaBitsReceived(0), c.saBits) << c.loop;
        EXPECT_EQ(int{Hardware().ReadRegister(0x180 + 0x35)}, c.lineMode1) << c.loop;
    }
    EXPECT_EQ(IxoraLiLoopSet(0, 1, 3), IXORA_BAD_LOOP_TYPE);
    EXPECT_EQ(IxoraLiLoopSet(0, 1, -1), IXORA_BAD_LOOP_TYPE);
}

// The framer's clocking is not modelled, so its bits are read from the chip. In T1 a line that is not the
// board's reference follows the board's clock.
TEST_F(Line, TheClockLandsInTheLineMode)
{
    StartBoard();
    const LiConfig options = LineOptions();
    const auto bit = [](int reg, uint8_t mask) { return (Hardware().ReadRegister(0x100 + reg) & mask) != 0; };
    const struct {
        int16_t clockSource;
        bool li0Reference;
        bool followsBoard;
    } sources[] = {
        {IXORA_CLOCK_INTERNAL, false, true},       {IXORA_CLOCK_MVIP_MASTER, false, true},
        {IXORA_CLOCK_MVIP_SECONDARY, false, true}, {IXORA_CLOCK_LI0, true, false},
        {IXORA_CLOCK_LI1, false, false},           {IXORA_CLOCK_EXTERNAL_8K, false, true},
        {IXORA_CLOCK_EXTERNAL_2M, true, true},
    };
    for (const auto& source : sources) {
        ASSERT_OK(IxoraClockSourceSet(0, source.clockSource));
        ASSERT_OK(IxoraLiConfigure(0, 0, IXORA_T1, &options));
        EXPECT_EQ(bit(0x34, 0x01), !source.li0Reference) << source.clockSource;
        EXPECT_EQ(bit(0x35, 0x08), source.followsBoard) << source.clockSource;

        // The clock mode overrides the reference until the next configuration.
        ASSERT_OK(IxoraLiClockModeSet(0, 0, source.li0Reference ? 0 : 1));
        EXPECT_EQ(bit(0x34, 0x01), source.li0Reference) << source.clockSource;
        ASSERT_OK(IxoraLiConfigure(0, 0, IXORA_E1, &options));
        EXPECT_EQ(bit(0x34, 0x01), !source.li0Reference) << source.clockSource;
        EXPECT_FALSE(bit(0x35, 0x08)) << source.clockSource;
    }
    EXPECT_EQ(IxoraLiClockModeSet(0, 0, 2), IXORA_BAD_CLOCK_MODE);
    // The driver keeps the reference from one start to the next, and the other tests want the board's own.
    ASSERT_OK(IxoraClockSourceSet(0, IXORA_CLOCK_INTERNAL));
}

TEST_F(Line, OptionsLandInTheirBits)
{
    StartBoard();
    const auto registers = [](std::initializer_list<int> numbers) {
        std::vector<int> values;
        for (const int number : numbers) {
            values.push_back(Hardware().ReadRegister(0x100 + number));
        }
        return values;
    };
    StartLines(IXORA_E1, {1, 1, 0, 2, 2, 1, 2, 0x15, 1, 0, 1, 1, 0x12, 0x34, 0, 1, 1,
                          0, 0, 0, 0, 0, 0, 0, 0,    0, 0, 0, 0, 0,    0,    0, 0});
    // The highway offsets are those of the first framer version, which is what the chip reports.
    EXPECT_THAT(registers({0x1A, 0x1B, 0x1C, 0x1E, 0x1F, 0x20, 0x22, 0x24, 0x26, 0x34, 0x36, 0x37}),
                ElementsAre(0xEC, 0x4A, 0xC2, 0x95, 0x06, 0x00, 0x04, 0xBD, 0x80, 0x0D, 0x12, 0x34));

    StartLines(IXORA_T1, {0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0,    0,    0,   0, 0, 0,       0,
                          2, 0, 1, 3, 7, 1, 1, 0, 16, 0, 0x56, 0x78, 101, 0, 0, 0x800201});
    EXPECT_THAT(registers({0x1A, 0x1B, 0x1C, 0x1E, 0x23, 0x24, 0x25, 0x26, 0x2D, 0x2E, 0x2F, 0x35, 0x36}),
                ElementsAre(0xB4, 0xDA, 0x00, 0x13, 0x40, 0x7F, 0x37, 0x01, 0x80, 0x40, 0x01, 0xB8, 0x56));
    EXPECT_EQ(Layer1(), std::pair(IXORA_L1_UP, IXORA_L1_UP))
        << "robbed-bit signalling switches the transmitter on too";
}

// Each row changes one option from the block of all zeros (ESF in T1), and names every bit that must change
// with it, as the option's value was before and after; no other control bit may move.
TEST_F(Line, EachOptionChangesItsOwnBitsAndNoOthers)
{
    struct Change {
        int reg;
        uint8_t mask;
        uint8_t before;
        uint8_t after;
    };
    using C = LiConfig;
    const struct {
        int16_t mode;
        void (*set)(C&);
        std::vector<Change> changes;
    } cases[] = {
        {IXORA_E1, [](C& c) { c.e1TransmitLineCode = 1; }, {{0x1A, 0xC0, 0x80, 0xC0}}},
        {IXORA_E1, [](C& c) { c.e1ReceiveLineCode = 1; }, {{0x1A, 0x30, 0x20, 0x30}}},
        {IXORA_E1, [](C& c) { c.e1TransmitFrameFormat = 2; }, {{0x1B, 0x08, 0, 0x08}}},
        {IXORA_E1, [](C& c) { c.e1ReceiveFrameFormat = 1; }, {{0x1C, 0xC0, 0, 0x80}}},
        {IXORA_E1, [](C& c) { c.e1ReceiveFrameFormat = 2; }, {{0x1C, 0xC0, 0, 0xC0}}},
        {IXORA_E1, [](C& c) { c.e1AisDetection = 1; }, {{0x1A, 0x04, 0, 0x04}}},
        {IXORA_E1, [](C& c) { c.e1SiBits = 0x102; }, {{0x1F, 0x03, 0, 0x02}}},
        {IXORA_E1, [](C& c) { c.e1SaBits = 0x35; }, {{0x1E, 0x1F, 0, 0x15}}},
        {IXORA_E1, [](C& c) { c.e1ExtendedHdb3ErrorDetection = 1; }, {{0x1A, 0x08, 0, 0x08}}},
        {IXORA_E1, [](C& c) { c.e1AutomaticRegainMultiframe = 1; }, {{0x1C, 0x01, 0, 0x01}}},
        {IXORA_E1, [](C& c) { c.e1AutoResynchronization = 1; }, {{0x1B, 0x40, 0, 0x40}}},
        {IXORA_E1, [](C& c) { c.e1AutomaticRemoteAlarm = 1; }, {{0x1C, 0x02, 0, 0x02}}},
        {IXORA_E1, [](C& c) { c.e1LosSensitivity = 0x12; }, {{0x36, 0xFF, 0, 0x12}}},
        {IXORA_E1, [](C& c) { c.e1LosRecovery = 0x34; }, {{0x37, 0xFF, 0, 0x34}}},
        {IXORA_E1, [](C& c) { c.e1TransmitPower = 1; }, {{0x26, 0x80, 0, 0x80}}},
        {IXORA_E1, [](C& c) { c.e1ReceiveEqualizer = 1; }, {{0x34, 0x08, 0, 0x08}}},
        {IXORA_E1, [](C& c) { SetWords(c, 16, 32); }, {}},

        {IXORA_T1, [](C& c) { c.t1SignalingMode = 1; }, {}},
        {IXORA_T1, [](C& c) { c.t1TransmitLineCode = 1; }, {{0x1A, 0xC0, 0x80, 0xC0}}},
        {IXORA_T1, [](C& c) { c.t1ReceiveLineCode = 1; }, {{0x1A, 0x30, 0x20, 0x30}}},
        {IXORA_T1, [](C& c) { c.t1FrameFormat = IXORA_T1_F12; }, {{0x1E, 0x03, 0x02, 0x00}}},
        {IXORA_T1, [](C& c) { c.t1FrameFormat = IXORA_T1_F4; }, {{0x1E, 0x03, 0x02, 0x01}}},
        {IXORA_T1, [](C& c) { c.t1FrameFormat = IXORA_T1_F72; }, {{0x1E, 0x03, 0x02, 0x03}}},
        {IXORA_T1, [](C& c) { c.t1EnableCrc6 = 7; }, {{0x1B, 0x08, 0, 0x08}}},
        {IXORA_T1, [](C& c) { c.t1TransmitRemoteAlarmFormat = 1; }, {{0x1A, 0x04, 0, 0x04}}},
        {IXORA_T1, [](C& c) { c.t1ReceiveRemoteAlarmFormat = 1; }, {{0x23, 0x40, 0, 0x40}}},
        {IXORA_T1, [](C& c) { c.t1AutoResynchronization = 1; }, {{0x1E, 0x04, 0, 0x04}}},
        {IXORA_T1, [](C& c) { c.t1LfaSensitivity = 8; }, {{0x1E, 0x18, 0, 0x08}}},
        {IXORA_T1, [](C& c) { c.t1LfaSensitivity = 16; }, {{0x1E, 0x18, 0, 0x10}}},
        {IXORA_T1, [](C& c) { c.t1AutomaticRemoteAlarm = 1; }, {{0x1C, 0x02, 0, 0x02}}},
        {IXORA_T1, [](C& c) { c.t1LosSensitivity = 0x56; }, {{0x36, 0xFF, 0, 0x56}}},
        {IXORA_T1, [](C& c) { c.t1LosRecovery = 0x78; }, {{0x37, 0xFF, 0, 0x78}}},
        {IXORA_T1, [](C& c) { c.t1TransmitPower = 1; }, {{0x26, 0x80, 0, 0x80}}},
        {IXORA_T1, [](C& c) { c.t1ReceiveEqualizer = 1; }, {{0x34, 0x08, 0, 0x08}}},
        {IXORA_T1, [](C& c) { c.t1LineLength = 25; }, {}},
        {IXORA_T1, [](C& c) { c.t1LineLength = 26; }, {{0x24, 0xFF, 0x7D, 0x9D}}},
        {IXORA_T1,
         [](C& c) { c.t1LineLength = 100; },
         {{0x24, 0xFF, 0x7D, 0x9F}, {0x25, 0xFF, 0x2B, 0xAB}, {0x26, 0x0F, 1, 0}}},
        {IXORA_T1, [](C& c) { c.t1LineLength = 186; }, {{0x24, 0xFF, 0x7D, 0xFF}, {0x25, 0xFF, 0x2B, 0x3E}}},
        {IXORA_T1,
         [](C& c) { c.t1LineLength = 0xFFFF; },
         {{0x24, 0xFF, 0x7D, 0xFF}, {0x25, 0xFF, 0x2B, 0x3E}}},
        {IXORA_T1, [](C& c) { c.t1ClearChannels = 1 << 8 | 0xFF000000; }, {{0x2E, 0xFF, 0, 0x80}}},
        {IXORA_T1, [](C& c) { SetWords(c, 0, 16); }, {}},
        // Last, since T1 set-ups leave the robbed-bit switch in register 0x1F as they find it.
        {IXORA_T1,
         [](C& c) { c.t1SignalingMode = 2; },
         {{0x1B, 0x40, 0, 0x40}, {0x14, 0x08, 0x08, 0}, {0x15, 0x80, 0x80, 0}, {0x1F, 0x40, 0, 0x40}}},
    };
    StartBoard();
    for (const auto& c : cases) {
        const LiConfig zeros = LineOptions();
        ASSERT_OK(IxoraLiConfigure(0, 0, c.mode, &zeros));
        std::vector<int> expected = Li0Controls();
        LiConfig options = zeros;
        c.set(options);
        ASSERT_OK(IxoraLiConfigure(0, 0, c.mode, &options));
        for (const Change& change : c.changes) {
            EXPECT_EQ(expected[change.reg] & change.mask, change.before) << &c - cases;
            expected[change.reg] = (expected[change.reg] & ~change.mask) | change.after;
        }
        EXPECT_EQ(Li0Controls(), expected) << &c - cases;
    }
}

TEST_F(Line, ABadOptionHasItsOwnResultAndLeavesTheTransmitterOff)
{
    using C = LiConfig;
    const struct {
        int16_t mode;
        uint16_t LiConfig::*field;
        int rc;
    } cases[] = {
        {1, &C::e1AutoResynchronization, 67},
        {1, &C::e1TransmitLineCode, 68},
        {1, &C::e1ReceiveLineCode, 69},
        {1, &C::e1AisDetection, 70},
        {1, &C::e1TransmitFrameFormat, 71},
        {1, &C::e1ReceiveFrameFormat, 72},
        {1, &C::e1ExtendedHdb3ErrorDetection, 73},
        {1, &C::e1AutomaticRegainMultiframe, 74},
        {1, &C::e1AutomaticRemoteAlarm, 75},
        {1, &C::e1TransmitPower, 76},
        {0, &C::t1ReceiveEqualizer, 77},
        {0, &C::t1SignalingMode, 78},
        {0, &C::t1FrameFormat, 79},
        {0, &C::t1TransmitRemoteAlarmFormat, 80},
        {0, &C::t1ReceiveRemoteAlarmFormat, 81},
    };
    StartBoard();
    for (const auto& c : cases) {
        // Li0 works in the other mode before, and must stay in it.
        const int16_t before = c.mode == IXORA_E1 ? IXORA_T1 : IXORA_E1;
        StartLines(c.mode);
        LiConfig options = LineOptions();
        ASSERT_OK(IxoraLiConfigure(0, 0, before, &options));
        options.*c.field = 4;
        EXPECT_EQ(IxoraLiConfigure(0, 0, c.mode, &options), c.rc);
        EXPECT_EQ(Layer1().second, IXORA_L1_DOWN) << c.rc;
        uint8_t value = 0;
        EXPECT_EQ(IxoraLiSaGet(0, 0, 0, &value), before == IXORA_E1 ? IXORA_OK : IXORA_BAD_CONTEXT) << c.rc;
    }
    EXPECT_EQ(IxoraHlLiConfigure(0, 0, 2), IXORA_BAD_LI_MODE);
}

// A line whose set-up failed is not heard until a set-up succeeds, so no event of a half-made framer reaches
// the program. Its events here: the far transmitter going off, which loses its signal.
TEST_F(Line, ALineWhoseSetUpFailedIsHeardNoMore)
{
    const struct {
        int16_t li, liMode;
    } cases[] = {{1, 2}, {1, -1}, {0, 2}, {0, -1}};
    StartBoard();
    const LiConfig options = LineOptions();
    for (const auto& c : cases) {
        const int16_t far = 1 - c.li;
        const uint8_t source = c.li == 0 ? sim::HostRegisters::kLi0Source : sim::HostRegisters::kLi1Source;
        const auto enabled = [&] {
            return (Hardware().state.host.bytes[sim::HostRegisters::kInterrupts] & source) != 0;
        };
        StartLines();
        ASSERT_TRUE(enabled());
        EXPECT_EQ(IxoraLiConfigure(0, c.li, c.liMode, &options), IXORA_BAD_LI_MODE);
        EXPECT_FALSE(enabled()) << c.li << " " << c.liMode;
        ASSERT_OK(IxoraLiTxEnable(0, far, 0));
        EXPECT_THAT(ReadFor(2).codes, IsEmpty()) << c.li << " " << c.liMode;

        ASSERT_OK(IxoraLiTxEnable(0, far, 1));
        ASSERT_OK(IxoraLiConfigure(0, c.li, IXORA_E1, &options));
        ReadFor(5);
        EXPECT_TRUE(enabled());
        ASSERT_OK(IxoraLiTxEnable(0, far, 0));
        EXPECT_THAT(ReadFor(2).codes, ElementsAre(8, 12, 22)) << c.li << " " << c.liMode;
    }
}

TEST_F(Line, TheServiceWordCrossesTheCable)
{
    StartBoard();
    // Double frame, CRC-4 multiframe, and each framer receiving in the other format from the one it sends.
    const struct {
        uint16_t li0Sends;
        uint16_t li0Receives;
    } formats[] = {{0, 0}, {1, 1}, {1, 0}};
    for (const auto& format : formats) {
        LiConfig options = LineOptions();
        options.e1SaBits = 0b10010;
        options.e1TransmitFrameFormat = format.li0Sends;
        options.e1ReceiveFrameFormat = format.li0Receives;
        ASSERT_OK(IxoraLiConfigure(0, 0, IXORA_E1, &options));
        std::swap(options.e1TransmitFrameFormat, options.e1ReceiveFrameFormat);
        ASSERT_OK(IxoraLiConfigure(0, 1, IXORA_E1, &options));
        ReadFor(5);
        EXPECT_THAT(SaBitsReceived(1), ElementsAre(0xFF, 0, 0, 0xFF, 0));
        ASSERT_OK(IxoraHlSaSetAll(0, 0, 1, 2, 3, 4, 5));
        EXPECT_THAT(SaBitsReceived(1), ElementsAre(1, 2, 3, 4, 5));
        for (const uint8_t bit : {0, 1}) {
            uint8_t si1 = 9;
            uint8_t si2 = 9;
            ASSERT_OK(IxoraLiSiSet(0, 0, 2 * bit, 1 - bit));
            IxoraDelay(1);
            ASSERT_OK(IxoraLiSiGet(0, 1, &si1, &si2));
            EXPECT_EQ(std::pair(int{si1}, int{si2}), std::pair(int{bit}, 1 - bit)) << &format - formats;
        }
    }
    uint8_t value = 0;
    EXPECT_EQ(IxoraLiSaSet(0, 0, 5, 0), IXORA_BAD_CONTEXT);
    EXPECT_EQ(IxoraLiSaGet(0, 0, -1, &value), IXORA_BAD_CONTEXT);
    EXPECT_EQ(IxoraLiBitRobOn(0, 0), IXORA_BAD_CONTEXT);
}

using RobbedBits = EitherWay;
INSTANTIATE_TEST_SUITE_P(, RobbedBits, kBothWays, WayName);

TEST_P(RobbedBits, ArriveInAsManyGroupsAsTheFormatHas)
{
    StartBoard(GetParam());
    LiConfig options = LineOptions();
    options.t1SignalingMode = IXORA_T1_CAS_BR;
    const RobbedBitData sent{{0xFF030201, 0x060504, 0x090807, 0x0C0B0A}};
    StartLines(IXORA_T1, options);
    ASSERT_OK(IxoraLiBitRobSet(0, 0, &sent));
    EXPECT_THAT(ReadFor(10).words, ElementsAre(0x030C0B0A, 0x02090807, 0x01060504, 0x00030201));

    // Li1 has sent nothing before, so its C and D registers must still hold what the reset left.
    const struct {
        uint16_t format;
        RobbedBitData sent;
    } twoGroups[] = {
        {IXORA_T1_F12, sent},
        {IXORA_T1_F72, {{0x040506, 0x010203, 0x090807, 0x0C0B0A}}},
    };
    for (const auto& c : twoGroups) {
        options.t1FrameFormat = c.format;
        StartLines(IXORA_T1, options);
        ASSERT_OK(IxoraLiBitRobSet(0, 1, &c.sent));
        const uint32_t a = c.sent.group[0] & 0xFFFFFF;
        const uint32_t b = c.sent.group[1];
        EXPECT_THAT(ReadFor(10).words, ElementsAre(0x01000000 | b, a)) << c.format;
        RobbedBitData received{{9, 9, 9, 9}};
        ASSERT_OK(IxoraLiBitRobGet(0, 0, &received));
        EXPECT_THAT(received.group, ElementsAre(a, b, 9, 9)) << c.format;
        const sim::RobbedBits& written = Hardware().state.devices.framers[1].RobbedBitsToSend();
        EXPECT_THAT(std::span(written).last(6), Each(0)) << c.format;
    }

    // Off masks both robbed-bit events and takes the bits off the line, so Li0 reports nothing that Li1
    // sends.
    const auto robbing = [] {
        return std::tuple(Hardware().ReadRegister(0x114) & 0x08, Hardware().ReadRegister(0x115) & 0x80,
                          Hardware().ReadRegister(0x11F) & 0x40);
    };
    ASSERT_EQ(robbing(), std::tuple(0, 0, 0x40));
    ASSERT_OK(IxoraLiBitRobOff(0, 0));
    EXPECT_EQ(robbing(), std::tuple(0x08, 0x80, 0));
    ASSERT_OK(IxoraLiBitRobSet(0, 1, &sent));
    EXPECT_THAT(ReadFor(10).words, IsEmpty());
    EXPECT_EQ(IxoraLiBitRobSet(0, 0, &sent), IXORA_NOT_CONFIGURED);

    // A set-up without robbed bits leaves them switched on, so a later F4 line can still be asked for them.
    ASSERT_OK(IxoraLiBitRobOn(0, 0));
    options.t1SignalingMode = 0;
    options.t1FrameFormat = IXORA_T1_F4;
    ASSERT_OK(IxoraLiConfigure(0, 0, IXORA_T1, &options));
    RobbedBitData received{{9, 9, 9, 9}};
    EXPECT_EQ(IxoraLiBitRobGet(0, 0, &received), IXORA_BAD_CONTEXT);
    EXPECT_THAT(received.group, Each(9));
    options.t1SignalingMode = IXORA_T1_CAS_BR;
    EXPECT_EQ(IxoraLiConfigure(0, 0, IXORA_T1, &options), IXORA_NOT_CONFIGURED);
}

// E1 carries no robbed bits, so a call that took or read them there would report a false success.
TEST_F(Line, AnE1SetUpEndsRobbedBitSignalling)
{
    StartBoard(IXORA_POLLED);
    LiConfig options = LineOptions();
    options.t1SignalingMode = IXORA_T1_CAS_BR;
    StartLines(IXORA_T1, options);
    const RobbedBitData sent{{0x030201, 0x060504, 0x090807, 0x0C0B0A}};
    ASSERT_OK(IxoraLiBitRobSet(0, 0, &sent));

    // Polled, nothing has taken the bits before the line turns E1.
    const sim::Framer& li0 = Hardware().state.devices.framers[0];
    ASSERT_OK(IxoraLiConfigure(0, 0, IXORA_E1, &options));
    ReadFor(10);
    RobbedBitData received{};
    EXPECT_EQ(IxoraLiBitRobSet(0, 0, &sent), IXORA_NOT_CONFIGURED);
    EXPECT_EQ(IxoraLiBitRobGet(0, 0, &received), IXORA_NOT_CONFIGURED);
    EXPECT_EQ(IxoraLiBitRobOn(0, 0), IXORA_BAD_CONTEXT);
    EXPECT_EQ(IxoraLiBitRobOff(0, 0), IXORA_BAD_CONTEXT);
    EXPECT_THAT(li0.RobbedBitsToSend(), Each(0)) << "written on an E1 line";

    ASSERT_OK(IxoraLiConfigure(0, 0, IXORA_T1, &options));
    ReadFor(10);
    EXPECT_THAT(li0.RobbedBitsToSend(), Each(0)) << "left over from the T1 line before";
}
