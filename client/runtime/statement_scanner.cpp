// The statement text scanner, upper-casing outside quotes, the word search
// and the number fields.
#include "client/runtime/statement_scanner.h"

#include <cstring>

#include "client/support/moves.h"

namespace {

// A statement buffer seen through its last position: at(q) is the byte at
// position q, or -1 for every position outside 1..last, so that no test
// for a following character can read past the text.
struct text_view {
  const unsigned char* buffer;
  int32_t last;
  int at(int32_t q) const { return q >= 1 && q <= last ? buffer[q - 1] : -1; }
};

bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool starts_identifier(int c) {
  return is_letter(c) || c == '#' || c == '$' || c == '^' || c == '_';
}
bool in_identifier(int c) { return starts_identifier(c) || is_digit(c); }
bool in_host_name(int c, char extra) {
  return in_identifier(c) || c == '.' || c == '[' || c == ']' ||
         c == static_cast<unsigned char>(extra);
}

// Kinds of the single characters that are symbols of their own.
int16_t single_kind(int c) {
  switch (c) {
    case ',': return symbol_comma;
    case '/': return symbol_slash;
    case '=': return symbol_equals;
    case '(': return symbol_open;
    case '-': return symbol_minus;
    case '+': return symbol_plus;
    case ')': return symbol_close;
    case ';': return symbol_semicolon;
    case '*': return symbol_star;
    default: return symbol_other;
  }
}

// A number from position p (a digit, or a point followed by a digit):
// returns the position behind it and sets its kind.
int32_t scan_number(const text_view& t, int32_t p, int16_t* kind) {
  int32_t q = p;
  while (is_digit(t.at(q))) ++q;
  *kind = symbol_integer;
  if (t.at(q) == '.') {
    *kind = symbol_decimal;
    ++q;
    while (is_digit(t.at(q))) ++q;
  }
  if (t.at(q) == 'E') {
    ++q;
    if (t.at(q) == '+' || t.at(q) == '-') ++q;
    int digits = 0;
    while (is_digit(t.at(q))) {
      ++q;
      ++digits;
    }
    *kind = digits >= 1 && digits <= 2 ? symbol_exponent : symbol_other;
  }
  return q;
}

// The literal whose opening quote stands before `from`: moves its value
// together at `from` (a doubled quote becomes one) and returns the position
// of the closing quote, or last + 1 when it is not closed; *length is the
// value's length.
int32_t compact_literal(unsigned char* buffer, int32_t last, int32_t from, int32_t* length) {
  text_view t{buffer, last};
  int32_t read = from;
  int32_t write = from;
  while (read <= last) {
    if (buffer[read - 1] == '\'') {
      if (t.at(read + 1) != '\'') break;
      ++read;  // the first of a doubled quote
    }
    buffer[write - 1] = buffer[read - 1];
    ++write;
    ++read;
  }
  *length = write - from;
  return read;
}

// The name in double quotes that begins at `from`: returns the position of
// its closing quote, or last + 1 when it is not closed.
int32_t quoted_name_end(const text_view& t, int32_t from) {
  int32_t q = from;
  while (q <= t.last) {
    if (t.at(q) == '"') {
      if (t.at(q + 1) != '"') return q;
      q += 2;
    } else {
      ++q;
    }
  }
  return t.last + 1;
}

// Digits to a bounded non-negative integer; see p05chrtoint2.
int64_t digits_value(const unsigned char* buffer, int32_t position, int32_t length,
                     int32_t most, int64_t limit) {
  if (length <= 0) return 0;
  if (length > most) length = most;
  int64_t value = 0;
  for (int32_t i = 0; i < length; ++i) {
    int c = buffer[position - 1 + i];
    if (!is_digit(c)) break;
    int digit = c - '0';
    if (value >= limit) {
      if (value == limit && digit <= 7) value = value * 10 + digit;
    } else {
      value = value * 10 + digit;
    }
  }
  return value;
}

}  // namespace

