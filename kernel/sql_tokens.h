// The kernel's cut of a statement text into tokens that know quotes, so
// that a word inside a string or a quoted name is never taken for a
// keyword. Shared by the dialect's tables and the reading of a
// statement's shape.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class Tok { kWord, kNumber, kString, kQuoted, kPunct, kSpace };

struct Token {
  Tok kind;
  size_t begin, end;  // byte range in the text
};

std::vector<Token> tokenize(std::string_view s);

// The tokens without the blanks between them.
std::vector<Token> significant(const std::vector<Token>& all);

// A word equal to `word` (upper case) in any case.
bool is_word(std::string_view s, const Token& t, const char* word);
bool is_punct(std::string_view s, const Token& t, char c);

// A name: a word or a quoted name.
bool is_name(const Token& t);
// The text of a token; of a quoted name or a string without its quotes,
// a doubled quote inside taken once.
std::string name_text(std::string_view s, const Token& t);
