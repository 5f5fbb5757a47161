// Test fixture of the database layer's tests: the fake driver started
// afresh, the layer's environment set up over it, the trace level set
// through the parameter list, and helpers to open a connection and to read
// error texts back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gateway/base/entries.h"
#include "gateway/base/ini_file.h"
#include "gateway/base/tests/uctext_fixture.h"
#include "gateway/db/connection.h"
#include "gateway/db/result.h"
#include "testing/fake_odbc.h"

namespace db_fixture {

using uctext::S;
using uctext::U;

// The size of the error buffers that commands pass.
constexpr uint16_t kErrSize = 1002;

// A kernel error as the driver reports it.
inline fake_odbc::Diagnostic KernelError(const std::string& state, int native,
                                         const std::string& text) {
  return fake_odbc::Diagnostic{
      state, native,
      "[NORDAXIS][ZUREZIZ A][CORVAN] " + text + ";" + std::to_string(native) + " " + text + "."};
}

// Bytes as upper-case hexadecimal digits.
inline std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// A parameter as one line: C type>SQL type(column size), then NULL, the
// integer, the text with its length word, the bytes in hexadecimal with
// their length word, or the data at execution with its length word, its
// token and the pieces put.
inline std::string Describe(const fake_odbc::Param& p) {
  std::string kind = p.c_type == SQL_C_CHAR      ? "char"
                     : p.c_type == SQL_C_DEFAULT ? "default"
                     : p.c_type == SQL_C_BIT     ? "bit"
                     : p.c_type == SQL_C_BINARY  ? "binary"
                     : p.c_type == SQL_C_SLONG   ? "slong"
                                                 : std::to_string(p.c_type);
  std::string out =
      kind + ">" + std::to_string(p.sql_type) + "(" + std::to_string(p.column_size) + ") ";
  if (p.param_type != SQL_PARAM_INPUT || p.scale != 0 || p.buffer_size != 0) out += "[odd] ";
  if (p.null) return out + "NULL";
  if (p.at_exec) {
    return out + "at exec " + std::to_string(p.indicator) + " token " + std::to_string(p.token) +
           " " + Hex(p.bytes);
  }
  if (p.c_type == SQL_C_DEFAULT || p.c_type == SQL_C_SLONG) {
    return out + std::to_string(p.as_int32()) + (p.bytes.size() != 4 ? " [not 4 bytes]" : "");
  }
  if (p.c_type == SQL_C_BIT) return out + std::to_string(static_cast<int>(p.bytes.at(0)));
  if (p.c_type == SQL_C_BINARY)
    return out + "len " + std::to_string(p.indicator) + " " + Hex(p.bytes);
  return out + (p.indicator == SQL_NTS ? "nts " : "len ") + "'" + p.bytes + "'";
}

inline std::vector<std::string> Described(const std::vector<fake_odbc::Param>& params) {
  std::vector<std::string> out;
  for (const auto& p : params) out.push_back(std::to_string(p.number) + " " + Describe(p));
  return out;
}

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_odbc::reset();
    UCString err[kErrSize];
    ASSERT_EQ(1, DbInit(sizeof err, err)) << S(err);
  }
  void TearDown() override {
    UCString err[kErrSize];
    for (Connection* c : open_) DbDisConnect(c, sizeof err, err);
    DbExit(sizeof err, err);
    SetTraceLevel(nullptr);
    fake_odbc::reset();
  }

  // The parameter tracelevel (NULL: none).
  static void SetTraceLevel(const char* level) {
    DeleteEntries(ncur_inipars, inipars);
    ncur_inipars = 0;
    inipars = nullptr;
    if (level == nullptr) return;
    UCString err[kErrSize];
    ascSetEntryWert(&ncur_inipars, &inipars, 10, "tracelevel", static_cast<uint32_t>(strlen(level)),
                    level, sizeof err, err);
  }

  // Opens a connection to DB1 as DEUSER that TearDown closes.
  Connection* Connect() {
    Connection* c = nullptr;
    UCString err[kErrSize];
    EXPECT_EQ(1, DbConnect(&c, nullptr, U("DB1").data(), U("DEUSER").data(), U("secret").data(),
                           sizeof err, err))
        << S(err);
    if (c != nullptr) open_.push_back(c);
    return c;
  }
  // Closes a connection that Connect opened.
  void Disconnect(Connection* c) {
    std::erase(open_, c);
    UCString err[kErrSize];
    EXPECT_EQ(1, DbDisConnect(c, sizeof err, err)) << S(err);
  }

  // Handles the fake handed out.
  static HSTMT LastStatement() { return fake_odbc::calls("SQLAllocStmt").back().out_handle; }

  // Statements allocated against statements dropped, as the fake saw them.
  static size_t Dropped() {
    size_t n = 0;
    for (const auto& c : fake_odbc::calls("SQLFreeStmt")) {
      if (c.args.at(1) == SQL_DROP && c.rc == SQL_SUCCESS) ++n;
    }
    return n;
  }

  // Every statement that was allocated has been dropped again.
  static void ExpectAllDropped() {
    size_t allocated = 0;
    for (const auto& c : fake_odbc::calls("SQLAllocStmt")) allocated += c.rc == SQL_SUCCESS;
    EXPECT_EQ(allocated, Dropped());
    EXPECT_EQ(0u, fake_odbc::statements());
  }

  std::vector<Connection*> open_;
};

}  // namespace db_fixture
