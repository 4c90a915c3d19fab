/*
 * Plays digits and tones through codec 0 and checks them in two places: as digits that transceiver
 * 1 detects, and as sound in a recording of the voice slot. The fixture connects codec 0 to the
 * slot on Li0 and the same slot on Li1 to codec 1. A test that records or plays a line file says
 * so through Fit before it calls Start. The last test sets up no lines and looks at the codec
 * registers themselves.
 */
#include "driver_test.h"

namespace {

constexpr int16_t kVoiceSlot = 10;
constexpr double kSamplesPerMs = 8;

// Channel 0 talks on Li0, and channel 1 listens on Li1.
class VoicePath : public DriverTest {
protected:
    static void Start(int16_t irq = 5, int16_t law = 0)
    {
        StartBoard(irq);
        StartLines();
        ASSERT_OK(
            IxoraSwitchConnect(0, IXORA_HIGHWAY_VOICE, IXORA_SLOT_CODEC0, IXORA_HIGHWAY_LI0, kVoiceSlot));
        ASSERT_OK(
            IxoraSwitchConnect(0, IXORA_HIGHWAY_LI1, kVoiceSlot, IXORA_HIGHWAY_VOICE, IXORA_SLOT_CODEC1));
        ASSERT_OK(IxoraHlCodecPath(0, 1, law, 0, IXORA_PATH_DTMF_REPORTED));
    }
};

class Voice : public VoicePath, public testing::WithParamInterface<int16_t> {
protected:
    // Hides the Start of the base so that the interrupt setting comes from the test parameter
    // instead of the default of 5.
    static void Start(int16_t law = 0) { VoicePath::Start(GetParam(), law); }
};

using Dtmf = VoicePath;
using Codec = VoicePath;

} // namespace

INSTANTIATE_TEST_SUITE_P(, Voice, kBothWays, WayName);

TEST_P(Voice, EveryWayOfSendingPutsRealTonesOnTheLine)
{
    Fit("record = line.raw");
    Start();
    Traffic traffic;
    ASSERT_OK(IxoraDtmfSendString(0, 0, "7", 60, 60));
    ReadFor(1, traffic);
    // With 0 as the fourth argument only the first character is played: # arrives as 12 and no 9
    // follows.
    ASSERT_OK(IxoraHlDtmfSend(0, 0, "#9", 0, 0, 0));
    ReadFor(200, traffic);
    ASSERT_OK(IxoraCodecStopTone(0, 0));

    // Only the first 25 characters go out, and the call returns while they are being sent, so
    // another string is refused meanwhile. Digits arrive as codes in which 0 is 10, * is 11 and #
    // is 12.
    ASSERT_OK(IxoraHlDtmfSend(0, 0, "1234567890*#1111111111112 too many", 1, 0, 0));
    EXPECT_EQ(IxoraDtmfSendStringAsync(0, 0, "5"), IXORA_TX_BUSY);
    while (IxoraDtmfSendState(0, 0) == IXORA_DTMF_SENDING) {
        ReadFor(1, traffic);
    }
    // A code written alone sounds once, and not at all when its tone is switched off at once.
    ASSERT_OK(IxoraDtmfWriteCode(0, 0, 5));
    ReadFor(200, traffic);
    ASSERT_OK(IxoraDtmfWriteCode(0, 0, 6));
    ASSERT_OK(IxoraDtmfToneOff(0, 0));
    ReadFor(200, traffic);
    EXPECT_THAT(traffic.tones, ElementsAre(7, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 1, 1, 1, 1, 1, 1,
                                           1, 1, 1, 1, 1, 2, 5));
    char digit = 0;
    // Just the latest digit is kept, and taking it empties the place, so the second call finds
    // none.
    EXPECT_OK(IxoraDtmfGetDigit(0, 1, &digit));
    EXPECT_EQ(digit, '5');
    EXPECT_EQ(IxoraDtmfGetDigit(0, 1, &digit), IXORA_NO_DTMF_TONE);
    EXPECT_EQ(DecodeDtmf(RecordedSlot(kVoiceSlot)), "7#1234567890*#11111111111125");
}

