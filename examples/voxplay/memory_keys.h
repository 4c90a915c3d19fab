// The keys that show data IDs by themselves: blocks of board memory that a program allocates and fills.
#pragma once

void AllocateBlock();
void WriteBlock();
void ReadBlock();
void FreeBlock();
void ShowPoolUsage();
void ShowBlockUsage();
