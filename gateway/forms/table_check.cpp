// Checks of a table definition before it becomes SQL: whether each column's
// length, decimals and true value fit its type, and whether the table and
// column names are identifiers that may stand in CREATE TABLE text, which
// cannot take them as parameters.
#include <cstring>
#include <string>

#include "gateway/base/format.h"
#include "gateway/forms/table_definition.h"
#include "gateway/forms/text_units.h"

namespace {

// Which of length, decimals and true value a type requires to be 0 (empty).
struct TypeRule {
  bool length_zero;
  bool decimals_zero;
  bool true_value_empty;
};

constexpr TypeRule kRules[kDdlTypeCount] = {
    {true, true, false},   // boolean
    {false, true, true},   // char
    {false, true, true},   // varchar
    {true, true, true},    // date
    {false, false, true},  // fixed
    {false, false, true},  // float
    {false, true, true},   // long varchar
    {true, true, true},    // time
};

bool is_letter(unsigned u) { return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'); }
bool is_digit(unsigned u) { return u >= '0' && u <= '9'; }

using forms_text::unit_at;

// The rule on the UCString form: what reaches SQL is its narrowing, which
// equals it only when every unit is below 256.
bool is_identifier(const UCString* name) {
  size_t length = uc_strlen(name);
  if (length == 0 || length > kDdlNameChars || !is_letter(unit_at(name, 0))) return false;
  for (size_t i = 1; i < length; ++i) {
    unsigned u = unit_at(name, i);
    if (!is_letter(u) && !is_digit(u) && u != '_') return false;
  }
  return true;
}

bool is_identifier(const char* name) {
  size_t length = std::strlen(name);
  if (length == 0 || length > kDdlNameChars) return false;
  if (!is_letter(static_cast<unsigned char>(name[0]))) return false;
  for (size_t i = 1; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (!is_letter(c) && !is_digit(c) && c != '_') return false;
  }
  return true;
}

// A name for a message: the UCString's units, those above 255 as '?'.
std::string shown(const UCString* name) {
  std::string s;
  for (size_t i = 0; unit_at(name, i) != 0; ++i) {
    unsigned u = unit_at(name, i);
    s.push_back(u > 0xFF ? '?' : static_cast<char>(u));
  }
  return s;
}

// Both forms of a name must pass; the message shows the one that failed.
bool check_name(const char* what, const char* name, const UCString* uc_name, size_t size,
                char* message) {
  if (!is_identifier(uc_name)) {
    sprintfmax(size, message, "Invalid %s name `%s' ", what, shown(uc_name).c_str());
    return false;
  }
  if (!is_identifier(name)) {
    sprintfmax(size, message, "Invalid %s name `%s' ", what, name);
    return false;
  }
  return true;
}

// Table n, or NULL with "Invalid DataDef " as the message.
const DDL* table_to_check(const DDL* list, uint32_t n, size_t size, char* message) {
  const DDL* table = GetDDL(list, n);
  if (table == nullptr) strcpymax(size, message, "Invalid DataDef ", nullptr);
  return table;
}

}  // namespace

int AttributeCheck(const DDLAttribute* column, size_t size, char* message) {
  if (column == nullptr) return 1;
  if (column->type >= kDdlTypeCount) {
    char index[16];
    sprintfmax(sizeof index, index, "%d", static_cast<int64_t>(column->type));
    sprintfmax(size, message, "Datatype(%s) not implemented", index);
    return 0;
  }
  const TypeRule& rule = kRules[column->type];
  const char* type = DataTypeText[column->type];
  if (rule.length_zero && column->length != 0) {
    sprintfmax(size, message, "Length inconsistent with datatype (%s) for field `%s' ", type,
               column->name);
    return 0;
  }
  if (rule.decimals_zero && column->decimals != 0) {
    sprintfmax(size, message, "Decimal inconsistent with datatype (%s) for field `%s' ", type,
               column->name);
    return 0;
  }
  if (rule.true_value_empty && column->true_value[0] != '\0') {
    sprintfmax(size, message, "Booleantruevalue inconsistent with datatype (%s) for field `%s' ",
               type, column->name);
    return 0;
  }
  return 1;
}

int DDLCheck(const DDL* list, uint32_t n, size_t size, char* message) {
  const DDL* table = table_to_check(list, n, size, message);
  if (table == nullptr) return 0;
  for (uint32_t m = 1; m <= table->column_count; ++m)
    if (!AttributeCheck(&table->columns[m - 1], size, message)) return 0;
  return 1;
}

int DDLCheckIdentifiers(const DDL* list, uint32_t n, size_t size, char* message) {
  const DDL* table = table_to_check(list, n, size, message);
  if (table == nullptr) return 0;
  if (!check_name("table", table->name, table->uc_name, size, message)) return 0;
  for (uint32_t m = 1; m <= table->column_count; ++m) {
    const DDLAttribute& column = table->columns[m - 1];
    if (!check_name("column", column.name, column.uc_name, size, message)) return 0;
  }
  return 1;
}
