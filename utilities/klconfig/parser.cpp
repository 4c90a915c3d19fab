#include "parser.h"

#include "lexer.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

// ---- The settings

struct Word {
    std::string_view name;
    uint16_t value;
};
using Words = std::span<const Word>;

struct Range {
    uint32_t most;
    const char* complaint;
};

// It takes one of the words or, if there are none, a number in the range.
struct Setting {
    std::string_view name;
    void (*store)(LiConfig&, uint32_t);
    Words words;
    Range range = {};
};

constexpr Word kClockSources[] = {
    {"internal", IXORA_CLOCK_INTERNAL},
    {"mvip_master_clk", IXORA_CLOCK_MVIP_MASTER},
    {"mvip_sec_clk", IXORA_CLOCK_MVIP_SECONDARY},
    {"li0", IXORA_CLOCK_LI0},
    {"li1", IXORA_CLOCK_LI1},
    {"external_8k", IXORA_CLOCK_EXTERNAL_8K},
    {"external_2m", IXORA_CLOCK_EXTERNAL_2M},
};
constexpr Word kModes[] = {{"e1", IXORA_E1}, {"t1", IXORA_T1}};
constexpr Word kYesNo[] = {{"yes", 1}, {"no", 0}};
constexpr Word kPowers[] = {{"high", 1}, {"low", 0}};
constexpr Word kE1LineCodes[] = {{"hdb3", 1}, {"ami", 0}};
constexpr Word kE1Formats[] = {{"double_frame", 0}, {"crc4_multi_frame", 1}, {"crc4_multi_frame_g706", 2}};
constexpr Word kAisRules[] = {{"g775", 1}, {"ets300233", 0}};
constexpr Word kSignaling[] = {
    {"ccs", IXORA_T1_CCS}, {"cas_cc", IXORA_T1_CAS_CC}, {"cas_br", IXORA_T1_CAS_BR}};
constexpr Word kT1LineCodes[] = {{"b8zs", 1}, {"ami", 0}};
constexpr Word kT1Formats[] = {
    {"esf", IXORA_T1_ESF}, {"f4", IXORA_T1_F4}, {"f12", IXORA_T1_F12}, {"f72", IXORA_T1_F72}};
constexpr Word kYellowAlarms[] = {{"yellow_a", 0}, {"yellow_b", 1}};
constexpr Word kLfaRules[] = {{"wrong_2_out_of_4", 0}, {"wrong_2_out_of_5", 8}, {"wrong_2_out_of_6", 16}};

constexpr Range kSiRange{0x03, "SiBits value must be in the range 0x00 - 0x03"};
constexpr Range kSaRange{0x1F, "SaBits value must be in the range 0x00 - 0x1F"};
constexpr Range kLosRange{255, "Value must be in the range 0 - 255"};
constexpr Range kLengthRange{65535, "Line length range must be in the range 0 - 65535"};
constexpr Range kMaskRange{0xFFFFFF, "Value must be in the range 0x0 - 0xFFFFFF (24 bits)"};

// The driver's layout refuses a start address whose controller area would not fit the memory limit, and the
// ROM-DOS hand-over checks it for itself, so only the bottom of memory is kept free here.
constexpr uint32_t kLowestHdlcStart = 0x8000;

template <auto Member>
void Into(LiConfig& config, uint32_t value)
{
    config.*Member = value;
}

// The field is not aligned, so it cannot be reached through a pointer.
void IntoClearChannels(LiConfig& config, uint32_t value) { config.t1ClearChannels = value; }

using C = LiConfig;

