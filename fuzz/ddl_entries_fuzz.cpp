// Fuzz target over the posted table-definition editor: the input is a
// urlencoded field list, decoded by the form decoder into entries, which
// Entries2Ddl turns into table definitions through the form-variable names;
// then the editor page, the checks and the CREATE TABLE text of every table
// are written.
//
// Checked: the list never holds more tables or columns than its limits,
// every text fits its buffer, and the CREATE TABLE text of a table whose
// names pass the identifier check holds nothing but names, type names,
// numbers, blanks, line feeds, parentheses and commas.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "gateway/base/entries.h"
#include "gateway/base/form_decode.h"
#include "gateway/forms/create_table_text.h"
#include "gateway/forms/form_variables.h"
#include "gateway/forms/table_definition.h"
#include "gateway/forms/table_editor.h"

namespace {

long discard(OutputHandle*, const void*, size_t length) { return static_cast<long>(length); }

bool statement_character(unsigned u) {
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
         u == ' ' || u == '\n' || u == '(' || u == ')' || u == ',' || u == '-';
}

void check_table(OutputHandle* fh, DDL* list, uint32_t n) {
  DDL* table = GetDDL(list, n);
  fuzz_check(table != nullptr && table->column_count <= kDdlMaxColumns);
  fuzz_check(std::strlen(table->name) <= kDdlNameChars);
  for (uint32_t m = 1; m <= table->column_count; ++m) {
    const DDLAttribute& c = table->columns[m - 1];
    fuzz_check(c.type < kDdlTypeCount && c.value_count <= kDdlMaxValues);
    fuzz_check(std::strlen(c.name) <= kDdlNameChars && std::strlen(c.comment) <= kDdlCommentChars);
    fuzz_check(uc_strlen(c.uc_true_value) <= kDdlCommentChars);
  }
  char message[kDdlCheckMessageSize] = "";
  DDLCheck(list, n, sizeof message, message);
  const bool names_ok = DDLCheckIdentifiers(list, n, sizeof message, message) == 1;

  // The installation command's statement buffer, in a block of exactly its
  // size, made once for the run.
  constexpr size_t kStatementSize = 200000;
  static std::vector<UCString> statement(kStatementSize, 0);
  statement[0] = statement[1] = 0;
  UCString errbuf[1002];
  fuzz_check(oneddl2html(fh, table, 1, kStatementSize, statement.data(), sizeof errbuf, errbuf) ==
             1);
  const size_t length = uc_strlen(statement.data());
  fuzz_check(length < kStatementSize / 2);
  if (names_ok) {
    for (size_t i = 0; i < length; ++i) {
      unsigned u = statement[2 * i] | (static_cast<unsigned>(statement[2 * i + 1]) << 8);
      fuzz_check(statement_character(u));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  uint32_t count = 0;
  Entry* entries = nullptr;
  UCString errbuf[1002];
  if (!CuString2Entries(text.data(), 1, &count, &entries, sizeof errbuf, errbuf)) return 0;

  DDL* list = nullptr;
  Entries2Ddl(count, entries, &list);
  UCString* location = nullptr;
  UCString* form = nullptr;
  Entries2FormLocation(count, entries, &location, &form);
  fuzz_check(DDLGetNoOf(list) <= kDdlMaxTables);

  OutputHandle fh{discard, nullptr, 0, nullptr, nullptr};
  fuzz_check(ddl2form(&fh, list, 1, location, sizeof errbuf, errbuf) == 1);
  for (uint32_t n = 1; n <= DDLGetNoOf(list); ++n) check_table(&fh, list, n);
  fuzz_check(ddl2html(&fh, list, 0, 0, nullptr, sizeof errbuf, errbuf) == 1);

  DDLDeleteList(&list);
  DeleteEntries(count, entries);
  return 0;
}
