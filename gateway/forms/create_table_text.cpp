// The CREATE TABLE token stream of a table definition, the token hand-over
// and the laid-out text for the page and the statement buffer.
#include "gateway/forms/create_table_text.h"

#include <cstring>

#include "gateway/base/format.h"
#include "gateway/base/html.h"
#include "gateway/forms/text_units.h"

namespace {

// Table token states: 1..4 the head tokens, from kFirstColumn on the column
// state - 4.
constexpr uint32_t kFirstColumn = 5;
// Token buffer of the laid-out text; every token is far shorter.
constexpr size_t kTokenBuffer = 1000;
// Width to which the first token of a column line is filled.
constexpr size_t kNameWidth = 20;

// CHAR shows its length even when it is 0, while VARCHAR, FIXED and FLOAT show it only when it is
// set. The remaining types have none.
bool has_length(const DDLAttribute* column) {
  switch (column->type) {
    case kDdlChar:
      return true;
    case kDdlVarchar:
    case kDdlFixed:
    case kDdlFloat:
      return column->length != 0;
    default:
      return false;
  }
}

// A type number beyond the table gives an empty token instead of reading past DataTypeText.
const char* type_name(const DDLAttribute* column) {
  return column->type < kDdlTypeCount ? DataTypeText[column->type] : "";
}

// Where the text goes: the page (escaped) and/or the buffer.
struct TextSink {
  OutputHandle* fh;
  int page;
  size_t size;
  UCString* buffer;

  // The buffer is appended to and not emptied here, so the texts of several tables collect in it.
  void put(const char* text) const {
    if (page) html_ascText(fh, text);
    if (buffer != nullptr && size != 0) uc_ascstrcatmax(size, buffer, text);
  }
  void blanks(size_t n) const {
    static const char kBlanks[kNameWidth + 1] = "                    ";
    while (n > 0) {
      size_t piece = n < kNameWidth ? n : kNameWidth;
      // Prints the tail of the blank string: 5 blanks start at kBlanks + 15, and 21 blanks take
      // two rounds, 20 and 1.
      put(kBlanks + kNameWidth - piece);
      n -= piece;
    }
  }
};

}  // namespace

// Must run before tokens are fetched, and running it again restarts the stream. The column states
// are reset too, since each column keeps its own position.
int DDL2SQLOpenNextTokenText(DDL* table) {
  if (table == nullptr || table->column_count == 0) return 0;
  table->token_state = 1;
  table->closed = 0;
  table->separator_due = 0;
  for (uint32_t m = 1; m <= table->column_count; ++m) table->columns[m - 1].token_state = 1;
  return 1;
}

int DLL2SQLOpenToken(DDL* table) {
  if (!DDL2SQLOpenNextTokenText(table)) return 0;
  table->token = "";
  // Marking the empty token as taken makes the first DDL2SQLGetToken fetch a new one.
  table->token_taken = 1;
  return 1;
}

// A CHAR column A of length 10 gives A, the type name, (, 10 and ), then 0. A column without
// length stops in state 3 and keeps returning 0.
int ddl_element2SQLGetNextTokenText(DDLAttribute* column, const char** token) {
  if (column == nullptr) return 0;
  switch (column->token_state) {
    case 1:
      *token = column->name;
      break;
    case 2:
      *token = type_name(column);
      break;
    case 3:
      if (!has_length(column)) return 0;
      *token = "(";
      break;
    case 4:
      // The digits are written into the column itself, so the returned pointer stays valid after
      // this function ends.
      sprintfmax(sizeof column->number_text, column->number_text, "%d", column->length);
      *token = column->number_text;
      break;
    case 5:
      *token = ")";
      break;
    default:
      return 0;
  }
  ++column->token_state;
  return 1;
}

