// The on-board processor: a real-mode x86 that executes from board memory. It knows the instructions that
// this project's routines use and stops on any other. The bootstrap in flash is not run: a reset leaves the
// processor where the bootstrap would, with a stack, waiting for the host's interrupt. Of the flags only
// the interrupt flag is kept, and of its interrupt controller only in-service and end-of-interrupt. Whether
// it runs, and its watchdogs, are the board's: nothing there feeds a watchdog unless a setting says so.
#pragma once

#include "ram.h"

namespace sim {

class Processor {
public:
    enum class Phase : uint8_t { Waiting, Executing, Stopped };
    enum Register { kAx, kCx, kDx, kBx, kSp, kBp, kSi, kDi };
    enum Segment { kEs, kCs, kSs, kDs };

    Processor() { registers_[kSp] = kBootstrapStack; }

    // Whether every field holds a value that the processor can come to: a saved state may have been changed.
    bool Intact() const { return phase_ <= Phase::Stopped && IsBool(requested_) && IsBool(inService_); }

    Phase CurrentPhase() const { return phase_; }
    uint32_t NextInstruction() const { return Linear(kCs, ip_); }

    void Interrupt() { requested_ = true; }

    // Its I/O ports are the board's registers.
    template <typename Board>
    void RunFrame(Ram& ram, Board& board)
    {
        if (requested_ && !inService_ && (flags_ & kInterruptFlag) != 0 && phase_ != Phase::Stopped) {
            EnterInterrupt(ram);
        }
        for (int i = 0; i < kInstructionsPerFrame && phase_ == Phase::Executing; ++i) {
            Execute(ram, board);
        }
    }

private:
    static constexpr int kInstructionsPerFrame = 250;
    static constexpr uint16_t kBootstrapStack = 0x1000;
    static constexpr uint16_t kInterruptFlag = 0x0200;
    static constexpr uint32_t kHostVector = 9;
    static constexpr uint16_t kInterruptControllerPort = 0x20;
    static constexpr uint8_t kEndOfInterrupt = 0x20;

    // Where the bootstrap waits. Coming back there ends the execution of board memory.
    static constexpr uint16_t kBootstrapSegment = 0xFFFF;

    enum Opcode : uint8_t {
        kPushDs = 0x1E,
        kPopDs = 0x1F,
        kPushRegister = 0x50,
        kPopRegister = 0x58,
        kMoveToSegment = 0x8E,
        kStoreAx = 0xA3,
        kLoadByteRegister = 0xB0,
        kLoadRegister = 0xB8,
        kInterruptReturn = 0xCF,
        kOutToPort = 0xE6,
        kJumpFar = 0xEA,
        kJumpShort = 0xEB,
        kInFromDx = 0xEC,
        kOutToDx = 0xEE,
        kHalt = 0xF4,
        kDisableInterrupts = 0xFA,
        kClearDirection = 0xFC,
    };

    uint32_t Linear(Segment segment, uint16_t offset) const { return segments_[segment] * 16U + offset; }

    template <typename T>
    T Fetch(const Ram& ram)
    {
        const T value = ram.Read<T>(NextInstruction());
        ip_ += sizeof(T);
        return value;
    }

    void Push(Ram& ram, uint16_t value) { ram.Write(Linear(kSs, registers_[kSp] -= 2), value); }

    uint16_t Pop(const Ram& ram)
    {
        const auto value = ram.Read<uint16_t>(Linear(kSs, registers_[kSp]));
        registers_[kSp] += 2;
        return value;
    }

    // 0 to 3 are AL, CL, DL and BL; 4 to 7 their upper halves.
    void SetByteRegister(int number, uint8_t value)
    {
        uint16_t& whole = registers_[number % 4];
        whole = number < 4 ? (whole & 0xFF00) | value : (whole & 0x00FF) | value << 8;
    }

