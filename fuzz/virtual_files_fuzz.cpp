// Fuzz target over the virtual files: arbitrary file contents opened in
// every record format and read record by record (with a seek between), and
// records written in a format and read back, which must give the records
// that were written. Record buffers are heap blocks of exactly the size the
// call is given.
//
// Input: a byte whose bit 0 selects the round trip; then
// - reading: the format (0 to 4), the direction (read or read without end
//   mark), the buffer size (16 bits), the seek target (16 bits, 0 none),
//   and the file's contents, the rest;
// - round trip: the format (text, variable, fixed or stream), the fixed
//   record length (16 bits, fixed records only), then records, each a
//   16-bit length (not for fixed records) and its bytes (text lines lose
//   their newline bytes).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "client/rte/virtual_files.h"
#include "fuzz/fuzz_input.h"

namespace {

struct Layer {
  FuzzDir dir;
  std::string field;  // the file's name as a 64-character field
  Layer() {
    int32_t indicator = 0;
    uint8_t ok = 0;
    sqlfinit(0, &indicator, &ok);
    fuzz_check(ok == 1);
    field = dir.file("vf");
    fuzz_check(field.size() <= 64);
    field.resize(64, ' ');
  }
};

Layer& layer() {
  static Layer l;
  return l;
}

int32_t open_file(uint8_t direction, uint8_t format, int32_t reclen, uint8_t* result) {
  int32_t fileno = -1;
  int32_t indicator = 0;
  char* pool = nullptr;
  char errtext[40];
  sqlfopen(layer().field.c_str(), direction, 0, &fileno, &format, &reclen, &indicator, 0, &pool,
           result, errtext);
  fuzz_check((*result == 0) == (fileno > 0));
  return fileno;
}

void close_file(int32_t fileno) {
  int32_t indicator = 0;
  uint8_t result = 0;
  char errtext[40];
  sqlfclose(&fileno, 0, &indicator, 0, nullptr, &result, errtext);
}

// One read into a buffer of exactly `size` bytes; *length is what it holds.
uint8_t read_one(int32_t fileno, int32_t size, int32_t want, std::string* record) {
  std::vector<char> buffer(static_cast<size_t>(size));
  buffer.shrink_to_fit();
  int32_t length = want;
  uint8_t result = 0;
  char errtext[40];
  sqlfread(&fileno, buffer.data(), size, &length, &result, errtext);
  fuzz_check(length >= 0 && length <= size);
  record->assign(buffer.data(), static_cast<size_t>(result == 0 ? length : 0));
  return result;
}

void read_contents(FuzzInput& input) {
  const uint8_t format = input.byte() % 5;
  const uint8_t direction = input.byte() & 1 ? sql_vf_read_no_end_mark : sql_vf_read;
  const int32_t size = 1 + input.u16();
  const int32_t seek = input.u16();
  const std::vector<uint8_t> contents = input.rest();
  layer().dir.write("vf", contents.data(), contents.size());
  uint8_t result = 0;
  const int32_t fileno = open_file(direction, format, 0, &result);
  if (fileno <= 0) return;
  std::string record;
  for (int i = 0; i < 10000; ++i) {
    if (i == 2 && seek != 0) {
      char errtext[40];
      sqlfseek(&fileno, seek, &result, errtext);
    }
    if (read_one(fileno, size, size, &record) != 0) break;
  }
  close_file(fileno);
}

void round_trip(FuzzInput& input) {
  static const uint8_t formats[] = {sql_vf_text, sql_vf_binary, sql_vf_binary, sql_vf_stream};
  const int kind = input.byte() % 4;
  const uint8_t format = formats[kind];
  int32_t reclen = 0;
  if (kind == 2) reclen = 8 + input.u16() % 4089;  // fixed records that fit a buffer
  std::vector<std::string> records;
  while (!input.empty() && records.size() < 64) {
    const size_t n = kind == 2 ? static_cast<size_t>(reclen) : input.u16() % 4096;
    std::vector<uint8_t> b = input.bytes(n);
    std::string r(b.begin(), b.end());
    if (kind == 0) {
      for (char& c : r) c = c == '\n' ? ' ' : c;
    }
    if (kind == 2) r.resize(static_cast<size_t>(reclen), 'x');
    if (kind == 1 && r.empty()) continue;  // writes nothing
    records.push_back(r);
  }
  uint8_t result = 0;
  int32_t fileno = open_file(sql_vf_overwrite, format, reclen, &result);
  fuzz_check(fileno > 0);
  std::vector<std::string> written;
  for (const std::string& r : records) {
    char errtext[40];
    sqlfwrite(&fileno, r.data(), static_cast<int32_t>(r.size()), &result, errtext);
    if (result == 0) written.push_back(r);
  }
  close_file(fileno);

  // Read back in the format the file shows, without end mark, through a
  // buffer that takes any record whole.
  fileno = open_file(sql_vf_read_no_end_mark, sql_vf_any, 0, &result);
  if (fileno <= 0) {
    fuzz_check(written.empty());  // only an empty text file cannot be opened
    return;
  }
  std::string got;
  if (kind == 3) {
    std::string all;
    for (const std::string& r : written) all += r;
    std::string stream;
    while (read_one(fileno, 8192, 8192, &got) == 0 && !got.empty()) stream += got;
    fuzz_check(stream == all);
  } else {
    for (const std::string& r : written) {
      fuzz_check(read_one(fileno, 8192, 8192, &got) == 0);
      fuzz_check(got == r);
    }
    fuzz_check(read_one(fileno, 8192, 8192, &got) == 2);
  }
  close_file(fileno);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  if (input.byte() & 1) {
    round_trip(input);
  } else {
    read_contents(input);
  }
  return 0;
}
