// What differs from run to run in the driver's API trace, masked for
// golden files: addresses under the names of the pointer arguments and in
// the engine block's descriptor pointers become "<address>" (six
// hexadecimal digits or more; a null pointer stays), and the times of
// EXIT lines become "<time>".
#pragma once

#include <regex>
#include <sstream>
#include <string>

namespace driver_test {

inline std::string without_addresses(const std::string& text) {
  static const std::regex address(
      R"(^(\s+ (phenv|phdbc|phstmt|szSqlState|pfNativeError|szErrorMsg|pcbErrorMsg|address|out|)"
      R"(szConnStrOut|pcbConnStrOut|pvParam|rgbValue|pcbValue|szColName|pcbColName|pfSqlType|)"
      R"(pcbColDef|pibScale|pfNullable|rgbDesc|pcbDesc|pccol|sqlda|attr|szCursor|pcbCursor|pcrow|buffer|sql_ptr|c_ptr|c_len_ptr|in_ptr|out_ptr|used|)"
      R"(rgbInfoValue|pcbInfoValue|pfExists): )[0-9a-f]{6,}$)");
  // The engine block's descriptor addresses, printed as pointers.
  static const std::regex pointer(R"(0x[0-9a-f]{6,})");
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    line = std::regex_replace(line, address, "$1<address>");
    if (line.find("sqlda_ptrs") != std::string::npos) {
      line = std::regex_replace(line, pointer, "<address>");
    }
    out += line;
    out += '\n';
  }
  return out;
}

// The processor times of the EXIT lines.
inline std::string without_times(const std::string& text) {
  static const std::regex time(R"(<< EXIT : (.*) \([0-9.e+-]+ ms\)$)");
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    out += std::regex_replace(line, time, "<< EXIT : $1 (<time> ms)");
    out += '\n';
  }
  return out;
}

}  // namespace driver_test
