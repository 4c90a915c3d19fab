// The command file's tokens. The language is free-form, in any case, with // comments.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct Token {
    // Text is a word or a single character. Nothing in the grammar takes the rest, such as strings.
    enum Kind { kEnd, kText, kNumber, kOther };

    Kind kind = kEnd;
    std::string text = {}; // in lower case
    uint32_t number = 0;   // saturated at 32 bits
};

struct Lexer {
    std::FILE* file;
    int line = 1;
    int tokenLine = 1; // where the latest token began
    bool errorReported = false;
};

Token NextToken(Lexer& lexer);

// Prints the message with the line of the latest token. It stops nothing.
void ReportParseError(Lexer& lexer, const char* message);
