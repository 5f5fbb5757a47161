// Analysis of operating-system command lines, display attribute sets and
// colour numbers.
#include "client/support/exec_line.h"

#include "client/support/moves.h"

namespace {

// Characters of the line that may be read: the given length, but never
// beyond the 4096-byte field (a longer length still reaches the bounded move,
// which refuses it).
int32_t readable_length(int16_t length) {
  return length < exec_line_size ? length : exec_line_size;
}

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// True when the `n` characters of `word` (lower case) stand at pos in either
// case, all inside the readable part of the line.
bool word_at(const char* line, int16_t length, int32_t pos, const char* word, int32_t n) {
  if (pos < 1 || static_cast<int64_t>(readable_length(length)) - pos + 1 < n) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (lower_ascii(line[pos - 1 + i]) != word[i]) return false;
  }
  return true;
}

}  // namespace

void sp70_next_nonblank(const char* line, int16_t length, int32_t& pos, uint8_t& found) {
  int32_t end = readable_length(length);
  if (pos < 1) pos = 1;
  while (pos <= end && line[pos - 1] == ' ') ++pos;
  found = pos <= end ? 1 : 0;
}

void sp70_check_exec(const char* line, int16_t length, int32_t& pos, uint8_t& is_command,
                     uint8_t& synchronous) {
  if (!word_at(line, length, pos, "exec", 4)) return;
  pos += 4;
  is_command = 1;
  uint8_t found = 0;
  sp70_next_nonblank(line, length, pos, found);
  if (word_at(line, length, pos, "async", 5)) {
    synchronous = 0;
    pos += 5;
    sp70_next_nonblank(line, length, pos, found);
  }
}

void sp70_check_cms(const char* line, int16_t length, int32_t& pos, uint8_t& flag) {
  flag = 0;
  if (!word_at(line, length, pos, "cms", 3)) return;
  pos += 3;
  flag = 1;
  uint8_t found = 0;
  sp70_next_nonblank(line, length, pos, found);
}

void s70execanalyze(const char* line, int16_t length, char* command, uint8_t& synchronous,
                    uint8_t& is_command) {
  s10fil(exec_command_size, command, 1, exec_command_size, ' ');
  synchronous = 1;
  is_command = 0;
  int32_t pos = 1;
  uint8_t found = 0;
  sp70_next_nonblank(line, length, pos, found);
  if (found != 0) {
    if (line[pos - 1] == '!') {
      is_command = 1;
      ++pos;
      sp70_next_nonblank(line, length, pos, found);
      if (found != 0 && line[pos - 1] == '&') {
        // Blanks after the ampersand stay part of the command text.
        synchronous = 0;
        ++pos;
      }
    } else {
      sp70_check_exec(line, length, pos, is_command, synchronous);
    }
  }
  if (pos <= length) {
    s10mv(exec_line_size, exec_command_size, line, pos, command, 1, length - pos + 1);
  }
}

void s70attrtoint1(uint8_t attributes, uint8_t& value) {
  uint8_t sum = 0;
  for (int i = 0; i <= 5; ++i) {
    if ((attributes & (1u << i)) != 0) sum = static_cast<uint8_t>(sum + (1u << i));
  }
  value = sum;
}

void s70int1toattr(uint8_t& attributes, uint8_t value) {
  uint8_t set = 0;
  unsigned rest = value;
  for (int k = 5; k >= 0; --k) {
    if (rest >= (1u << k)) {
      rest -= 1u << k;
      set = static_cast<uint8_t>(set | (1u << k));
    }
  }
  attributes = set;
}

void s70colorint1(uint8_t colour, uint8_t& value) { value = colour; }

void s70int1color(uint8_t& colour, uint8_t value) {
  if (value > colour_highest) support_case_error("s70int1color", value);
  colour = value;
}