TEST_P(Voice, TonesFromElsewhereAreDetectedAndNothingElseIs)
{
    const std::string pause = Tones({}, 50);
    // The 8 lasts 45 ms and counts, and the # counts though each of its tones is 1 % off. What
    // must not count lies between them: a second of noise, single tones, four tones at once and a
    // 4 of only 8 ms.
    pc.Write("line.raw",
             InSlot(Tones({}, 2500) + Tones({852, 1336}, 45) + pause + RandomBytes(8000, 1) +
                        Tones({697}, 300) + Tones({1477}, 300) + Tones({697, 852, 1209, 1477}, 300) +
                        Tones({770, 1209}, 8) + pause + Tones({941 * 1.01, 1477 * 0.99}, 500) + pause,
                    kVoiceSlot));
    Fit("play = line.raw");
    Start();
    EXPECT_THAT(ReadFor(4000).tones, ElementsAre(8, 12));
}

TEST_P(Voice, AResetEndsAStringAndALawWorksAsWell)
{
    Start(1);
    ASSERT_OK(IxoraHlDtmfSend(0, 0, "123456", 1, 1, 0));
    // The string is cut off after two digits. Had the reset left any of it, 3 to 6 would turn up
    // before the 9.
    EXPECT_THAT(ReadFor(160).tones, ElementsAre(1, 2));
    ASSERT_OK(IxoraDtmfReset(0, 0));
    EXPECT_OK(IxoraDtmfSendState(0, 0));
    ASSERT_OK(IxoraDtmfSendStringAsync(0, 0, "9"));
    EXPECT_THAT(ReadFor(500).tones, ElementsAre(9));
}

TEST_P(Voice, ADigitIsReportedOnlyWhenAskedAndByItsOwnTransceiver)
{
    Start();
    const auto digitRecords = [](int milliseconds) {
        std::vector<std::pair<int, int>> sourceAndCode;
        for (int i = 0; i < milliseconds; ++i) {
            IxoraDelay(1);
            while (const std::optional<Received> record = Read()) {
                if (record->header.fmType == IXORA_FM_DTMF) {
                    sourceAndCode.emplace_back(record->header.fmSrc, record->data[0]);
                }
            }
        }
        return sourceAndCode;
    };
    // Turning the report off stops the record but not the detection: the digit can still be
    // fetched.
    ASSERT_OK(IxoraDtmfSetReport(0, 1, 0));
    ASSERT_OK(IxoraHlDtmfSend(0, 0, "*", 1, 0, 0));
    EXPECT_THAT(digitRecords(200), IsEmpty());
    char digit = 0;
    EXPECT_OK(IxoraDtmfGetDigit(0, 1, &digit));
    EXPECT_EQ(digit, '*');

    ASSERT_OK(IxoraDtmfSetReport(0, 1, 1));
    ASSERT_OK(IxoraDtmfSendStringAsync(0, 0, "0"));
    EXPECT_THAT(digitRecords(200), ElementsAre(std::pair(IXORA_SRC_DT1, 10)));
}

// The detection path says whether a digit becomes a record as well, and a restart of the driver keeps that
// choice while it forgets the digit that was waiting. The digit itself is there to take either way.
TEST_F(Dtmf, ThePathSaysWhetherDigitsAreReportedAndARestartKeepsIt)
{
    Start();
    const struct {
        int16_t pathMode;
        bool restart;
        std::vector<int> records;
    } cases[] = {
        {IXORA_PATH_DTMF, false, {}},
        {IXORA_PATH_DTMF_REPORTED, false, {12}},
        {IXORA_PATH_DTMF, true, {}},
        {IXORA_PATH_DTMF_REPORTED, true, {12}},
    };
    for (const auto& c : cases) {
        ASSERT_OK(IxoraHlCodecPath(0, 1, 0, 0, c.pathMode));
        char digit = 0;
        if (c.restart) {
            // Leaves a 9 waiting, which the restart has to forget.
            ASSERT_OK(IxoraHlDtmfSend(0, 0, "9", 1, 0, 0));
            ReadFor(200);
            IxoraDrvStop();
            ASSERT_OK(IxoraDrvStart(0));
            // The interrupt bit is enabled directly, for another IxoraHlCodecPath would set the
            // report choice anew and hide whether the restart kept it.
            ASSERT_OK(IxoraIntEnableBits(0, IXORA_INT_DT1));
            EXPECT_EQ(IxoraDtmfGetDigit(0, 1, &digit), IXORA_NO_DTMF_TONE) << c.pathMode;
        }
        ASSERT_OK(IxoraHlDtmfSend(0, 0, "#", 1, 0, 0));
        EXPECT_EQ(ReadFor(200).tones, c.records) << c.pathMode << " " << c.restart;
        EXPECT_OK(IxoraDtmfGetDigit(0, 1, &digit));
        EXPECT_EQ(digit, '#');
    }
}

