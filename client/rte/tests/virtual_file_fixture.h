// Test fixture of the virtual files: a prepared layer per test (finished
// again at its end), a temporary directory for the files and the
// diagnostic file, and short forms of the operations that return the result
// byte with the error text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/rte/virtual_file_table.h"
#include "client/rte/virtual_files.h"
#include "testing/rte_support.h"
#include "testing/test_support.h"

namespace vf_test {

struct Status {
  uint8_t result = 255;
  std::string text;  // the 40-character field without its trailing blanks
  std::string field;  // the whole 40-character field
};

inline std::string padded(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

inline Status status_of(uint8_t result, const char* errtext) {
  Status s;
  s.result = result;
  s.field.assign(errtext, 40);
  s.text = s.field;
  while (!s.text.empty() && s.text.back() == ' ') s.text.pop_back();
  return s;
}

struct OpenArgs {
  uint8_t direction = sql_vf_read;
  uint8_t format = sql_vf_text;
  int32_t reclen = 0;
  uint8_t resource = 0;
  int16_t pool_blocks = 0;
};

// Opens `name`; the file number (or -1) goes to *fileno.
inline Status vopen(const std::string& name, const OpenArgs& a, int32_t* fileno,
                    char** pool_address = nullptr, uint8_t* format_back = nullptr,
                    int32_t* reclen_back = nullptr) {
  std::string field = padded(name, 64);
  uint8_t format = a.format;
  int32_t reclen = a.reclen;
  int32_t indicator = 0;
  char* pool = reinterpret_cast<char*>(1);
  uint8_t result = 255;
  char errtext[40];
  sqlfopen(field.c_str(), a.direction, a.resource, fileno, &format, &reclen, &indicator,
           a.pool_blocks, &pool, &result, errtext);
  if (pool_address != nullptr) *pool_address = pool;
  if (format_back != nullptr) *format_back = format;
  if (reclen_back != nullptr) *reclen_back = reclen;
  return status_of(result, errtext);
}

inline Status vwrite(int32_t fileno, const std::string& record) {
  uint8_t result = 255;
  char errtext[40];
  sqlfwrite(&fileno, record.data(), int32_t(record.size()), &result, errtext);
  return status_of(result, errtext);
}

// Reads one record through a heap buffer of exactly `buffer_size` bytes, so
// that the sanitizer sees a write past it. `want` is the input length.
inline Status vread(int32_t fileno, std::string* record, int32_t buffer_size = 70000,
                    int32_t want = 0) {
  std::vector<char> buffer(size_t(buffer_size > 0 ? buffer_size : 1));
  int32_t length = want;
  uint8_t result = 255;
  char errtext[40];
  sqlfread(&fileno, buffer.data(), buffer_size, &length, &result, errtext);
  EXPECT_GE(length, 0);
  EXPECT_LE(length, buffer_size);
  record->assign(buffer.data(), size_t(length >= 0 && length <= buffer_size ? length : 0));
  return status_of(result, errtext);
}

inline Status vclose(int32_t fileno, uint8_t erase = 0, int16_t pool_blocks = 0,
                     char* pool_address = nullptr) {
  uint8_t result = 255;
  char errtext[40];
  int32_t indicator = 0;
  sqlfclose(&fileno, erase, &indicator, pool_blocks, pool_address, &result, errtext);
  return status_of(result, errtext);
}

inline Status vseek(int32_t fileno, int32_t record_number) {
  uint8_t result = 255;
  char errtext[40];
  sqlfseek(&fileno, record_number, &result, errtext);
  return status_of(result, errtext);
}

inline Status verase(const std::string& name) {
  std::string field = padded(name, 64);
  uint8_t result = 255;
  char errtext[40];
  sqlferase(field.c_str(), &result, errtext);
  return status_of(result, errtext);
}

// Reads every record up to the end of the file.
inline std::vector<std::string> read_all(int32_t fileno, int32_t buffer_size = 70000) {
  std::vector<std::string> records;
  for (int i = 0; i < 100000; ++i) {
    std::string r;
    Status s = vread(fileno, &r, buffer_size);
    if (s.result == 2) {
      EXPECT_EQ(s.field, std::string(40, ' '));
      break;
    }
    EXPECT_EQ(s.result, 0) << s.text;
    if (s.result != 0) break;
    records.push_back(r);
  }
  return records;
}

class VirtualFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    diag_env_.set(diag_path());
    prepare(0);
  }
  void TearDown() override { sqlffinish(); }
  // Finishes the layer and prepares it again with a pool of `blocks`.
  void prepare(int16_t blocks) {
    sqlffinish();
    int32_t indicator = 99;
    uint8_t ok = 99;
    sqlfinit(blocks, &indicator, &ok);
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(indicator, blocks == 0 ? 0 : 2);
  }
  std::string path(const std::string& name) const { return dir_.file(name); }
  static std::string diag_path() { return lorva_test::diag_file(); }
  static std::string diag_text() {
    return lorva_test::file_exists(diag_path()) ? lorva_test::read_file(diag_path()) : "";
  }

  lorva_test::TempDir dir_;

 private:
  lorva_test::ScopedEnv diag_env_{"SQLADIAG"};
};

}  // namespace vf_test