constexpr Setting kE1Settings[] = {
    {"transmitlinecode", Into<&C::e1TransmitLineCode>, kE1LineCodes},
    {"receivelinecode", Into<&C::e1ReceiveLineCode>, kE1LineCodes},
    {"transmitframeformat", Into<&C::e1TransmitFrameFormat>, Words(kE1Formats).first(2)},
    {"receiveframeformat", Into<&C::e1ReceiveFrameFormat>, kE1Formats},
    {"aisdetection", Into<&C::e1AisDetection>, kAisRules},
    {"sibits", Into<&C::e1SiBits>, {}, kSiRange},
    {"sabits", Into<&C::e1SaBits>, {}, kSaRange},
    {"extendedhdb3errordetection", Into<&C::e1ExtendedHdb3ErrorDetection>, kYesNo},
    {"automaticregainmultiframe", Into<&C::e1AutomaticRegainMultiframe>, kYesNo},
    {"autoresynchronization", Into<&C::e1AutoResynchronization>, kYesNo},
    {"automaticremotealarm", Into<&C::e1AutomaticRemoteAlarm>, kYesNo},
    {"lossensitivity", Into<&C::e1LosSensitivity>, {}, kLosRange},
    {"losrecovery", Into<&C::e1LosRecovery>, {}, kLosRange},
    {"linelength", Into<&C::e1LineLength>, {}, kLengthRange},
    {"transmitpower", Into<&C::e1TransmitPower>, kPowers},
    {"receiveequalizer", Into<&C::e1ReceiveEqualizer>, kYesNo},
};

constexpr Setting kT1Settings[] = {
    {"signalingmode", Into<&C::t1SignalingMode>, kSignaling},
    {"transmitlinecode", Into<&C::t1TransmitLineCode>, kT1LineCodes},
    {"receivelinecode", Into<&C::t1ReceiveLineCode>, kT1LineCodes},
    {"frameformat", Into<&C::t1FrameFormat>, kT1Formats},
    {"enablecrc6", Into<&C::t1EnableCrc6>, kYesNo},
    {"transmitremotealarmformat", Into<&C::t1TransmitRemoteAlarmFormat>, kYellowAlarms},
    {"receiveremotealarmformat", Into<&C::t1ReceiveRemoteAlarmFormat>, kYellowAlarms},
    {"autoresynchronization", Into<&C::t1AutoResynchronization>, kYesNo},
    {"lfasensitivity", Into<&C::t1LfaSensitivity>, kLfaRules},
    {"automaticremotealarm", Into<&C::t1AutomaticRemoteAlarm>, kYesNo},
    {"lossensitivity", Into<&C::t1LosSensitivity>, {}, kLosRange},
    {"losrecovery", Into<&C::t1LosRecovery>, {}, kLosRange},
    {"linelength", Into<&C::t1LineLength>, {}, kLengthRange},
    {"transmitpower", Into<&C::t1TransmitPower>, kPowers},
    {"receiveequalizer", Into<&C::t1ReceiveEqualizer>, kYesNo},
    {"clearchannels", IntoClearChannels, {}, kMaskRange},
};

// ---- Taking tokens. After a syntax error nothing matches any more, so the rules below simply run out.

// A token is read only when it is needed, so that a complaint about a value carries the value's own line.
struct Parser {
    Lexer lexer;
    std::optional<Token> next = {};
    bool stopped = false;
};

const Token& Peek(Parser& parser)
{
    if (!parser.next) {
        parser.next = NextToken(parser.lexer);
    }
    return *parser.next;
}

void Complain(Parser& parser, const char* message)
{
    if (!parser.stopped) {
        ReportParseError(parser.lexer, message);
    }
}

void SyntaxError(Parser& parser)
{
    Complain(parser, "syntax error");
    parser.stopped = true;
    parser.next = Token{Token::kEnd};
}

bool Accept(Parser& parser, std::string_view text)
{
    const bool matches = Peek(parser).kind == Token::kText && Peek(parser).text == text;
    if (matches) {
        parser.next.reset();
    }
    return matches;
}

void Expect(Parser& parser, std::string_view text)
{
    if (!Accept(parser, text)) {
        SyntaxError(parser);
    }
}

// Takes the name of one of the entries. Null after a syntax error.
template <typename Entry>
const Entry* LookupKeyword(Parser& parser, std::span<const Entry> entries)
{
    for (const Entry& entry : entries) {
        if (Accept(parser, entry.name)) {
            return &entry;
        }
    }
    SyntaxError(parser);
    return nullptr;
}

uint16_t ParseWord(Parser& parser, Words words)
{
    const Word* word = LookupKeyword(parser, words);
    return word != nullptr ? word->value : 0;
}

uint32_t ParseNumber(Parser& parser)
{
    const uint32_t number = Peek(parser).number;
    if (Peek(parser).kind == Token::kNumber) {
        parser.next.reset();
    } else {
        SyntaxError(parser);
    }
    return number;
}

// ---- The rules

