// The kernel's tokens of a statement text (see sql_tokens.h).
#include "kernel/sql_tokens.h"

#include <cctype>
#include <cstring>

namespace {

// Cuts a statement text in one pass from left to right into tokens that hold only byte ranges, so
// the helpers need the same text the tokens were cut from. The ranges join without gaps and cover
// the whole text, blanks included; significant() drops the blanks but keeps the offsets.
bool word_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

}  // namespace

std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    const size_t b = i;
    const char c = s[i];
    Tok kind;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
      kind = Tok::kSpace;
    } else if (c == '\'' || c == '"') {
      // A doubled quote stands for itself; an unterminated one runs to the end.
      ++i;
      // For 'it''s' the quote at 3 is followed by another, so i jumps to 5; the quote at 6 ends
      // the token as bytes 0 to 7.
      while (i < s.size()) {
        if (s[i] == c) {
          if (i + 1 < s.size() && s[i + 1] == c) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      kind = c == '\'' ? Tok::kString : Tok::kQuoted;
    } else if (word_start(c)) {
      while (i < s.size() && word_char(s[i])) ++i;
      kind = Tok::kWord;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
      // A sign or exponent is not part of the number: -1e5 gives punctuation, the number 1 and the
      // word e5.
      kind = Tok::kNumber;
    } else {
      ++i;
      kind = Tok::kPunct;
    }
    out.push_back(Token{kind, b, i});
  }
  return out;
}

bool is_word(std::string_view s, const Token& t, const char* word) {
  const size_t n = std::strlen(word);
  if (t.kind != Tok::kWord || t.end - t.begin != n) return false;
  for (size_t i = 0; i < n; ++i) {
    // Only the text is folded, so a lower-case letter in `word` never matches.
    if (std::toupper(static_cast<unsigned char>(s[t.begin + i])) != word[i]) return false;
  }
  return true;
}

bool is_punct(std::string_view s, const Token& t, char c) {
  // One byte is enough to compare, since <= is cut into two tokens.
  return t.kind == Tok::kPunct && s[t.begin] == c;
}

std::vector<Token> significant(const std::vector<Token>& all) {
  std::vector<Token> out;
  for (const Token& t : all)
    if (t.kind != Tok::kSpace) out.push_back(t);
  return out;
}

bool is_name(const Token& t) { return t.kind == Tok::kWord || t.kind == Tok::kQuoted; }

std::string name_text(std::string_view s, const Token& t) {
  if (t.kind != Tok::kQuoted && t.kind != Tok::kString)
    return std::string(s.substr(t.begin, t.end - t.begin));
  std::string out;
  const char q = s[t.begin];
  size_t end = t.end;
  if (end - t.begin >= 2 && s[end - 1] == q) --end;  // an unterminated name runs to the end
  for (size_t i = t.begin + 1; i < end; ++i) {
    out += s[i];
    // Skips the second quote of a pair: "a""b" becomes a"b.
    if (s[i] == q && i + 1 < end && s[i + 1] == q) ++i;
  }
  return out;
}
