// Info records as lines:   0 Src: 001 #007 00:01:02.50 [00] HDLC 01 02 03
#include "demokit.h"

#include <algorithm>

namespace {

// Turns what the driver reports into log lines. ReadRecord fills a record from a reader that the
// caller may choose, and LogRecord writes the head, then a body through a function that the caller
// may replace, then the line end. WatchLayer1 polls the lines separately and remembers what it
// last printed, so a steady state is logged once.
struct SourceLabel {
    int16_t source;
    const char* label;
};

constexpr SourceLabel kSourceLabels[] = {
    {IXORA_SRC_CTL, "CTL "}, {IXORA_SRC_LI0, "Li0 "}, {IXORA_SRC_LI1, "Li1 "}, {IXORA_SRC_DT0, "DT0 "},
    {IXORA_SRC_DT1, "DT1 "}, {IXORA_SRC_CD0, "CD0 "}, {IXORA_SRC_CD1, "CD1 "}, {IXORA_SRC_LPU, "LPU "},
    {IXORA_SRC_TSS, "TSS "}, {IXORA_SRC_DRV, "DRV "},
};

const char* LabelOf(int16_t source)
{
    const SourceLabel* entry = std::ranges::find(kSourceLabels, source, &SourceLabel::source);
    return entry != std::end(kSourceLabels) ? entry->label : "Unknown source type ";
}

} // namespace

// Lowest byte first: 01 02 03 04 gives 0x04030201. The top byte is widened to unsigned before the
// shift, since 0x80 or more would not fit a signed int there. The length is not checked here, so
// that is up to the caller.
uint32_t Record::Word() const
{
    return buffer[0] | buffer[1] << 8 | buffer[2] << 16 | uint32_t{buffer[3]} << 24;
}

std::optional<Record> ReadRecord(uint16_t bufferSize, InfoReader read)
{
    Record record{};
    if (read(record.buffer.data(), bufferSize, &record.header) == IXORA_NO_DATA) {
        return std::nullopt;
    }
    // The header keeps the length as reported, while size is what the buffer can hold: a length of
    // 300 read into 256 bytes gives a size of 256.
    record.size = std::min(record.header.length, bufferSize);
    return record;
}

void LogRecordHead(const InfoHeader& header)
{
    LogPrint("%d Src: ", header.board);
    if (header.fmSrc < IXORA_PIPES) {
        LogPrint("%.3d ", header.fmSrc);
    } else {
        LogPrint("%s", LabelOf(header.fmSrc));
    }
    LogPrint("#%03d %02d:%02d:%02d.%02d [%.2X] ", header.sequence, header.hours, header.minutes,
             header.seconds, header.hundredths, header.fmStatus);
}

// Both lines run in one mode, so Li0's wording serves for the codes of either.
void LogRecordBody(const Record& record)
{
    switch (record.header.fmType) {
    case IXORA_FM_FRAME:
        LogPrint("HDLC ");
        for (const uint8_t byte : record.Data()) {
            LogPrint("%02X ", byte);
        }
        break;
    case IXORA_FM_STATUS:
        LogPrint("Status %02X \"%s\"", record.buffer[0], IxoraInfoText(kBoard, 0, record.buffer[0]));
        break;
    case IXORA_FM_DTMF:
        LogPrint("DTMF digit %02X ", record.buffer[0]);
        break;
    default:
        LogPrint("Error: Invalid fmType");
    }
}

void LogRecord(const Record& record, void (*logBody)(const Record&))
{
    LogRecordHead(record.header);
    logBody(record);
    LogPrint("\n");
}

void WatchLayer1(IxoraRc (*status)(int16_t, int16_t))
{
    // Starts at zero, so a line whose first state is zero prints nothing until it changes.
    static std::array<IxoraRc, IXORA_LIS> lastPrinted{};
    for (int16_t li = 0; li < IXORA_LIS; ++li) {
        if (const IxoraRc state = status(kBoard, li); state != lastPrinted[li]) {
            LogPrint("Li:%d Layer 1 status = %s\n", li, state == IXORA_L1_DOWN ? "Down" : "OK");
            lastPrinted[li] = state;
        }
    }
}

void PrintInfoRecord()
{
    if (const std::optional<Record> record = ReadRecord()) {
        LogRecord(*record);
    }
    WatchLayer1();
}

// Unlike PrintInfoRecord, this polls layer 1 only on a turn that finds no record.
bool PrintInfoRecordOrWatch(uint16_t bufferSize)
{
    const std::optional<Record> record = ReadRecord(bufferSize);
    if (record) {
        LogRecord(*record);
    } else {
        WatchLayer1();
    }
    return record.has_value();
}
