#include "driver_test.h"

namespace {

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
    StartLines();
    ASSERT_OK(IxoraLiTxEnable(0, 0, 0));
    EXPECT_THAT(ReadFor(2).codes, ElementsAre(8, 12, 22));
    EXPECT_EQ(Layer1(), std::pair(IXORA_L1_UP, IXORA_L1_DOWN));
    ASSERT_OK(IxoraLiTxEnable(0, 0, 1));
    EXPECT_THAT(ReadFor(2).codes, ElementsAre(7, 21));
    EXPECT_EQ(Layer1(), std::pair(IXORA_L1_UP, IXORA_L1_UP));

    Hardware().cable.fitted = false;
    EXPECT_EQ(Layer1(), std::pair(IXORA_L1_DOWN, IXORA_L1_DOWN));
    Hardware().cable.fitted = true;
    const LiConfig options = LineOptions();
    ASSERT_OK(IxoraLiConfigure(0, 1, IXORA_T1, &options));
    EXPECT_EQ(Layer1(), std::pair(IXORA_L1_DOWN, IXORA_L1_DOWN));
}

TEST_F(Line, AlarmsAndLoopsReachTheFarEnd)
{
    StartBoard();
    EXPECT_EQ(IxoraLiAlarmOn(0, 0, 2), IXORA_BAD_CONTEXT);
    StartLines();
    ASSERT_OK(IxoraLiAlarmOn(0, 0, 2));
    EXPECT_THAT(ReadFor(2).codes, ElementsAre(14));
    ASSERT_OK(IxoraLiAlarmOff(0, 0, 2));
    ASSERT_OK(IxoraLiAlarmOn(0, 0, 1));
    EXPECT_THAT(ReadFor(2).codes, ElementsAre(11, 13));
    EXPECT_EQ(IxoraLiAlarmOn(0, 0, 4), IXORA_BAD_ALARM_TYPE);

    ASSERT_OK(IxoraSwitchSendConstant(0, IXORA_HIGHWAY_LI0, 3, 0x5A));
    for (const int16_t loop : {0, 1, 2}) {
        StartLines();
        EXPECT_EQ(Sample(IXORA_HIGHWAY_LI0, 3), 0xFF);
        ASSERT_OK(IxoraLiLoopSet(0, 1, loop));
        EXPECT_EQ(Sample(IXORA_HIGHWAY_LI0, 3), 0x5A) << loop;
    }
    EXPECT_EQ(IxoraLiLoopSet(0, 1, 3), IXORA_BAD_LOOP_TYPE);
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
    EXPECT_THAT(registers({0x1A, 0x1B, 0x1C, 0x1E, 0x1F, 0x24, 0x26, 0x34, 0x36, 0x37}),
                ElementsAre(0xEC, 0x4A, 0xC2, 0x95, 0x06, 0xBD, 0x80, 0x0D, 0x12, 0x34));

    StartLines(IXORA_T1, {0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0,    0,    0,   0, 0, 0,       0,
                          2, 0, 1, 3, 7, 1, 1, 0, 16, 0, 0x56, 0x78, 101, 0, 0, 0x800201});
    EXPECT_THAT(registers({0x1A, 0x1B, 0x1C, 0x1E, 0x23, 0x24, 0x25, 0x26, 0x2D, 0x2E, 0x2F, 0x35, 0x36}),
                ElementsAre(0xB4, 0xDA, 0x00, 0x13, 0x40, 0x7F, 0x37, 0x01, 0x80, 0x40, 0x01, 0xB8, 0x56));
    EXPECT_EQ(Layer1(), std::pair(IXORA_L1_UP, IXORA_L1_UP))
        << "robbed-bit signalling switches the transmitter on too";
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
        StartLines(c.mode);
        LiConfig options = LineOptions();
        options.*c.field = 4;
        EXPECT_EQ(IxoraLiConfigure(0, 0, c.mode, &options), c.rc);
        EXPECT_EQ(Layer1().second, IXORA_L1_DOWN) << c.rc;
    }
    EXPECT_EQ(IxoraHlLiConfigure(0, 0, 2), IXORA_BAD_LI_MODE);
}

TEST_F(Line, TheServiceWordCrossesTheCable)
{
    StartBoard();
    const auto saBits = [] {
        IxoraDelay(1);
        std::vector<uint8_t> values(5);
        for (int16_t i = 0; i < 5; ++i) {
            EXPECT_OK(IxoraLiSaGet(0, 1, i, &values[i]));
        }
        return values;
    };
    for (const uint16_t format : {0, 1}) {
        LiConfig options = LineOptions();
        options.e1SaBits = 0b10010;
        options.e1TransmitFrameFormat = options.e1ReceiveFrameFormat = format;
        StartLines(IXORA_E1, options);
        EXPECT_THAT(saBits(), ElementsAre(0xFF, 0, 0, 0xFF, 0));
        ASSERT_OK(IxoraHlSaSetAll(0, 0, 1, 2, 3, 4, 5));
        EXPECT_THAT(saBits(), ElementsAre(1, 2, 3, 4, 5));
        for (const uint8_t bit : {0, 1}) {
            uint8_t si1 = 9;
            uint8_t si2 = 9;
            ASSERT_OK(IxoraLiSiSet(0, 0, 2 * bit, 1 - bit));
            IxoraDelay(1);
            ASSERT_OK(IxoraLiSiGet(0, 1, &si1, &si2));
            EXPECT_EQ(std::pair(int{si1}, int{si2}), std::pair(int{bit}, 1 - bit)) << format;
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

    options.t1FrameFormat = IXORA_T1_F12;
    StartLines(IXORA_T1, options);
    ASSERT_OK(IxoraLiBitRobSet(0, 1, &sent));
    EXPECT_THAT(ReadFor(10).words, ElementsAre(0x01060504, 0x00030201));
    RobbedBitData received{{9, 9, 9, 9}};
    ASSERT_OK(IxoraLiBitRobGet(0, 0, &received));
    EXPECT_THAT(received.group, ElementsAre(0x030201, 0x060504, 9, 9));

    ASSERT_OK(IxoraLiBitRobOff(0, 0));
    EXPECT_EQ(IxoraLiBitRobSet(0, 0, &sent), IXORA_NOT_CONFIGURED);
    options.t1FrameFormat = IXORA_T1_F4;
    EXPECT_EQ(IxoraLiConfigure(0, 0, IXORA_T1, &options), IXORA_NOT_CONFIGURED);
}
