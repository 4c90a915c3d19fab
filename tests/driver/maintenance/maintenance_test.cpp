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

TEST_F(Maintenance, ThereIsNoDataPool)
{
    StartBoard();
    ASSERT_OK(InitHdlc());
    uint16_t dataId = 0;
    int16_t buffers = 0;
    EXPECT_EQ(IxoraDataIdAllocate(0, 1, &dataId, &buffers), IXORA_NO_MEMORY);
}