int DDL2SQLGetNextTokenText(DDL* table, const char** token) {
  // State 0 is a table whose stream has not been opened.
  if (table == nullptr || table->column_count == 0 || table->token_state == 0) return 0;
  switch (table->token_state) {
    case 1:
      *token = "CREATE";
      ++table->token_state;
      return 1;
    case 2:
      *token = "TABLE";
      ++table->token_state;
      return 1;
    case 3:
      *token = table->name;
      ++table->token_state;
      return 1;
    case 4:
      *token = "(";
      ++table->token_state;
      return 1;
    default:
      break;
  }
  for (;;) {
    // State 5 is column 1, state 6 column 2. With two columns, state 7 gives c = 3, which is past
    // the end and leads to the closing bracket.
    uint32_t c = table->token_state - (kFirstColumn - 1);
    if (c > table->column_count) {
      // The closed flag lets the final bracket out once; later calls return 0.
      if (table->closed) return 0;
      table->closed = 1;
      ++table->token_state;
      *token = ")";
      return 1;
    }
    if (ddl_element2SQLGetNextTokenText(&table->columns[c - 1], token)) return 1;
    table->separator_due = 1;
    ++table->token_state;
    // A used-up column yields a comma if another follows. After the last one the loop runs again
    // and reaches the closing bracket.
    if (c + 1 <= table->column_count) {
      table->separator_due = 0;
      *token = ",";
      return 1;
    }
  }
}

int DDL2SQLGetToken(DDL* table, char* buffer, size_t size) {
  if (table == nullptr || buffer == nullptr) return 0;
  if (table->token_taken) {
    const char* token;
    if (!DDL2SQLGetNextTokenText(table, &token)) return 0;
    table->token = token;
    if (std::strlen(token) + 1 > size) {
      // The token is kept for a call with a larger buffer: CREATE needs 7 bytes, so size 6 returns
      // 0 and a following call with 7 delivers it. At the end of the stream token_taken stays 1,
      // which tells the two zeros apart.
      table->token_taken = 0;
      return 0;
    }
  } else if (table->token == nullptr || std::strlen(table->token) + 1 > size) {
    return 0;
  }
  std::memcpy(buffer, table->token, std::strlen(table->token) + 1);
  table->token_taken = 1;
  return 1;
}

int oneddl2html(OutputHandle* fh, DDL* table, int page, size_t size, UCString* buffer,
                size_t errmax, UCString* errbuf) {
  forms_text::empty_errbuf(errmax, errbuf);
  // A missing table or one without columns writes nothing and counts as success.
  if (!DLL2SQLOpenToken(table)) return 1;
  const TextSink out{fh, page, size, buffer};
  if (page) html_PreStart(fh);
  char token[kTokenBuffer];
  // What follows each of the four head tokens; the newline after the bracket starts the first
  // column line.
  static const char* const kAfterHead[] = {" ", " ", " ", "\n"};
  for (const char* after : kAfterHead) {
    if (!DDL2SQLGetToken(table, token, sizeof token)) return 0;
    out.put(token);
    out.put(after);
  }
  bool line_start = true;
  while (DDL2SQLGetToken(table, token, sizeof token)) {
    out.put(token);
    if (line_start) {
      size_t width = std::strlen(token);
      // Types line up behind the names: a name of 4 characters gets 16 + 1 blanks, and one of 25
      // still gets 1.
      out.blanks((width < kNameWidth ? kNameWidth - width : 0) + 1);
      line_start = false;
    } else if (std::strcmp(token, ",") == 0) {
      // The comma ends the line, so the next token is a column name. The last column has no comma,
      // and the closing bracket follows on its line.
      out.put("\n");
      line_start = true;
    } else {
      out.put(" ");
    }
  }
  if (page) {
    html_PreEnd(fh);
    html_Br(fh);
  }
  return 1;
}

int ddl2html(OutputHandle* fh, DDL* list, int page, size_t size, UCString* buffer, size_t errmax,
             UCString* errbuf) {
  // The first table that fails ends the run; text already written for earlier tables remains.
  for (DDL* table = list; table != nullptr; table = table->next)
    if (!oneddl2html(fh, table, page, size, buffer, errmax, errbuf)) return 0;
  return 1;
}
