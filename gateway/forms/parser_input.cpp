// Parser inputs and their hooks (see parser_input.h).
#include "gateway/forms/parser_input.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "gateway/base/entries.h"
#include "gateway/base/format.h"
#include "gateway/forms/html_scanner.h"
#include "gateway/forms/parser_switch.h"

namespace {

// The hooks take no input argument, so they find their input here; binding another replaces it.
ParserInput* bound_input = nullptr;
// Counts down the reallocations still allowed; 0 refuses each one, a negative value refuses none.
int32_t growths_before_failure = -1;

// Room for `units` characters and a terminator in the collected text.
bool grow_text(ParserInput* in, size_t units) {
  if (units > static_cast<size_t>(INT32_MAX)) return false;
  const size_t bytes = 2 * units + 2;
  if (bytes <= in->capacity) return true;
  if (growths_before_failure == 0) return false;
  if (growths_before_failure > 0) --growths_before_failure;
  // Doubling from 8192 bytes keeps reallocations few: 5000 characters need 10002 bytes and get
  // 16384.
  size_t grown = in->capacity < 8192 ? 8192 : in->capacity;
  while (grown < bytes) grown *= 2;
  auto* p = static_cast<UCString*>(std::realloc(in->text, grown));
  // A failed realloc leaves the old block in place, still owned by the input and freed by
  // close_input.
  if (p == nullptr) return false;
  in->text = p;
  in->capacity = grown;
  return true;
}

void close_input(ParserInput* input) {
  // Unbound before it is freed, or the next read through a hook would follow a dangling pointer.
  if (input == bound_input) {
    bound_input = nullptr;
    NEW_YY_INPUT = OUR_YY_INPUT;
  }
  if (input->file != nullptr) std::fclose(input->file);
  std::free(input->text);
  std::free(input);
}

}  // namespace

int SetParserInput(FILE* file, const char* file_name, UCString* text, ParserInput** input,
                   int* file_error, uint16_t errmax, UCString* errbuf) {
  auto set_flag = [file_error](int v) {
    if (file_error != nullptr) *file_error = v;
  };
  if (!ParserReady(errmax, errbuf)) {
    set_flag(0);
    return 0;
  }
  // Until this count passes nothing is taken over: a file or text given stays the caller's.
  const int sources = (file != nullptr) + (file_name != nullptr) + (text != nullptr);
  if (sources != 1 || input == nullptr) {
    uc_sprintfmax(errmax, errbuf, "%s", kParserInputSources);
    set_flag(0);
    return 0;
  }
  if (file_name != nullptr) {
    file = std::fopen(file_name, "rb");
    if (file == nullptr) {
      uc_sprintfmax(errmax, errbuf, "Error on file-open %s", std::strerror(errno));
      set_flag(1);
      return 0;
    }
  }
  auto* in = static_cast<ParserInput*>(std::calloc(1, sizeof(ParserInput)));
  if (in == nullptr) {
    // Kept before fclose, which may change errno. A text given is not freed on this path, although
    // the file is closed.
    const int reason = errno;
    if (file != nullptr) std::fclose(file);
    uc_sprintfmax(errmax, errbuf, "Could not initialize parser %s%s", kMallocFailed,
                  std::strerror(reason));
    set_flag(0);
    return 0;
  }
  in->kind = 1;
  in->file = file;
  if (text != nullptr) {
    in->text = text;
    // The text "ab" gets length 3. Capacity stays 0, since only the file hook grows a text.
    in->length = static_cast<uint32_t>(uc_strlen(text) + 1);
  }
  *input = in;
  return 1;
}

int ExitParser(ParserInput* input, uint16_t errmax, UCString* errbuf) {
  const int ready = ParserReady(errmax, errbuf);
  if (input != nullptr) close_input(input);
  return ready;
}

UCString* GetParserInputBuffer(const ParserInput* input) {
  return input == nullptr ? nullptr : input->text;
}

uint32_t GetParserInputBufferLength(const ParserInput* input) {
  return input == nullptr ? 0 : input->length;
}

void InitForParserInputFileRoutineAscii(ParserInput* input) {
  bound_input = input;
  // Text is tested first, so a file input bound again after a parse replays its collected text
  // from the start; the file hook leaves read_offset at 0.
  if (input != nullptr && input->text != nullptr) {
    NEW_YY_INPUT = ParserInputUcBufferRoutine;
  } else if (input != nullptr && input->file != nullptr) {
    NEW_YY_INPUT = ParserInputFileRoutineAscii;
  } else {
    NEW_YY_INPUT = OUR_YY_INPUT;
  }
}

void ParserInputUcBufferRoutine(char* buffer, size_t* count, size_t max) {
  *count = 0;
  ParserInput* in = bound_input;
  if (in == nullptr || in->text == nullptr || in->read_offset >= in->length) return;
  size_t n = in->length - in->read_offset;
  if (n > max / 2) n = max / 2;
  std::memcpy(buffer, in->text + 2 * static_cast<size_t>(in->read_offset), 2 * n);
  in->read_offset += static_cast<uint32_t>(n);
  *count = 2 * n;
}

void ParserInputFileRoutineAscii(char* buffer, size_t* count, size_t max) {
  *count = 0;
  ParserInput* in = bound_input;
  if (in == nullptr || in->file == nullptr) return;
  // Half of max leaves room for the zero bytes: 8192 allows 4096 bytes from the file.
  const size_t n = std::fread(buffer, 1, max / 2, in->file);
  // Widened in place from the back, so that no byte is overwritten unread.
  for (size_t i = n; i-- > 0;) {
    buffer[2 * i + 1] = 0;
    buffer[2 * i] = buffer[i];
  }
  // Even an empty file gets here with n = 0 and allocates, so its text becomes an empty string
  // rather than NULL.
  if (!grow_text(in, static_cast<size_t>(in->length) + n)) {
    LexSetInputError(kMallocFailed);
    return;
  }
  std::memcpy(in->text + 2 * static_cast<size_t>(in->length), buffer, 2 * n);
  in->length += static_cast<uint32_t>(n);
  // This terminator is not counted in length, and the next chunk overwrites it.
  in->text[2 * static_cast<size_t>(in->length)] = 0;
  in->text[2 * static_cast<size_t>(in->length) + 1] = 0;
  *count = 2 * n;
}

void ParserInputFailGrowthAfter(int32_t successes) { growths_before_failure = successes; }
