// A transparent stream has no frames, so CLRDEMO puts a signature block before its file and one behind it.
#pragma once

#include <string>

std::string SignatureBlock();

// Copies what lies between the first block in the scratch file and the last one. Every failure ends the
// program.
void StripSignatures(const char* scratchName, const char* outputName);