void ParseSetting(Parser& parser, std::span<const Setting> settings, LiConfig& config)
{
    const Setting* setting = LookupKeyword(parser, settings);
    if (setting == nullptr) {
        return;
    }
    Expect(parser, "=");
    const uint32_t value = setting->words.empty() ? ParseNumber(parser) : ParseWord(parser, setting->words);
    if (setting->words.empty() && value > setting->range.most) {
        Complain(parser, setting->range.complaint);
    }
    setting->store(config, value);
}

// Returns the mode that the block was for, which is one of those allowed.
uint16_t ParseModeBlock(Parser& parser, Words allowed, LiConfig& config)
{
    Expect(parser, "mode");
    const uint16_t mode = ParseWord(parser, allowed);
    Expect(parser, "{");
    do {
        ParseSetting(parser, mode == IXORA_E1 ? kE1Settings : kT1Settings, config);
    } while (!parser.stopped && !Accept(parser, "}"));
    return mode;
}

// The block's place says which line interface it is for; its number is only checked.
void ParseLiBlock(Parser& parser, uint32_t li, LiConfig& config)
{
    Expect(parser, "li");
    const uint32_t number = ParseNumber(parser);
    Expect(parser, "{");
    Expect(parser, "defaultmode");
    do {
        Expect(parser, "=");
        config.defaultMode = ParseWord(parser, kModes);
    } while (Accept(parser, "defaultmode"));

    const uint16_t first = ParseModeBlock(parser, kModes, config);
    ParseModeBlock(parser, first == IXORA_E1 ? Words(kModes).last(1) : Words(kModes).first(1), config);
    Expect(parser, "}");
    if (number != li) {
        Complain(parser, "Wrong LI number");
    }
}

// A window keeps the low bits that its field holds. One given already, on the command line or by an earlier
// block for the board, stays.
template <typename Field>
void ParseWindowItem(Parser& parser, std::string_view keyword, Field& field)
{
    Expect(parser, keyword);
    Expect(parser, "=");
    const uint32_t value = ParseNumber(parser);
    field = field == 0 ? static_cast<Field>(value) : field;
}

void ParseBoardContents(Parser& parser, uint16_t& ioBase, BoardSettings& board)
{
    Expect(parser, "{");
    ParseWindowItem(parser, "iobaseaddress", ioBase);
    ParseWindowItem(parser, "hostmemorywindowoffset", board.hostMemWinOffset);
    ParseWindowItem(parser, "hostmemorywindowsize", board.hostMemWinSize);
    ParseWindowItem(parser, "hostiowindowoffset", board.hostIoOffset);
    ParseWindowItem(parser, "hostiowindowsize", board.hostIoWinSize);
    if (Accept(parser, "clocksource")) {
        Expect(parser, "=");
        board.config.clockSource = ParseWord(parser, kClockSources);
    }
    if (Accept(parser, "hdlcstartaddress")) {
        Expect(parser, "=");
        const uint32_t address = ParseNumber(parser);
        if (address < kLowestHdlcStart) {
            Complain(parser, "HdlcStartAddress value must be >= 0x8000");
        } else {
            board.HdlcStartAddress = address & ~3U;
        }
    }
    for (uint32_t li = 0; li < IXORA_LIS; ++li) {
        ParseLiBlock(parser, li, board.config.li[li]);
    }
    Expect(parser, "}");
}

void ParseBoardBlock(Parser& parser, ConfigSettings& settings)
{
    Expect(parser, "board");
    // The board is the number's low 16 bits. A second block for it goes on from what the first stored.
    const auto board = static_cast<int16_t>(ParseNumber(parser));
    if (board < 0 || board >= IXORA_MAX_BOARDS) {
        Complain(parser, "Invalid board Number");
        ConfigSettings discarded;
        ParseBoardContents(parser, discarded.IoBaseAddress, discarded.boards[0]);
        return;
    }
    settings.boards[board].present = true;
    settings.maxBoard = std::max(settings.maxBoard, board);
    ParseBoardContents(parser, settings.IoBaseAddress, settings.boards[board]);
}

} // namespace

bool ParseCommandFile(std::FILE* file, ConfigSettings& settings)
{
    Parser parser{{file}};
    do {
        ParseBoardBlock(parser, settings);
    } while (Peek(parser).kind != Token::kEnd);
    return !parser.lexer.errorReported;
}