TEST_F(Dtmf, TheCallersOnAndOffTimesReachTheLine)
{
    Fit("record = line.raw");
    Start();
    ASSERT_OK(IxoraDtmfSendString(0, 0, "159", 70, 30));
    ASSERT_OK(IxoraDtmfSendString(0, 0, "#", 25, 110));
    ASSERT_OK(IxoraDtmfSendString(0, 0, "0", 45, 0)); // shows where the last off time ends

    const std::string sent = RecordedSlot(kVoiceSlot);
    std::vector<long> on;
    std::vector<long> off;
    const std::vector<Stretch> stretches = SoundingStretches(sent);
    for (size_t i = 0; i < stretches.size(); ++i) {
        on.push_back(std::lround(static_cast<double>(stretches[i].end - stretches[i].begin) / kSamplesPerMs));
        // A pause runs from the end of one stretch to the beginning of the next, so five digits
        // give four pauses, and the off time of the last digit is not measured.
        if (i > 0) {
            off.push_back(
                std::lround(static_cast<double>(stretches[i].begin - stretches[i - 1].end) / kSamplesPerMs));
        }
    }
    EXPECT_THAT(on, ElementsAre(70, 70, 70, 25, 45));
    EXPECT_THAT(off, ElementsAre(30, 30, 30, 110));
    EXPECT_EQ(DecodeDtmf(sent), "159#0");
}

TEST_F(Codec, EveryDigitSoundsItsPublishedPair)
{
    // The published DTMF and MF pairs of the digits, where KP is 'k' and ST is 's'. A digit that has no pair
    // in its table sounds nothing.
    using Play = IxoraRc (*)(int16_t, int16_t, int16_t);
    struct Tone {
        Play play;
        char digit;
        std::vector<double> hertz;
    };
    const Play dtmf = IxoraCodecPlayDtmf;
    const Play mf = IxoraCodecPlayMf;
    // Each pair stands lowest first, since the tones heard are sorted and then compared by
    // position.
    const std::vector<Tone> published = {
        {dtmf, '1', {697, 1209}},
        {dtmf, '2', {697, 1336}},
        {dtmf, '3', {697, 1477}},
        {dtmf, '4', {770, 1209}},
        {dtmf, '5', {770, 1336}},
        {dtmf, '6', {770, 1477}},
        {dtmf, '7', {852, 1209}},
        {dtmf, '8', {852, 1336}},
        {dtmf, '9', {852, 1477}},
        {dtmf, '0', {941, 1336}},
        {dtmf, '*', {941, 1209}},
        {dtmf, '#', {941, 1477}},
        {dtmf, 'k', {}},
        {dtmf, 's', {}},
        {mf, '1', {700, 900}},
        {mf, '2', {700, 1100}},
        {mf, '3', {900, 1100}},
        {mf, '4', {700, 1300}},
        {mf, '5', {900, 1300}},
        {mf, '6', {1100, 1300}},
        {mf, '7', {700, 1500}},
        {mf, '8', {900, 1500}},
        {mf, '9', {1100, 1500}},
        {mf, '0', {1300, 1500}},
        {mf, '*', {}},
        {mf, '#', {}},
        {mf, 'k', {1100, 1700}},
        {mf, 's', {1500, 1700}},
    };
    Fit("record = line.raw");
    Start();
    for (const Tone& tone : published) {
        ASSERT_OK(tone.play(0, 0, tone.digit));
        IxoraDelay(150);
        ASSERT_OK(IxoraCodecStopTone(0, 0));
        // Without this pause two neighbouring digits could merge into one stretch.
        IxoraDelay(30);
    }

    const std::string sent = RecordedSlot(kVoiceSlot);
    const std::vector<Stretch> stretches = SoundingStretches(sent);
    auto stretch = stretches.begin();
    for (const Tone& tone : published) {
        // A digit without a pair must leave no stretch, so the iterator stays where it is. If it
        // did sound, the digits behind it would be compared with the wrong stretches, or one
        // stretch would be left over at the end.
        if (tone.hertz.empty()) {
            continue;
        }
        ASSERT_NE(stretch, stretches.end()) << "no sound for " << tone.digit;
        std::vector<double> heard =
            StrongestTones(sent.substr(stretch->begin, stretch->end - stretch->begin), 2);
        std::ranges::sort(heard);
        ++stretch;
        ASSERT_EQ(heard.size(), 2U);
        for (size_t i = 0; i < heard.size(); ++i) {
            // The generator's steps of 7.8125 Hz put each tone within 0.7 % of its published frequency.
            EXPECT_NEAR(heard[i], tone.hertz[i], tone.hertz[i] * 0.007) << tone.digit;
        }
    }
    EXPECT_EQ(stretch, stretches.end()) << "sound where there should be none";
}

