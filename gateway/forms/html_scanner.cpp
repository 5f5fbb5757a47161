// The HTML scanner (see html_scanner.h), written by hand over the bytes of
// the UCS-2 text. The input is pulled from the hook as far as a rule needs
// to look ahead; bytes already scanned are dropped.
#include "gateway/forms/html_scanner.h"

#include <cstdlib>
#include <cstring>

#include "gateway/forms/html_records.h"
#include "gateway/forms/html_tokens.h"

int32_t InTag = 0;
int32_t CurrentLine = 1;
int32_t CurrentOffset = 0;
int32_t PrevCurrentOffset = -1;
int32_t TraceLex = 0;
const char* yytext = "";
int32_t yyleng = 0;
FILE* yyin = nullptr;
LexInputHook NEW_YY_INPUT = OUR_YY_INPUT;

namespace {

[[noreturn]] void out_of_memory() {
  std::fputs("malloc failed\n", stderr);
  std::exit(1);
}

// A growing byte block.
struct Bytes {
  unsigned char* data = nullptr;
  size_t size = 0;
  size_t capacity = 0;

  void reserve(size_t n) {
    if (n <= capacity) return;
    size_t grown = capacity < 16384 ? 16384 : capacity;
    while (grown < n) grown *= 2;
    auto* p = static_cast<unsigned char*>(std::realloc(data, grown));
    if (p == nullptr) out_of_memory();
    data = p;
    capacity = grown;
  }
  void release() {
    std::free(data);
    *this = Bytes{};
  }
};

Bytes input;  // the bytes pulled from the hook; [pos, size) not yet scanned
size_t pos = 0;
bool input_ended = false;
const char* input_error = nullptr;
Bytes token;                // yytext
bool zero_pending = false;  // OUR_YY_INPUT: the zero byte of the last byte stored

// Pulls one more block from the hook; false at the end of the input.
bool fill() {
  if (input_ended) return false;
  if (pos > 0 && (pos == input.size || (pos > 65536 && 2 * pos > input.size))) {
    std::memmove(input.data, input.data + pos, input.size - pos);
    input.size -= pos;
    pos = 0;
  }
  input.reserve(input.size + kLexReadSize);
  size_t count = 0;
  if (NEW_YY_INPUT != nullptr)
    NEW_YY_INPUT(reinterpret_cast<char*>(input.data + input.size), &count, kLexReadSize);
  if (count > kLexReadSize) count = kLexReadSize;
  if (input_error != nullptr || count == 0) {
    if (input_error != nullptr || yywrap() == 1) input_ended = true;
    return false;
  }
  input.size += count;
  return true;
}

// The byte i places ahead, -1 beyond the end of the input.
int at(size_t i) {
  while (pos + i >= input.size) {
    if (!fill()) return -1;
  }
  return input.data[pos + i];
}

int lower(int b) { return b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b; }

// The character c (a letter in either case) at byte i.
bool char_at(size_t i, char c) {
  return lower(at(i)) == lower(static_cast<unsigned char>(c)) && at(i + 1) == 0;
}

// Bytes of the word at byte i, 0 when it is not there.
size_t word(size_t i, const char* w) {
  size_t n = 0;
  for (; w[n] != '\0'; ++n)
    if (!char_at(i + 2 * n, w[n])) return 0;
  return 2 * n;
}

bool is_digit(int b) { return b >= '0' && b <= '9'; }
bool is_letter(int b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_'; }

// Rule 35 stops at these bytes.
bool run_stop(int b) {
  return b < 0 || b == '\t' || b == ' ' || b == '\n' || b == '"' || b == '<' || b == '=' ||
         b == '>';
}

// The rules, numbered as the scanner's table.
enum Rule {
  kComment = 1,
  kTextareaStart = 2,
  kCommentStart = 3,
  kInputStart = 4,
  kFormStart = 5,
  kSelectStart = 6,
  kOptionStart = 7,
  kBodyStart = 8,
  kSelectEnd = 9,
  kOptionEnd = 10,
  kBodyEnd = 11,
  kGreater = 12,
  kFormEnd = 13,
  kIsRule = 16,
  kNumberRule = 17,
  kQuote = 18,
  kKeywordLast = 32,
  kIdentifierRule = 33,
  kLess = 34,
  kRun = 35,
  kBlanks = 36,
  kLineFeed = 37,
  kOtherByte = 38,
  kLoneLineFeed = 39,  // a line-feed byte without its zero byte
};

struct Keyword {
  const char* word;
  int rule;
  int32_t token;
};
constexpr Keyword kKeywords[] = {
    {"NAME", 14, kTokName},         {"SIZE", 15, kTokSize},         {"ALIGN", 19, kTokAlign},
    {"CHECKED", 20, kTokChecked},   {"MAXLENGTH", 21, kTokMaxlength}, {"SRC", 22, kTokSrc},
    {"TYPE", 23, kTokType},         {"TEXT", 24, kTokTextt},        {"VALUE", 25, kTokValue},
    {"ROWS", 26, kTokRows},         {"COLS", 27, kTokCols},         {"ACTION", 28, kTokAction},
    {"ENCTYPE", 29, kTokEnctype},   {"METHOD", 30, kTokAmethod},    {"MULTIPLE", 31, kTokMultiple},
    {"SELECTED", 32, kTokSelected},
};

struct Tag {
  const char* word;
  int rule;
  int32_t token;
};
constexpr Tag kTags[] = {
    {"<TEXTAREA", kTextareaStart, kTokTextareaS}, {"<INPUT", kInputStart, kTokInputS},
    {"<FORM", kFormStart, kTokFormS},             {"<SELECT", kSelectStart, kTokSelectS},
    {"<OPTION", kOptionStart, kTokOptionS},       {"<BODY", kBodyStart, kTokBodyS},
    {"</SELECT>", kSelectEnd, kTokSelectTagEnd},  {"</OPTION>", kOptionEnd, kTokOptionTagEnd},
    {"</BODY>", kBodyEnd, kTokBodyE},             {"</FORM>", kFormEnd, kTokFormE},
};

struct Match {
  int rule;
  size_t length;
  int32_t token;  // the token of the tag and keyword rules
};

// Of two matches the longer, of two as long the earlier rule.
void prefer(Match* best, Match candidate) {
  if (candidate.length > best->length ||
      (candidate.length == best->length && candidate.length > 0 && candidate.rule < best->rule))
    *best = candidate;
}

Match match_less() {
  if (word(0, "<!--") != 0) {
    int b8 = at(8);
    int b9 = at(9);
    if (b8 >= 0 && b9 >= 0 && !(b8 == '>' && b9 == 0)) return {kComment, 10, kTokComment};
    return {kCommentStart, 8, kTokCommentS};
  }
  for (const Tag& t : kTags) {
    size_t n = word(0, t.word);
    if (n != 0) return {t.rule, n, t.token};
  }
  return {kLess, 2, kTokTextText};
}

Match match() {
  const int b0 = at(0);
  const bool zero1 = at(1) == 0;
  if (b0 == '<' && zero1) return match_less();
  if (b0 == '>' && zero1) return {kGreater, 2, kTokTagE};
  if (b0 == '=' && zero1) return {kIsRule, 2, kTokIs};
  if (b0 == '"' && zero1) return {kQuote, 2, kTokString};
  if ((b0 == ' ' || b0 == '\t') && zero1) {
    size_t n = 2;
    while ((at(n) == ' ' || at(n) == '\t') && at(n + 1) == 0) n += 2;
    return {kBlanks, n, kTokTextText};
  }
  if (b0 == '\n') return zero1 ? Match{kLineFeed, 2, kTokTextText} : Match{kLoneLineFeed, 1, 0};

  Match best{kOtherByte, 1, kTokTextText};
  for (const Keyword& k : kKeywords) {
    size_t n = word(0, k.word);
    if (n != 0) {
      prefer(&best, {k.rule, n, k.token});
      break;  // no keyword begins another
    }
  }
  if (is_digit(b0) && zero1) {
    size_t n = 2;
    while (is_digit(at(n)) && at(n + 1) == 0) n += 2;
    prefer(&best, {kNumberRule, n, kTokNumber});
  }
  if (is_letter(b0) && zero1) {
    size_t n = 2;
    while ((is_letter(at(n)) || is_digit(at(n))) && at(n + 1) == 0) n += 2;
    prefer(&best, {kIdentifierRule, n, kTokIdentifier});
  }
  size_t run = 0;
  while (!run_stop(at(run))) ++run;
  prefer(&best, {kRun, run, kTokNonWhiteSeq});
  return best;
}

// A comment from its first ten bytes ("<!--" and one character): extended
// character by character until the last two taken (low bytes) are "--",
// then by one more; or to the end of the input.
size_t comment_length() {
  size_t n = 10;
  for (;;) {
    if (at(n) < 0) return n;
    if (at(n + 1) < 0) return n + 1;
    n += 2;
    if (at(n - 4) == '-' && at(n - 2) == '-') {
      if (at(n) >= 0) n += at(n + 1) >= 0 ? 2 : 1;
      return n;
    }
  }
}

// A quoted string from its opening quote: character by character until one
// is the quote; or to the end of the input.
size_t string_length() {
  size_t n = 2;
  for (;;) {
    if (at(n) < 0) return n;
    if (at(n + 1) < 0) return n + 1;
    const bool quote = at(n) == '"' && at(n + 1) == 0;
    n += 2;
    if (quote) return n;
  }
}

void trace(int32_t token, bool skipped) {
  if (TraceLex == 0) return;
  std::printf("r:%4d t:%-13s l:%4d lg:%d txt:", token, PTokenText(token), CurrentLine, yyleng);
  for (int32_t i = 0; i < yyleng; ++i) std::putchar(yytext[i] == 0 ? '0' : yytext[i]);
  std::fputs(skipped ? ":(IGNORE)\n" : ":\n", stdout);
}

void reset_state() {
  InTag = 0;
  CurrentLine = 1;
  CurrentOffset = 0;
  PrevCurrentOffset = -1;
  input.size = 0;
  pos = 0;
  input_ended = false;
  input_error = nullptr;
  zero_pending = false;
  yytext = "";
  yyleng = 0;
}

}  // namespace

int yylex() {
  for (;;) {
    if (input_error != nullptr || at(0) < 0) return kTokEnd;
    Match m = match();
    if (m.rule == kComment) m.length = comment_length();
    if (m.rule == kQuote && InTag == 1) m.length = string_length();
    if (static_cast<int64_t>(CurrentOffset) + static_cast<int64_t>(m.length) > kLexMaxBytes) {
      LexSetInputError("Input too large.");
      return kTokEnd;
    }

    token.reserve(m.length + 1);
    std::memcpy(token.data, input.data + pos, m.length);
    token.data[m.length] = 0;
    yytext = reinterpret_cast<const char*>(token.data);
    yyleng = static_cast<int32_t>(m.length);
    PrevCurrentOffset = CurrentOffset;
    CurrentOffset += static_cast<int32_t>(m.length);
    pos += m.length;

    int32_t result = 0;  // 0: skipped
    int32_t traced = kTokTextText;
    switch (m.rule) {
      case kComment:
        traced = kTokComment;
        break;
      case kTextareaStart:
      case kCommentStart:
      case kInputStart:
      case kFormStart:
      case kSelectStart:
      case kOptionStart:
      case kBodyStart:
        InTag = 1;
        result = m.token;
        break;
      case kSelectEnd:
      case kOptionEnd:
      case kBodyEnd:
        traced = m.token;
        if (InTag == 0) result = m.token;
        break;
      case kGreater:
        result = InTag == 1 ? kTokTagE : kTokTextText;
        InTag = 0;
        break;
      case kFormEnd:
        result = InTag == 1 ? kTokTextText : kTokFormE;
        break;
      case kIdentifierRule:
      case kRun:
        result = InTag == 1 ? m.token : kTokTextText;
        break;
      case kLess:
        result = kTokTextText;
        break;
      case kLineFeed:
        trace(traced, true);
        ++CurrentLine;
        continue;
      case kBlanks:
      case kOtherByte:
      case kLoneLineFeed:
        break;
      default:  // the keywords, "=", numbers and the quote
        result = InTag == 1 ? m.token : kTokTextText;
        break;
    }
    if (result == 0) {
      trace(traced, true);
      continue;
    }
    trace(result, false);
    return result;
  }
}

int InitLex() {
  reset_state();
  FreeHtmlElements();
  InitValues();
  return 1;
}

int ExitLex() {
  reset_state();
  input.release();
  token.release();
  FreeHtmlElements();
  ExitValues();
  return 1;
}

void TraceLexOn() { TraceLex = 1; }
void TraceLexOff() { TraceLex = 0; }

int yywrap() { return 1; }

void OUR_YY_INPUT(char* buffer, size_t* count, size_t max) {
  FILE* in = yyin != nullptr ? yyin : stdin;
  size_t n = 0;
  while (n < max) {
    if (zero_pending) {
      buffer[n++] = 0;
      zero_pending = false;
      continue;
    }
    int c = std::getc(in);
    if (c == EOF) break;
    buffer[n++] = static_cast<char>(c);
    zero_pending = true;
  }
  *count = n;
}

void LexSetInputError(const char* message) { input_error = message; }

const char* LexInputError() { return input_error; }