void p05cnext2symbol(unsigned char* buffer, int32_t last, int32_t start, int32_t* symbol_position,
                     int32_t* symbol_length, int16_t* kind, int32_t* next_position, char extra) {
  text_view t{buffer, last};
  int32_t p = start < 1 ? 1 : start;
  while (t.at(p) == ' ') ++p;
  if (p > last) {
    *kind = symbol_end;
    return;
  }
  if (t.at(p) == 'X' && t.at(p + 1) == '\'') ++p;

  int c = t.at(p);
  int32_t position = p;
  int32_t next = p + 1;
  int32_t length = -1;  // -1: next - position
  int16_t k = symbol_other;
  if (c == '"') {
    position = p + 1;
    int32_t close = quoted_name_end(t, position);
    length = close - position;
    next = close <= last ? close + 1 : close;
    k = symbol_name;
  } else if (starts_identifier(c)) {
    next = p;
    while (in_identifier(t.at(next))) ++next;
    k = symbol_name;
  } else if (c == '\'') {
    position = p + 1;
    int32_t close = compact_literal(buffer, last, position, &length);
    next = close <= last ? close + 1 : close;
    k = symbol_string;
  } else if (c == ':') {
    int n = t.at(p + 1);
    if (is_letter(n) || is_digit(n) || n == '_') {
      while (in_host_name(t.at(next), extra)) ++next;
      k = symbol_parameter;
    }
  } else if (c == '?') {
    k = symbol_parameter;
  } else if (c == '<') {
    if (t.at(p + 1) == '=' || t.at(p + 1) == '>') next = p + 2;
  } else if (c == '>') {
    if (t.at(p + 1) == '=') next = p + 2;
  } else if (c == '.' && !is_digit(t.at(p + 1))) {
    k = symbol_point;
  } else if (is_digit(c) || c == '.') {
    next = scan_number(t, p, &k);
  } else if (c == '!') {
    next = p;
    k = symbol_end;
  } else {
    k = single_kind(c);
  }

  *symbol_position = position;
  *symbol_length = length >= 0 ? length : next - position;
  *next_position = next;
  *kind = next > last ? symbol_end : k;
}

void p05next2symbol(unsigned char* buffer, int32_t last, int32_t start, int32_t* symbol_position,
                    int32_t* symbol_length, int16_t* kind, int32_t* next_position) {
  p05cnext2symbol(buffer, last, start, symbol_position, symbol_length, kind, next_position, '-');
}

void p05nextsymbol(unsigned char* buffer, int32_t last, int32_t start, int32_t* symbol_position,
                   int32_t* symbol_length, int16_t* kind) {
  int32_t next = 0;
  p05next2symbol(buffer, last, start, symbol_position, symbol_length, kind, &next);
}

void p05up2casebuf(unsigned char* buffer, int32_t from, int32_t to) {
  bool in_name = false;
  bool in_literal = false;
  for (int32_t q = from < 1 ? 1 : from; q <= to; ++q) {
    unsigned char& c = buffer[q - 1];
    if (c == '"' && !in_literal) {
      in_name = !in_name;
    } else if (c == '\'' && !in_name) {
      in_literal = !in_literal;
    } else if (!in_name && !in_literal && c >= 'a' && c <= 'z') {
      c = static_cast<unsigned char>(c - 'a' + 'A');
    }
  }
}

void p05searchword(const unsigned char* buffer, int32_t from, int32_t to, const char* word,
                   int32_t length, int32_t* position) {
  *position = 0;
  if (length < 1 || length > number_field_size) return;
  bool in_literal = false;
  // The word lies within the range when its last character is at `to` the
  // latest, so that a word near the end of a text is found.
  int32_t last = length >= 2 ? to - length + 2 : to;
  for (int32_t q = from < 1 ? 1 : from; q <= last; ++q) {
    unsigned char c = buffer[q - 1];
    if (c == '\'') {
      in_literal = !in_literal;
    } else if (!in_literal && q >= 2 && c == static_cast<unsigned char>(word[1]) &&
               s30eq(word, buffer, q - 1, length)) {
      *position = q;
      return;
    }
  }
}

void p05int4tochr12(int32_t value, char* field) {
  char digits[10];
  int n = 0;
  uint32_t rest = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  std::memset(field, ' ', number_field_size);
  int at = 1;
  if (value < 0) field[at++] = '-';
  while (n > 0) field[at++] = digits[--n];
}

void p05int2tochr12(int16_t value, char* field) { p05int4tochr12(value, field); }

int16_t p05chrtoint2(const unsigned char* buffer, int32_t position, int32_t length) {
  return static_cast<int16_t>(digits_value(buffer, position, length, 5, 3276));
}

int32_t p05chtoint4(const unsigned char* buffer, int32_t position, int32_t length) {
  return static_cast<int32_t>(digits_value(buffer, position, length, 10, 214748364));
}
