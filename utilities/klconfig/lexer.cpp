#include "lexer.h"

#include "platform.h"

#include <cctype>
#include <string_view>

namespace {

constexpr size_t kLongestToken = 255;

int Read(Lexer& lexer)
{
    const int character = std::getc(lexer.file);
    lexer.line += character == '\n' ? 1 : 0;
    return std::tolower(character);
}

int Peek(const Lexer& lexer) { return std::tolower(std::ungetc(std::getc(lexer.file), lexer.file)); }

// It stops as soon as the text is too long.
void ReadWhile(Lexer& lexer, std::string& text, bool (*belongs)(int))
{
    while (text.size() <= kLongestToken && belongs(Peek(lexer))) {
        text += static_cast<char>(Read(lexer));
    }
}

// The first character of the next token.
int SkipBlanksAndComments(Lexer& lexer)
{
    while (true) {
        const int character = Read(lexer);
        if (character == '/' && Peek(lexer) == '/') {
            while (Peek(lexer) != '\n' && Peek(lexer) != EOF) {
                Read(lexer);
            }
        } else if (std::isspace(character) == 0) {
            return character;
        }
    }
}

void SkipString(Lexer& lexer)
{
    for (int character = Read(lexer); character != '"'; character = Read(lexer)) {
        if (character == '\n' || character == EOF) {
            ReportParseError(lexer, "String without closing quote");
            return;
        }
        if (character == '\\') {
            Read(lexer);
        }
    }
}

bool IsDecimalDigit(int c) { return std::isdigit(c) != 0; }
bool IsHexDigit(int c) { return std::isxdigit(c) != 0; }
bool IsBinaryDigit(int c) { return c == '0' || c == '1'; }

// Decimal, octal with a leading 0, hexadecimal with an x after the first digit, or binary with a b. The value
// is what the run-time reads from the text, so 08 is 0 and 5x10 is 5; a binary number is worth its digits
// after the b.
void ReadNumber(Lexer& lexer, Token& token)
{
    const int marker = Peek(lexer);
    const bool binary = marker == 'b';
    if (marker == 'x' || binary) {
        token.text += static_cast<char>(Read(lexer));
    }
    ReadWhile(lexer, token.text, marker == 'x' ? IsHexDigit : binary ? IsBinaryDigit : IsDecimalDigit);
    token.kind = Token::kNumber;
    const std::string_view text = token.text;
    token.number = (binary ? platform::ParseLong(text.substr(2), 2) : platform::ParseLong(text)).Unsigned();
}

} // namespace

Token NextToken(Lexer& lexer)
{
    const int first = SkipBlanksAndComments(lexer);
    lexer.tokenLine = lexer.line;
    if (first == EOF) {
        return {Token::kEnd};
    }
    if (first == '"') {
        SkipString(lexer);
        return {Token::kOther};
    }
    Token token{Token::kText, std::string(1, static_cast<char>(first))};
    if (std::isalpha(first) != 0) {
        ReadWhile(lexer, token.text, [](int c) { return std::isalnum(c) != 0 || c == '_'; });
    } else if (std::isdigit(first) != 0) {
        ReadNumber(lexer, token);
    }
    if (token.text.size() > kLongestToken) {
        ReportParseError(lexer, "Token too long");
        return {Token::kOther};
    }
    return token;
}

void ReportParseError(Lexer& lexer, const char* message)
{
    lexer.errorReported = true;
    std::printf("Error near line %d: %s\n", lexer.tokenLine, message);
}
