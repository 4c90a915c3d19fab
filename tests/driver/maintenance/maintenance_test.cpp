#include "../driver_test.h"

using Maintenance = DriverTest;

TEST_F(Maintenance, TheUserAreaTakesItsSectorAndNoMore)
{
    StartBoard();
    const std::string bytes = RandomBytes(0x8001, 1);
    ASSERT_OK(IxoraFlashWriteUserArea(0, "old", 3));
    ASSERT_OK(IxoraFlashWriteUserArea(0, bytes.data(), 0x8000));
    EXPECT_EQ(IxoraFlashWriteUserArea(0, bytes.data(), 0x8001), IXORA_TOO_LARGE_FOR_FLASH);
    EXPECT_EQ(IxoraMemCompare(0, 0x3FF0000, bytes.data(), 0x8000), 0);
}

TEST_F(Maintenance, TheInfoBlockSurvivesAChipEraseByWayOfACopy)
{
    StartBoard();
    LpuInfoBlock saved;
    LpuInfoBlock erased;
    ASSERT_OK(IxoraLpuInfoRead(0, &saved));
    ASSERT_OK(IxoraFlashEraseChip(0));
    EXPECT_EQ(IxoraLpuBoot(0, 1), IXORA_BAD_BOOT_VECTOR);
    ASSERT_OK(IxoraLpuInfoRead(0, &erased));
    EXPECT_EQ(IxoraLpuInfoWrite(0, &erased), IXORA_FLASH_WRITE_FAILED);
    ASSERT_OK(IxoraLpuInfoWrite(0, &saved));
    EXPECT_OK(IxoraLpuBoot(0, 1));
}

// The pool is laid out as in the other build, but no data ID gets a buffer of it: all of it counts as free.
TEST_F(Maintenance, ThereIsNoDataPool)
{
    StartBoard();
    ASSERT_OK(InitHdlc());
    uint16_t dataId = 0;
    int16_t buffers = 0;
    EXPECT_EQ(IxoraDataIdAllocate(0, 1, &dataId, &buffers), IXORA_NO_MEMORY);
    uint32_t total = 0, allocated = 0, free = 0;
    ASSERT_OK(IxoraDataPoolStatus(0, &total, &allocated, &free));
    EXPECT_GT(total, 0U);
    EXPECT_EQ(allocated, 0U);
    EXPECT_EQ(free, total);
}

// The bounds of each sector, from the sector table: a word at either end counts for its sector alone, and
// goes with that sector's erase alone.
TEST_F(Maintenance, EachSectorCountsAndErasesItsOwnWords)
{
    constexpr std::pair<uint32_t, uint32_t> kSectors[] = {
        {0x3F80000, 0x10000}, {0x3F90000, 0x10000}, {0x3FA0000, 0x10000}, {0x3FB0000, 0x10000},
        {0x3FC0000, 0x10000}, {0x3FD0000, 0x10000}, {0x3FE0000, 0x10000}, {0x3FF0000, 0x8000},
        {0x3FF8000, 0x2000},  {0x3FFA000, 0x2000},  {0x3FFC000, 0x4000},
    };
    const auto count = [](int16_t sector) {
        uint32_t words = 0;
        EXPECT_OK(IxoraFlashCountSectorWords(0, sector, &words));
        return words;
    };
    StartBoard();
    ASSERT_OK(IxoraFlashEraseChip(0));
    for (const auto& [start, size] : kSectors) {
        ASSERT_OK(IxoraFlashWriteWord(0, start, 0x1111));
        ASSERT_OK(IxoraFlashWriteWord(0, start + size - 2, 0x2222));
    }
    constexpr int16_t kLastSector = 10;
    static_assert(std::size(kSectors) == kLastSector + 1);
    for (int16_t sector = 0; sector <= kLastSector; ++sector) {
        EXPECT_EQ(count(sector), 2U) << sector;
        ASSERT_OK(IxoraFlashEraseSector(0, sector));
        EXPECT_EQ(count(sector), 0U) << sector;
        if (sector < kLastSector) {
            EXPECT_EQ(count(sector + 1), 2U) << sector;
        }
    }
}