TEST_F(Codec, CallsReachTheirRegistersThroughTheSerialPort)
{
    StartBoard();
    // The values come from the simulated codecs and not through the driver. They stand in the
    // order of the numbers listed here, so the third value in each check is register 15.
    const auto registers = [](int codec) {
        std::vector<int> values;
        for (const int number : {10, 14, 15, 16, 18, 19, 24, 25, 26, 27}) {
            values.push_back(Hardware().state.devices.codecs[codec].Register(number));
        }
        return values;
    };
    ASSERT_OK(IxoraHlCodecPath(0, 0, 1, 0, IXORA_PATH_VOICE));
    ASSERT_OK(IxoraCodecInit(0, 1, 0, 1));
    // Gains of 7 and -3 arrive in register 10 as 0x37.
    ASSERT_OK(IxoraCodecSetGains(0, 0, 7, -3));
    // ST is 1500 and 1700 Hz. In steps of 7.8125 Hz these are 192, or 0xC0, and 217.6, which is
    // held as 217, or 0xD9, and sounds at 1695 Hz.
    ASSERT_OK(IxoraCodecPlayMf(0, 1, 's'));
    ASSERT_OK(IxoraCodecR19Bit2On(0, 1));
    EXPECT_THAT(registers(0), ElementsAre(0x37, 0x40, 0x20, 0x40, 0x01, 0x81, 0, 0x48, 0, 0));
    EXPECT_THAT(registers(1), ElementsAre(0, 0x44, 0x10, 0x40, 0x0C, 0x04, 0xC0, 0x88, 0xC0, 0xD9));
    ASSERT_OK(IxoraHlCodecReset(0, 1));
    // The reset brings the other registers listed to 0, but register 25 still reads 0x88.
    EXPECT_THAT(registers(1), ElementsAre(0, 0, 0, 0, 0, 0, 0, 0x88, 0, 0));

    // Setting up codec 0 tells codec 1 which of the two it is; the path bits leave that alone.
    ASSERT_OK(IxoraCodecInit(0, 0, 1, 1));
    ASSERT_OK(IxoraCodecSetGains(0, 0, 0, 0));
    ASSERT_OK(IxoraCodecR14On(0, 1));
    ASSERT_OK(IxoraCodecR14Off(0, 1));
    ASSERT_OK(IxoraCodecR18On(0, 1));
    EXPECT_THAT(registers(0), ElementsAre(0, 0x40, 0x30, 0x40, 0x01, 0x81, 0, 0x48, 0, 0));
    EXPECT_THAT(registers(1), ElementsAre(0, 0x04, 0, 0x40, 0x09, 0, 0, 0x88, 0, 0));

    // The transmit gain is judged first: 8 and 1 are both out of range, yet the answer names the
    // transmit side. As a receive gain, neither 1 nor -8 is accepted.
    EXPECT_EQ(IxoraCodecSetGains(0, 0, 8, 1), IXORA_BAD_TX_GAIN);
    EXPECT_EQ(IxoraCodecSetGains(0, 0, 0, 1), IXORA_BAD_RX_GAIN);
    EXPECT_EQ(IxoraCodecSetGains(0, 0, 0, -8), IXORA_BAD_RX_GAIN);
    EXPECT_EQ(IxoraCodecInit(0, 0, 0, 2), IXORA_BAD_CODE);
    EXPECT_EQ(IxoraCodecPlayDtmf(0, 0, '?'), IXORA_BAD_TONE);
    EXPECT_EQ(IxoraDtmfSetReport(0, 2, 1), IXORA_BAD_DTMF);
}
