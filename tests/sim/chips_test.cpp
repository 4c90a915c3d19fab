// What a correct driver never makes the chips do, and what must match published values.
#include "board.h"
#include "interrupt_controllers.h"

#include <gtest/gtest.h>

using namespace sim;

// Each case but the first alters one thing: a stream too short, a wrong digit after the leading
// ones, a wrong closing digit, or a count of zero.
TEST(Fpga, TakesOnlyAWholeWellFormedStream)
{
    const auto loads = [](uint64_t header, int clocks) {
        Fpga fpga;
        for (int i = 0; i < clocks; ++i) {
            // The 40-bit header goes in from its top bit down, then ones only. Testing i >= 40
            // first also keeps the shift count from going negative.
            fpga.Clock(i >= 40 || (header >> (39 - i) & 1) != 0);
        }
        return fpga.Loaded();
    };
    EXPECT_TRUE(loads(0xFF'2'0003E8'F, 1020));
    // The header's count, 0x0003E8, is 1000, so 999 clocks end one short of it.
    EXPECT_FALSE(loads(0xFF'2'0003E8'F, 999));
    EXPECT_FALSE(loads(0xFF'3'0003E8'F, 1020));
    EXPECT_FALSE(loads(0xFF'2'0003E8'7, 1020));
    EXPECT_FALSE(loads(0xFF'2'000000'F, 1020));
}

TEST(InterruptControllers, RememberEdgesAndBlockUntilEndOfInterrupt)
{
    using Pic = InterruptControllers;
    Pic pic;
    pic.SetLines(1 << 5 | 1 << 10);
    pic.SetLines(0);
    // Both edges came and went while masked; they are held back here, not lost.
    EXPECT_EQ(pic.Acknowledge(), std::nullopt);
    pic.WriteMask(Pic::kMasterMask, 0);
    pic.WriteMask(Pic::kSlaveMask, 0);
    // IRQ 10 is the slave's input 2, hence 0x70 + 2.
    EXPECT_EQ(pic.Acknowledge(), 0x72) << "the cascade outranks IRQ 5";
    EXPECT_EQ(pic.Acknowledge(), std::nullopt);

    pic.SetLines(1 << 10);
    // This ends only the master's cascade level, so IRQ 5 gets through as 8 + 5, while the new
    // edge on IRQ 10 waits for the slave.
    pic.WriteCommand(Pic::kMasterCommand, 0x20);
    EXPECT_EQ(pic.Acknowledge(), 0x0D) << "the slave is still in service";
    pic.WriteCommand(Pic::kSlaveCommand, 0x20);
    EXPECT_EQ(pic.Acknowledge(), 0x72);
    // The master needs two, as both the cascade and IRQ 5 are in service there.
    for (const uint16_t port : {Pic::kSlaveCommand, Pic::kMasterCommand, Pic::kMasterCommand}) {
        pic.WriteCommand(port, 0x20);
    }
    pic.SetLines(1 << 10);
    EXPECT_EQ(pic.Acknowledge(), std::nullopt) << "a level is no edge";
}

TEST(G711, MatchesThePublishedTables)
{
    EXPECT_EQ(std::tuple(DecodeMuLaw(0x80), DecodeMuLaw(0x00), DecodeMuLaw(0xFF), DecodeMuLaw(0xFE)),
              std::tuple(32124, -32124, 0, 8));
    EXPECT_EQ(std::tuple(DecodeALaw(0xAA), DecodeALaw(0x2A), DecodeALaw(0xD5)), std::tuple(32256, -32256, 8));
    for (int code = 0; code < 256; ++code) {
        // 0x7F decodes to minus zero, which an int can't tell from 0xFF's zero, so it comes back
        // as 0xFF.
        EXPECT_EQ(EncodeMuLaw(DecodeMuLaw(code)), code == 0x7F ? 0xFF : code);
        EXPECT_EQ(EncodeALaw(DecodeALaw(code)), code);
    }
}

// Under the sanitizers, this is the test that no address or count can make a chip overrun.
TEST(Board, SurvivesNoiseInItsMemoryAndRegisters)
{
    const Duration sinceFrame{};
    const auto board = std::make_unique<Board>(0x280, sinceFrame);
    Ram& ram = board->state.ram;
    Noise noise;
    for (uint32_t address = 0; address < Ram::kSize; address += 4) {
        const uint32_t word = noise.Next();
        // Six words in seven stay below the RAM's size plus 0x1000, so that as addresses they
        // mostly land in RAM and sometimes just past its end.
        ram.Write(address, address % 28 == 0 ? word : word % (Ram::kSize + 0x1000));
    }
    for (int round = 0; round < 3000; ++round) {
        board->state.hdlc.Request(noise.Next() % Ram::kSize & ~3U, false);
        // The processor starts afresh each round, but the RAM keeps what earlier rounds did to it.
        board->state.processor = {};
        board->state.processor.Interrupt();
        ram.Write(4 * 9, static_cast<uint32_t>(noise.Next()));
        for (int frame = 0; frame < 10; ++frame) {
            Slots slots;
            std::ranges::generate(slots, [&] { return noise.Next(); });
            board->state.hdlc.RunFrame(ram, slots);
            board->state.processor.RunFrame(ram, *board);
            for (int i = 0; i < 20; ++i) {
                board->WriteRegister(0x1F0 + noise.Next() % 0x30, noise.Next());
                board->ReadRegister(noise.Next() % 0x400);
            }
            board->RunFrame();
        }
    }
    // Without this, a controller that ignored the noise would pass too.
    EXPECT_TRUE(board->state.hdlc.TakeInterrupt() || board->state.latchedSources != 0)
        << "the controller took part";
}