    void JumpFar(uint16_t segment, uint16_t offset)
    {
        segments_[kCs] = segment;
        ip_ = offset;
        phase_ = segment == kBootstrapSegment ? Phase::Waiting : Phase::Executing;
    }

    void EnterInterrupt(Ram& ram)
    {
        requested_ = false;
        inService_ = true;
        Push(ram, flags_);
        Push(ram, segments_[kCs]);
        Push(ram, ip_);
        flags_ &= ~kInterruptFlag;
        JumpFar(ram.Read<uint16_t>(4 * kHostVector + 2), ram.Read<uint16_t>(4 * kHostVector));
    }

    template <typename Board>
    void Out(Board& board, uint16_t port)
    {
        const uint8_t value = registers_[kAx] & 0xFF;
        if (port == kInterruptControllerPort && value == kEndOfInterrupt) {
            inService_ = false;
        }
        board.WriteRegister(port, value);
    }

    // Only the form whose source is a register, and whose destination is not CS.
    void MoveToSegment(uint8_t operands)
    {
        const int segment = operands >> 3 & 7;
        if (operands >> 6 != 3 || segment > kDs || segment == kCs) {
            phase_ = Phase::Stopped;
        } else {
            segments_[segment] = registers_[operands & 7];
        }
    }

    // The instructions that carry a register's number in their low three bits.
    bool ExecuteOnRegister(Ram& ram, uint8_t opcode)
    {
        const int number = opcode & 7;
        switch (opcode & ~7) {
        case kPushRegister:
            Push(ram, registers_[number]);
            return true;
        case kPopRegister:
            registers_[number] = Pop(ram);
            return true;
        case kLoadByteRegister:
            SetByteRegister(number, Fetch<uint8_t>(ram));
            return true;
        case kLoadRegister:
            registers_[number] = Fetch<uint16_t>(ram);
            return true;
        default:
            return false;
        }
    }

    template <typename Board>
    void Execute(Ram& ram, Board& board)
    {
        const auto opcode = Fetch<uint8_t>(ram);
        switch (opcode) {
        case kPushDs:
            Push(ram, segments_[kDs]);
            break;
        case kPopDs:
            segments_[kDs] = Pop(ram);
            break;
        case kMoveToSegment:
            MoveToSegment(Fetch<uint8_t>(ram));
            break;
        case kStoreAx:
            ram.Write(Linear(kDs, Fetch<uint16_t>(ram)), registers_[kAx]);
            break;
        case kInFromDx:
            SetByteRegister(kAx, board.ReadRegister(registers_[kDx]));
            break;
        case kOutToDx:
            Out(board, registers_[kDx]);
            break;
        case kOutToPort:
            Out(board, Fetch<uint8_t>(ram));
            break;
        case kJumpShort:
            ip_ += Fetch<int8_t>(ram);
            break;
        case kJumpFar: {
            const auto offset = Fetch<uint16_t>(ram);
            JumpFar(Fetch<uint16_t>(ram), offset);
            break;
        }
        case kInterruptReturn: {
            const uint16_t offset = Pop(ram);
            JumpFar(Pop(ram), offset);
            flags_ = Pop(ram);
            break;
        }
        case kHalt:
            phase_ = Phase::Waiting;
            break;
        case kDisableInterrupts:
            flags_ &= ~kInterruptFlag;
            break;
        case kClearDirection:
            break;
        default:
            if (!ExecuteOnRegister(ram, opcode)) {
                phase_ = Phase::Stopped;
            }
        }
    }

    Phase phase_ = Phase::Waiting;
    bool requested_ = false;
    bool inService_ = false;
    [[maybe_unused]] uint8_t unused_ = 0;
    uint16_t flags_ = kInterruptFlag;
    uint16_t ip_ = 0;
    std::array<uint16_t, 8> registers_{};
    std::array<uint16_t, 4> segments_{0, kBootstrapSegment, 0, 0};
};

} // namespace sim
