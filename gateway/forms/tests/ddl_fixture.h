// Test fixture of the table-definition tests: a list that frees itself,
// UCString builders (from the base tests' recording output) and a table
// built from a compact description.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "gateway/base/tests/recording_output.h"
#include "gateway/forms/table_definition.h"

namespace ddl_fixture {

using recording_output::uc_narrow;
using recording_output::uc_text;
using recording_output::uc_units;

// A DDL list owned by the test.
struct List {
  DDL* head = nullptr;
  List() = default;
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  ~List() { DDLDeleteList(&head); }
};

struct Column {
  std::string name;
  uint32_t type;
  int32_t length;
  int32_t decimals;
  std::string true_value;
  std::string field;  // form-field name

  Column(std::string n, uint32_t t, int32_t len = 0, int32_t dec = 0, std::string tv = "",
         std::string f = "")
      : name(std::move(n)),
        type(t),
        length(len),
        decimals(dec),
        true_value(std::move(tv)),
        field(std::move(f)) {}
};

// Table n of the list set through the setters as the description says.
inline void set_table(List& list, uint32_t n, const std::string& name,
                      const std::vector<Column>& columns) {
  DDLSetName(&list.head, n, uc_text(name).data());
  uint32_t m = 0;
  for (const Column& c : columns) {
    ++m;
    DDLSetAttributeName(&list.head, n, m, uc_text(c.name).data());
    DDLSetAttributeTypeNo(&list.head, n, m, static_cast<int32_t>(c.type + 1));
    DDLSetAttributeLength(&list.head, n, m, c.length);
    DDLSetAttributeDec(&list.head, n, m, c.decimals);
    DDLSetAttributeBTV(&list.head, n, m, uc_text(c.true_value).data());
    DDLSetAttributeComment(&list.head, n, m, uc_text(c.field).data());
  }
}

}  // namespace ddl_fixture
