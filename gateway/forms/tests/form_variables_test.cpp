// Form-variable names: every recogniser against every kind of name, the
// number rules, the generators and their cut, the dispatcher with the other
// names, and posted entry lists rebuilt into definitions and searched for
// the form location and the form.
#include "gateway/forms/form_variables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/base/form_decode.h"
#include "gateway/forms/tests/ddl_fixture.h"

namespace {

using ddl_fixture::List;
using ddl_fixture::uc_narrow;
using ddl_fixture::uc_text;
using ddl_fixture::uc_units;

// The recognisers by kind, in fnv2ddl's order.
enum Kind {
  // The order carries meaning: accepted() turns a loop index into a kind by adding it to kTab,
  // kField or kTabComment. A new kind has to go into its own run here and into the matching
  // function array at the same place, or later kinds come out shifted by one.
  kTab,
  kDaTiF,
  kField,
  kType,
  kLength,
  kDec,
  kFieldComment,
  kBtv,
  kAoii,
  kLii,
  kTabComment,
  kTabOffset,
  kTabLength,
  // Ends the run of real kinds and doubles as kNone, the mark for a name that no recogniser should
  // take.
  kKinds,
  kNone = kKinds
};

// Which recognisers accept the name, and the numbers the first one stored.
std::vector<Kind> accepted(const std::vector<UCString>& name, int* n, int* m) {
  using Table = int (*)(const UCString*, int*);
  using Column = int (*)(const UCString*, int*, int*);
  // The recognisers are split into three arrays by signature and by their place in the enum. Index
  // 1 here gives kTab + 1, which is kDaTiF.
  const Table tables[] = {fnvNamIsTab, fnvNamIsDaTiF};
  const Column columns[] = {fnvNamIsField,
                            fnvNamIsType,
                            fnvNamIsLength,
                            fnvNamIsDec,
                            fnvNamIsFieldComment,
                            fnvNamIsFieldBTV,
                            fnvNamIsFieldAtOffsetInInput,
                            fnvNamIsFieldLengthInInput};
  const Table table_properties[] = {fnvNamIsTabComment, fnvNamIsTabAtOffsetInInput,
                                    fnvNamIsTabLengthInInput};
  std::vector<Kind> kinds;
  *n = *m = -1;
  // Only the first match hands its numbers out, while every match is counted. A name claimed by
  // two recognisers therefore gives two kinds and fails the size check in the callers. Table kinds
  // pass -1 for the column number they don't have.
  auto note = [&](int k, int vn, int vm) {
    if (kinds.empty()) {
      *n = vn;
      *m = vm;
    }
    kinds.push_back(static_cast<Kind>(k));
  };
  // Shared by the three loops. A recogniser that accepts a name without storing its number would
  // leave -1 or an older value here, which the comparison of n in the callers can expose.
  int vn = -1, vm = -1;
  for (int k = 0; k < 2; ++k)
    if (tables[k](name.data(), &vn)) note(kTab + k, vn, -1);
  for (int k = 0; k < 8; ++k)
    if (columns[k](name.data(), &vn, &vm)) note(kField + k, vn, vm);
  for (int k = 0; k < 3; ++k)
    if (table_properties[k](name.data(), &vn)) note(kTabComment + k, vn, -1);
  return kinds;
}

TEST(FormVariablesTest, RecognisersOfTheScheme) {
  // With the three letters of "tab" this makes a part of 99 characters, the longest accepted. One
  // more digit brings it to 100 and the name is refused.
  const std::string digits96(96, '7');
  struct Case {
    std::vector<UCString> name;
    // For kNone the two numbers below are fillers, since the loop moves on before comparing them.
    Kind kind;
    int n;
    // Stays -1 in the rows for names that carry a table number only, matching what accepted()
    // reports for them.
    int m;
  } const cases[] = {
      {uc_text("tab1"), kTab, 1, -1},
      {uc_text("tab01"), kTab, 1, -1},
      {uc_text("tab16"), kTab, 16, -1},
      {uc_text("datif3"), kDaTiF, 3, -1},
      {uc_text("tab1_f2"), kField, 1, 2},
      {uc_text("tab1_f02"), kField, 1, 2},
      {uc_text("tab1_f2_t"), kType, 1, 2},
      {uc_text("tab2_f10_t_l"), kLength, 2, 10},
      {uc_text("tab1_f2_t_d"), kDec, 1, 2},
      {uc_text("tab1_f2_c"), kFieldComment, 1, 2},
      {uc_text("tab1_f2_btv"), kBtv, 1, 2},
      {uc_text("tab1_f2_aoii"), kAoii, 1, 2},
      {uc_text("tab1_f2_lii"), kLii, 1, 2},
      {uc_text("tab3_c"), kTabComment, 3, -1},
      {uc_text("tab1_offset"), kTabOffset, 1, -1},
      {uc_text("tab1_length"), kTabLength, 1, -1},
      // Numbers by the 32-bit rules.
      {uc_text("tab4294967297"), kTab, 2147483647, -1},
      {uc_text("tab1_f99999999999"), kField, 1, 2147483647},
      // 99 characters are the most of a part.
      {uc_text("tab" + digits96), kTab, 2147483647, -1},
      {uc_text("tab" + digits96 + "_f1"), kField, 2147483647, 1},
      {uc_text("tab" + digits96 + "_offset"), kTabOffset, 2147483647, -1},
      {uc_text("tab" + digits96 + "_f1_t"), kNone, 0, 0},  // "tab..._f1" is 102
      {uc_text("tab1_f" + std::string(93, '1') + "_t"), kType, 1, 2147483647},
      {uc_text("tab1_f" + std::string(94, '1') + "_t"), kNone, 0, 0},
      {uc_text("tab" + digits96 + "7"), kNone, 0, 0},
      {uc_text("tab" + digits96 + "7_f1"), kNone, 0, 0},
      {uc_text("tab1_f" + std::string(99, '1')), kField, 1, 2147483647},
      {uc_text("tab1_f" + std::string(100, '1')), kNone, 0, 0},
      // Not names of the scheme.
      {uc_text("tab0"), kNone, 0, 0},
      {uc_text("tab"), kNone, 0, 0},
      {uc_text("tab1a"), kNone, 0, 0},
      {uc_text("Tab1"), kNone, 0, 0},
      {uc_text("tab-1"), kNone, 0, 0},
      {uc_text("tab+1"), kNone, 0, 0},
      {uc_text("tab 1"), kNone, 0, 0},
      {uc_text("tab1_f0"), kNone, 0, 0},
      {uc_text("tab1_f"), kNone, 0, 0},
      {uc_text("tab1_x3"), kNone, 0, 0},
      {uc_text("tab1_F3"), kNone, 0, 0},
      {uc_text("TAB1_C"), kNone, 0, 0},
      {uc_text("tab1_f2_T"), kNone, 0, 0},
      {uc_text("tab1_f2_t_x"), kNone, 0, 0},
      {uc_text("tab1_f2_l"), kNone, 0, 0},
      {uc_text("tab1_t_l"), kNone, 0, 0},
      {uc_text("tab1_f2_c_l"), kNone, 0, 0},
      {uc_text("tab1__f2"), kNone, 0, 0},
      {uc_text("tab1_f2_"), kNone, 0, 0},
      {uc_text("_tab1"), kNone, 0, 0},
      {uc_text("datif0"), kNone, 0, 0},
      {uc_text("datif1_c"), kNone, 0, 0},
      {uc_text(""), kNone, 0, 0},
      {uc_units({'t', 'a', 'b', 0x131}), kNone, 0, 0},  // a unit whose low byte is '1'
      {uc_units({'t', 'a', 'b', '1', 0x15F, 'f', '1'}), kNone, 0, 0},
  };
  for (const Case& c : cases) {
    int n, m;
    std::vector<Kind> kinds = accepted(c.name, &n, &m);
    const std::string what = uc_narrow(c.name.data());
    if (c.kind == kNone) {
      // An empty result means that all thirteen recognisers refused the name, not just the one it
      // resembles.
      EXPECT_TRUE(kinds.empty()) << what;
      continue;
    }
    // Has to be fatal, because kinds[0] is read next and an empty vector has no such element. It
    // also stops the remaining cases.
    ASSERT_EQ(kinds.size(), 1u) << what;
    EXPECT_EQ(kinds[0], c.kind) << what;
    EXPECT_EQ(n, c.n) << what;
    EXPECT_EQ(m, c.m) << what;
  }
  // Values that no call here could produce by accident, so the last check can tell an untouched
  // output from one set to 0 or -1.
  int n = 5, m = 6;
  EXPECT_EQ(fnvNamIsTab(nullptr, &n), 0);
  EXPECT_EQ(fnvNamIsField(nullptr, &n, &m), 0);
  // The digits of "tab0" form a number, but numbering starts at 1. The refusal must come before
  // anything is stored.
  EXPECT_EQ(fnvNamIsTab(uc_text("tab0").data(), &n), 0);
  EXPECT_EQ(n, 5);  // untouched without a match
}

TEST(FormVariablesTest, GeneratorsAndTheirCut) {
  // Each row fills exactly one of the two function pointers. The null one tells the loop whether
  // to pass a table number alone or a table and a column number.
  struct {
    int (*table)(int, size_t, char*);
    int (*column)(int, int, size_t, char*);
    const char* want;
  } const cases[] = {
      {fnvNameTab2Text, nullptr, "tab12"},
      {fnvDaTiF2Text, nullptr, "datif12"},
      {nullptr, fnvNameField2Text, "tab12_f34"},
      {nullptr, fnvNameType2Text, "tab12_f34_t"},
      {nullptr, fnvNameLength2Text, "tab12_f34_t_l"},
      {nullptr, fnvNameDec2Text, "tab12_f34_t_d"},
      {nullptr, fnvNameAtOffsetInInput2Text, "tab12_f34_aoii"},
      {nullptr, fnvNameLengthInInput2Text, "tab12_f34_lii"},
      {nullptr, fnvNameFieldComment2Text, "tab12_f34_c"},
      {nullptr, fnvNameFieldBTV2Text, "tab12_f34_btv"},
      {fnvNameTabComment2Text, nullptr, "tab12_c"},
      {fnvNameTabAtOffsetInInput2Text, nullptr, "tab12_offset"},
      {fnvNameTabLengthInInput2Text, nullptr, "tab12_length"},
  };
  for (const auto& c : cases) {
    char buffer[100];
    // 12 and 34 differ, so a generator that swapped table and column would produce another text
    // than the one wanted.
    int result = c.table != nullptr ? c.table(12, sizeof buffer, buffer)
                                    : c.column(12, 34, sizeof buffer, buffer);
    EXPECT_EQ(result, 1) << c.want;
    EXPECT_STREQ(buffer, c.want);
    // Every generated name is recognised as its own kind.
    int n, m;
    // Feeds the generated text back through the recognisers, which ties both halves of the naming
    // scheme together: a suffix changed on one side only fails here.
    std::vector<Kind> kinds = accepted(uc_text(buffer), &n, &m);
    ASSERT_EQ(kinds.size(), 1u) << c.want;
    EXPECT_EQ(n, 12) << c.want;
  }
  // Filled with x so that a missing terminator or an unwritten buffer shows up in the string
  // comparisons.
  char buffer[8] = "xxxxxxx";
  // "tab1_f2" needs 8 bytes with its terminator. A size of 6 leaves room for 5 characters, giving
  // "tab1_", and the result is still 1: a cut is not reported as a failure.
  EXPECT_EQ(fnvNameField2Text(1, 2, 6, buffer), 1);
  EXPECT_STREQ(buffer, "tab1_");
  // A size of 1 holds the terminator alone. The buffer becomes an empty string and the result is
  // 0, unlike a cut that keeps some characters.
  EXPECT_EQ(fnvNameField2Text(1, 2, 1, buffer), 0);
  EXPECT_STREQ(buffer, "");
  // With no room at all, or no buffer, the generators return 0 without having anywhere to put a
  // terminator.
  EXPECT_EQ(fnvNameTab2Text(1, 0, buffer), 0);
  EXPECT_EQ(fnvNameTab2Text(1, 5, nullptr), 0);
}

TEST(FormVariablesTest, DispatchToTheSetters) {
  // The names are posted out of order on purpose: column 10 of table 2 arrives before table 1
  // exists, so the setters have to raise missing tables and columns themselves.
  List l;
  struct {
    const char* name;
    const char* value;
  } const posted[] = {
      {"tab2_f10_t_l", "12"},  {"tab1", "orders"},     {"datif1", "YYYY-MM-DD (HH:MM:SS)"},
      {"tab1_f1", "c1"},       {"tab1_f1_t", "Fixed"}, {"tab1_f1_t_l", "8"},
      {"tab1_f1_t_d", "2"},    {"tab1_f1_c", "price"}, {"tab1_f2_btv", "yes"},
      {"tab1_f1_aoii", "120"}, {"tab1_f1_lii", "35"},  {"tab1_c", "a comment"},
      {"tab2_offset", "44"},   {"tab2_length", "9"},
  };
  for (const auto& p : posted)
    EXPECT_EQ(fnv2ddl(uc_text(p.name).data(), uc_text(p.value).data(), &l.head), 1) << p.name;
  ASSERT_EQ(DDLGetNoOf(l.head), 2u);
  // Only column 10 was ever named for table 2; columns 1 to 9 were raised to reach it.
  EXPECT_EQ(DDLNoOfAttributes(l.head, 2), 10u);
  EXPECT_EQ(DDLGetAttributeLength(l.head, 2, 10), 12);
  EXPECT_STREQ(ascDDLGetName(l.head, 1), "orders");
  // The date format is kept as a number and not as the posted text; this format is number 1.
  EXPECT_EQ(DDLGetDaTiFNo(l.head, 1), 1u);
  EXPECT_STREQ(ascDDLGetAttributeName(l.head, 1, 1), "c1");
  // Posted as "Fixed" and read back in lower case, so types are matched without regard to case and
  // stored in one spelling.
  EXPECT_STREQ(ascDDLGetAttributeType(l.head, 1, 1), "fixed");
  EXPECT_EQ(DDLGetAttributeLength(l.head, 1, 1), 8);
  EXPECT_EQ(DDLGetAttributeDec(l.head, 1, 1), 2);
  EXPECT_STREQ(ascDDLGetAttributeComment(l.head, 1, 1), "price");
  EXPECT_STREQ(ascDDLGetAttributeBTV(l.head, 1, 2), "yes");
  int32_t offset, length;
  // Fatal because offset and length have no initial values and may be read only after a success.
  ASSERT_EQ(DDLGetAttributeLocation(l.head, 1, 1, &offset, &length), 1);
  EXPECT_EQ(offset, 120);
  EXPECT_EQ(length, 35);
  EXPECT_EQ(uc_narrow(DDLGetComment(l.head, 1)), "a comment");
  // The values were posted under tab2, yet the getter takes no table number and finds them through
  // the head of the list.
  EXPECT_EQ(DDLGetAtOffsetInInput(l.head), 44);  // the first table's
  EXPECT_EQ(DDLGetLengthInInput(l.head), 9);

  // A setter's refusal does not make the name unknown.
  EXPECT_EQ(fnv2ddl(uc_text("tab1_f1_t").data(), uc_text("integer").data(), &l.head), 1);
  EXPECT_STREQ(ascDDLGetAttributeType(l.head, 1, 1), "fixed");
  EXPECT_EQ(fnv2ddl(uc_text("tab1_f1_t_l").data(), uc_text("x").data(), &l.head), 1);
  // Unlike a refused type, which leaves the old one in place, a length that is no number replaces
  // the earlier 8 with 0.
  EXPECT_EQ(DDLGetAttributeLength(l.head, 1, 1), 0);
}

TEST(FormVariablesTest, NullValuesUnknownNamesAndOtherNames) {
  List l;
  EXPECT_EQ(fnv2ddl(uc_text("tab1").data(), nullptr, &l.head), 1);
  // A null value is accepted before the name is looked at, so even a null name gives 1 here. With
  // a value present, a null name gives 0 as an unknown one does.
  EXPECT_EQ(fnv2ddl(nullptr, nullptr, &l.head), 1);
  EXPECT_EQ(l.head, nullptr);
  EXPECT_EQ(fnv2ddl(uc_text("color").data(), uc_text("red").data(), &l.head), 0);
  EXPECT_EQ(fnv2ddl(nullptr, uc_text("x").data(), &l.head), 0);
  // Names of the table scheme must be in lower case, while the other names below match in any
  // case.
  EXPECT_EQ(fnv2ddl(uc_text("TAB1_C").data(), uc_text("x").data(), &l.head), 0);
  EXPECT_EQ(l.head, nullptr);

  EXPECT_EQ(fnv2ddl(uc_text("formurl").data(), uc_text("/dea/f.htm").data(), &l.head), 1);
  // The getter takes no list: these values live outside the definitions, which is why the head
  // stays null and why a value can outlast the list it was posted with.
  EXPECT_STREQ(fnvGetOtherValue("FormUrl"), "/dea/f.htm");
  EXPECT_STREQ(fnvGetOtherValue("FORMURL"), "/dea/f.htm");
  EXPECT_EQ(l.head, nullptr);
  EXPECT_EQ(fnvGetOtherValue("color"), nullptr);
  EXPECT_EQ(fnvGetOtherValue(nullptr), nullptr);

  // Listed in index order, as the loop compares each position with the index Otherfnv stores. If
  // kOtherFfvCount grows, a name must be added here, since the array would otherwise end in null
  // pointers.
  const char* const names[kOtherFfvCount] = {
      "FormDefinition", "?",          "servernode", "serverdb",  "user",
      "password",       "body_s_ao",  "body_s_lg",  "body_e_ao", "body_e_lg",
      "SqlStmt",        "HiddenForm", "FormUrl",    "WhatTable"};
  for (int i = 0; i < kOtherFfvCount; ++i) {
    int index = -1;
    EXPECT_EQ(Otherfnv(uc_text(names[i]).data(), &index), 1) << names[i];
    EXPECT_EQ(index, i) << names[i];
    EXPECT_STREQ(OtherFFVNames[i], names[i]);
  }
  int index = -1;
  EXPECT_EQ(Otherfnv(uc_text("users").data(), &index), 0);
  // The whole name has to match: neither a longer name nor one with an extra wide unit passes as
  // "user", and the index is left alone.
  EXPECT_EQ(Otherfnv(uc_units({'u', 's', 'e', 'r', 0x4E2D}).data(), &index), 0);
  EXPECT_EQ(index, -1);

  // A value is narrowed and cut to 99 characters; the last one stays.
  fnv2ddl(uc_text("SQLSTMT").data(), uc_text(std::string(150, 's')).data(), &l.head);
  EXPECT_EQ(std::string(fnvGetOtherValue("sqlstmt")), std::string(99, 's'));
  // The shorter value replaces the 99 characters completely, with no rest of the old text behind
  // it.
  fnv2ddl(uc_text("sqlstmt").data(), uc_text("select 1").data(), &l.head);
  EXPECT_STREQ(fnvGetOtherValue("SqlStmt"), "select 1");
  // Valid indexes run from 0 to kOtherFfvCount - 1, so the count itself is the first one refused.
  EXPECT_EQ(fnvSetOtherValue(kOtherFfvCount, uc_text("x").data()), 0);
}

TEST(FormVariablesTest, HugeTableNumbersChangeNothing) {
  List l;
  // Each name is well formed, so the result is 1, but no table may be raised for it. The smallest
  // number is 17; the largest, 4294967297, is first held at 2147483647 by the recogniser.
  for (const char* name : {"tab100000", "tab2147483647_f1", "tab4294967297", "tab17_f1_t",
                           "datif99", "tab1000_c", "tab99_f1_btv"}) {
    EXPECT_EQ(fnv2ddl(uc_text(name).data(), uc_text("x").data(), &l.head), 1) << name;
    EXPECT_EQ(l.head, nullptr) << name;
  }
  EXPECT_STREQ(DDLErrText(), "Invalid DataDef ");
}

// An entry list decoded from a urlencoded text, freed at the end.
struct Posted {
  uint32_t count = 0;
  Entry* entries = nullptr;
  // Taken by value because the decoder wants writable characters. The copy is gone when the
  // constructor ends, while the entries are used for as long as the object lives.
  explicit Posted(std::string text) {
    EXPECT_EQ(CuString2Entries(text.data(), 1, &count, &entries, 0, nullptr), 1);
  }
  // The object owns its entries, so it must not be copied: two objects would free the same array.
  ~Posted() { DeleteEntries(count, entries); }
};

TEST(FormVariablesTest, EntryListsBecomeDefinitions) {
  Posted p(
      "Context=00AB&tab1=orders&datif1=yyyy-mm-dd+%28hh%3Amm%3Ass%29&tab1_f1=qty&tab1_f1_t=char"
      "&tab1_f1_t_l=4&tab1_f1_t_d=&tab1_f1_btv=&tab1_f2=news&tab1_f2_t=boolean&tab1_f2_btv=on"
      "&tab1_f2_t_l=&WhatNow=Check&fl_=f.htm&user=u1&tab2=second&tab2_f1=d&tab2_f1_t=date"
      "&tab100000=x&tab1_f3_t=nothing");
  List l;
  // Names outside the scheme, such as Context and WhatNow, are passed over, and tab100000 is
  // refused without stopping the entries after it.
  Entries2Ddl(p.count, p.entries, &l.head);
  ASSERT_EQ(DDLGetNoOf(l.head), 2u);
  EXPECT_STREQ(ascDDLGetName(l.head, 1), "orders");
  EXPECT_EQ(DDLGetDaTiFNo(l.head, 1), 1u);
  // Column 3 was raised by a refused type: an empty boolean.
  ASSERT_EQ(DDLNoOfAttributes(l.head, 1), 3u);
  EXPECT_STREQ(ascDDLGetAttributeName(l.head, 1, 1), "qty");
  EXPECT_STREQ(ascDDLGetAttributeType(l.head, 1, 1), "char");
  EXPECT_EQ(DDLGetAttributeLength(l.head, 1, 1), 4);
  EXPECT_STREQ(ascDDLGetAttributeName(l.head, 1, 2), "news");
  EXPECT_STREQ(ascDDLGetAttributeType(l.head, 1, 2), "boolean");
  EXPECT_STREQ(ascDDLGetAttributeBTV(l.head, 1, 2), "on");
  EXPECT_STREQ(ascDDLGetAttributeName(l.head, 1, 3), "");
  EXPECT_STREQ(ascDDLGetName(l.head, 2), "second");
  EXPECT_STREQ(ascDDLGetAttributeType(l.head, 2, 1), "date");
  EXPECT_STREQ(fnvGetOtherValue("user"), "u1");
  // Entries are added to the list as it stands. An empty list of entries therefore clears nothing,
  // and both tables remain.
  Entries2Ddl(0, nullptr, &l.head);
  EXPECT_EQ(DDLGetNoOf(l.head), 2u);
}

TEST(FormVariablesTest, FormLocationAndFormAreTheFirstWithAValue) {
  // Counted from 0, the entries at 1 and 2 have the right names but empty values and are passed
  // over, and "FL_" fails on case. The results are therefore entries 3 and 4, and the later
  // "second.htm" and "3E" are ignored.
  Posted p("FL_=upper&fl_=&f_=&fl_=first.htm&f_=3C48&fl_=second.htm&f_=3E&tab1=x&f.htm+1");
  // Both pointers start out non-null, so the null checks further down prove that the call resets
  // them when nothing is found.
  auto stale = uc_text("stale");
  UCString* location = stale.data();
  UCString* form = stale.data();
  Entries2FormLocation(p.count, p.entries, &location, &form);
  ASSERT_NE(location, nullptr);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(uc_narrow(location), "first.htm");
  EXPECT_EQ(uc_narrow(form), "3C48");
  // Pointers into the entries, not copies.
  EXPECT_EQ(location, p.entries[3].value);
  EXPECT_EQ(form, p.entries[4].value);

  Posted none("FL_=x&F_=y&fl=z&f.htm+1");
  location = form = stale.data();
  Entries2FormLocation(none.count, none.entries, &location, &form);
  EXPECT_EQ(location, nullptr);
  EXPECT_EQ(form, nullptr);
  Entries2FormLocation(0, nullptr, &location, &form);
  EXPECT_EQ(location, nullptr);

  UCString* out = nullptr;
  // Kept in a variable because out holds this very pointer after the call; a temporary would be
  // gone by the comparison.
  auto value = uc_text("v");
  EXPECT_EQ(fnv2formlocation(uc_text("fl_").data(), value.data(), &out), 1);
  EXPECT_EQ(out, value.data());
  EXPECT_EQ(fnv2formlocation(uc_text("f_").data(), value.data(), &out), 0);
  // The result tells only that the name matched. The null value is still stored, overwriting the
  // pointer left in out by the call for "fl_".
  EXPECT_EQ(fnv2form(uc_text("f_").data(), nullptr, &out), 1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(fnv2form(nullptr, value.data(), &out), 0);
}

}  // namespace
