// Fuzz target over the ODBC driver's reading of statement texts: the
// statement kind, the text built for it (a cursor declaration under a
// cursor name of up to 18 characters, for update and for reuse), the
// transaction words, the table names of a query, the table-type list and
// the text of a mask, the search-pattern check, the mask clean-up, the
// CREATE/DROP TABLE scan and the search for a declared query with its
// symbols. Every text lies in a heap block of exactly its size with its
// NUL, every output buffer in one of exactly the size the call is told.
// Properties: the built text fits its buffer and has the length reported;
// a table name holds at most 62 characters; a type text and a scanned name
// end within their buffers; a declared query is found behind its FOR.
//
// Input: a byte of flags (bit 0 concurrency for update, bit 1 cursor type
// for reuse, bit 2 a catalog statement), a byte of the type text's
// capacity, a byte of the scanned name's buffer size, four bytes of a type
// mask, a cursor name up to a zero byte, then the text.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "client/odbc/handle_table.h"
#include "client/odbc/statement_analysis.h"
#include "client/odbc/statement_functions.h"
#include "client/odbc/text_utilities.h"
#include "fuzz/fuzz_input.h"

namespace {

// A heap copy of a text with its NUL and nothing behind it.
std::unique_ptr<char[]> heap_text(const std::string& s) {
  auto copy = std::make_unique<char[]>(s.size() + 1);
  std::memcpy(copy.get(), s.data(), s.size());
  copy[s.size()] = '\0';
  return copy;
}

void built_text(const std::string& text, const std::string& cursor, uint8_t flags) {
  stmt_block stmt{};
  std::memcpy(stmt.cursor_name, cursor.data(), cursor.size());
  stmt.special = (flags & 4) != 0 ? 2 : 1;
  stmt.options[opt_concurrency] = (flags & 1) != 0 ? SQL_CONCUR_LOCK : SQL_CONCUR_READ_ONLY;
  stmt.options[opt_cursor_type] = (flags & 2) != 0 ? SQL_CURSOR_KEYSET_DRIVEN : 0;
  const auto given = static_cast<int16_t>(text.size());
  auto copy = heap_text(text);
  int32_t kind = 0;
  pa01anstm(copy.get(), given, &kind);
  fuzz_check(kind == order_direct || kind == order_prepared || kind == order_query ||
             kind == order_usage || kind == order_refused);
  int16_t length = given;
  fuzz_check(pa01mkstm(copy.get(), &length, &stmt, kind) == 1);
  const auto* out = static_cast<const char*>(apd_block(stmt.stmt_text, apd_kind::attached));
  fuzz_check(out != nullptr && length >= 0 && length < stmt.allocated_stmt_len);
  fuzz_check(std::strlen(out) == static_cast<size_t>(length));
  if (kind == order_query && text.find('\0') == std::string::npos) {
    // The declaration names a SELECT behind its FOR when the text is one.
    const char* query = pa10gSelectSearch(out);
    std::string first;
    for (size_t i = 0; i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]));
         ++i) {
      first += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    }
    if (first == "SELECT" && cursor.find_first_of(" \t\n\v\f\r") == std::string::npos) {
      fuzz_check(query != nullptr);
    }
  }
  apdfree(stmt.stmt_text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t flags = in.byte();
  const auto capacity = static_cast<int16_t>(in.byte());
  const size_t name_size = 1 + in.byte();
  const uint32_t mask = in.u32();
  std::string cursor = in.text();
  cursor.resize(std::min<size_t>(cursor.size(), cursor_name_size - 1));
  for (char& c : cursor) {
    if (c == '"') c = '_';
  }
  std::string text = in.rest_text();
  if (text.size() > static_cast<size_t>(statement_text_max)) text.resize(statement_text_max);

  built_text(text, cursor, flags);

  // The routines that read a NUL-terminated text see it up to its first NUL.
  const std::string plain = text.substr(0, text.find('\0'));
  auto copy = heap_text(plain);
  pa01TransactionSearch(copy.get());
  pa01escapedstr(copy.get());
  {
    auto name = std::make_unique<char[]>(table_name_size);
    pa30GetTableName(copy.get(), *reinterpret_cast<char(*)[table_name_size]>(name.get()));
    fuzz_check(std::strlen(name.get()) <= table_name_size - 1);
  }
  {
    auto list = heap_text(plain);
    uint32_t bits = 0;
    pa01chktabtyp(list.get(), static_cast<int16_t>(std::min<size_t>(plain.size(), 32767)),
                  &bits);
    fuzz_check(std::strlen(list.get()) == plain.size());
  }
  {
    auto out = std::make_unique<char[]>(capacity > 0 ? capacity : 1);
    pa01mktabtyp(mask, out.get(), capacity);
    if (capacity > 0) fuzz_check(strnlen(out.get(), capacity) < static_cast<size_t>(capacity));
  }
  {
    auto masked = heap_text(plain);
    apumask(masked.get());
    fuzz_check(std::strlen(masked.get()) <= plain.size());
  }
  {
    auto name = std::make_unique<char[]>(name_size);
    const int16_t kind = apuscan(copy.get(), name.get(), name_size);
    fuzz_check(kind >= 1 && kind <= 3);
    fuzz_check(strnlen(name.get(), name_size) < name_size);
  }
  {
    int16_t flag = 7;
    char symbol[8];
    const char* p = copy.get();
    for (int i = 0; i < 64 && p != nullptr; ++i) {
      p = pa10NextSymbol(p, &flag, symbol, sizeof symbol);
      fuzz_check(p == nullptr || (p > copy.get() && p <= copy.get() + plain.size()));
      if (p != nullptr) fuzz_check(std::strlen(symbol) < sizeof symbol);
    }
    fuzz_check(flag == 7);
    pa10gSelectSearch(copy.get());
  }
  return 0;
}
