// Entry lists: appending with the NULL rules for empty texts, lookups by
// name and position, the debug listing (with secrets hidden) and freeing.
#include "gateway/base/entries.h"

#include <gtest/gtest.h>

#include <string>

#include "gateway/base/tests/recording_output.h"
#include "gateway/base/tests/uctext_fixture.h"

namespace {

using recording_output::RecordingOutput;
using uctext::S;
using uctext::U;

// An entry list that frees itself.
struct List {
  // Appending updates both the count and the pointer through their addresses, so the two must
  // always be passed on together.
  uint32_t n = 0;
  Entry* e = nullptr;
  ~List() { DeleteEntries(n, e); }
  // ASSERT_EQ needs a function returning void and leaves only this helper on failure; the calling
  // test runs on.
  void add(const std::string& name, const std::string& value) {
    ASSERT_EQ(1, ascSetEntryWert(&n, &e, static_cast<uint32_t>(name.size()), name.data(),
                                 static_cast<uint32_t>(value.size()), value.data(), 0, nullptr));
  }
};

// Keeps a missing text apart from an empty one and lets a failed lookup print readably instead of
// being dereferenced.
std::string Str(const UCString* t) { return t == nullptr ? "<null>" : S(t); }

TEST(Entries, EmptyNameOrValueIsStoredAsNull) {
  List l;
  l.add("k", "");
  l.add("", "v");
  l.add("", "");
  ASSERT_EQ(3u, l.n);
  // Stored sizes include the terminator, so "k" has size 2. A text stored as null has size 0, not
  // 1.
  EXPECT_EQ(2u, l.e[0].name_size);
  EXPECT_EQ("k", Str(l.e[0].name));
  EXPECT_EQ(0u, l.e[0].value_size);
  EXPECT_EQ(nullptr, l.e[0].value);
  EXPECT_EQ(0u, l.e[1].name_size);
  EXPECT_EQ(nullptr, l.e[1].name);
  EXPECT_EQ("v", Str(l.e[1].value));
  EXPECT_EQ(nullptr, l.e[2].name);
  EXPECT_EQ(nullptr, l.e[2].value);
  // A sent empty value reads like a field that was not sent.
  EXPECT_EQ(nullptr, EntryWertasc(l.n, l.e, "k"));
  EXPECT_EQ(nullptr, EntryWertasc(l.n, l.e, "absent"));
}

// The size comes from the length passed in: 3 bytes and a terminator give 4, though the text reads
// only as "a". A size is therefore no proof of the readable length.
TEST(Entries, ZeroByteEndsTheTextButTheSizeCountsTheLength) {
  List l;
  const char name[] = {'a', 0, 'b'};
  const char value[] = {'x', 'y', 0, 'z'};
  ASSERT_EQ(1, ascSetEntryWert(&l.n, &l.e, 3, name, 4, value, 0, nullptr));
  EXPECT_EQ(4u, l.e[0].name_size);
  EXPECT_EQ("a", Str(l.e[0].name));
  EXPECT_EQ(5u, l.e[0].value_size);
  EXPECT_EQ("xy", Str(l.e[0].value));
}

TEST(Entries, NullNamePointerIsRefusedWithoutMessage) {
  List l;
  UCString err[40] = {'-', 0, 0, 0};
  EXPECT_EQ(0, ascSetEntryWert(&l.n, &l.e, 1, nullptr, 1, "v", sizeof err, err));
  EXPECT_EQ(0, SetEntryWert(&l.n, &l.e, 1, nullptr, 1, U("v").data(), sizeof err, err));
  EXPECT_EQ(0u, l.n);
  // The buffer was preset to "-", so an unchanged "-" shows that neither call wrote a message.
  EXPECT_EQ("-", S(err));
}

TEST(Entries, SetEntryWertCopiesUnitsOverTheLengths) {
  List l;
  auto name = uctext::Units({'n', 0x263A, 'm'});
  auto value = U("value");
  ASSERT_EQ(1, SetEntryWert(&l.n, &l.e, 2, name.data(), 3, value.data(), 0, nullptr));
  EXPECT_EQ(3u, l.e[0].name_size);
  const UCString* stored = l.e[0].name;
  EXPECT_EQ('n', stored[0]);
  // Units are stored low byte first: 0x263A at unit 1 puts 0x3A in byte 2 and 0x26 in byte 3.
  EXPECT_EQ(0x3A, stored[2]);
  EXPECT_EQ(0x26, stored[3]);
  // Length 2 cuts off the 'm', so unit 2 must be the terminator, with both of its bytes zero.
  EXPECT_EQ(0, stored[4] | stored[5]);
  EXPECT_EQ("val", S(l.e[0].value));
  // A length beyond the source's terminator stops at the terminator.
  auto shorter = U("ab");
  ASSERT_EQ(1, SetEntryWert(&l.n, &l.e, 10, shorter.data(), 0, shorter.data(), 0, nullptr));
  // The size follows the length asked for, 10 + 1, although only two units were there to copy.
  EXPECT_EQ(11u, l.e[1].name_size);
  EXPECT_EQ("ab", S(l.e[1].name));
  EXPECT_EQ(nullptr, l.e[1].value);
}

TEST(Entries, LookupsReturnTheFirstMatchInTheirComparison) {
  List l;
  // Placed first so that each lookup by name has to step over an entry whose name is null.
  l.add("", "nameless");
  l.add("Name", "first");
  l.add("name", "second");
  l.add("name", "third");
  EXPECT_EQ("second", Str(EntryWertasc(l.n, l.e, "name")));
  EXPECT_EQ("first", Str(EntryWertasc(l.n, l.e, "Name")));
  // Ignoring case, "Name" already matches, and it comes before both "name" entries.
  EXPECT_EQ("first", Str(EntryWertCaseAsc(l.n, l.e, "NAME")));
  EXPECT_EQ("second", Str(EntryWert(l.n, l.e, U("name").data())));
  EXPECT_EQ("first", Str(EntryWertCase(l.n, l.e, U("nAmE").data())));
  EXPECT_EQ("<null>", Str(EntryWertasc(l.n, l.e, "nam")));
  // An empty search text does not find the nameless entry, since that name is null rather than
  // empty.
  EXPECT_EQ("<null>", Str(EntryWertasc(l.n, l.e, "")));
  // A count of 0 is empty whatever the pointer holds.
  EXPECT_EQ(nullptr, EntryWertasc(0, l.e, "name"));
}

// Positions start at 1. Position 0, the one after the last and UINT32_MAX give null, which is also
// what an empty field gives, so null alone does not tell the end of the list.
TEST(Entries, PositionalLookups) {
  List l;
  l.add("a", "1");
  l.add("", "2");
  l.add("c", "");
  struct Case {
    uint32_t n;
    const char* name;
    const char* value;
  } cases[] = {{0, "<null>", "<null>"}, {1, "a", "1"},           {2, "<null>", "2"},
               {3, "c", "<null>"},      {4, "<null>", "<null>"}, {UINT32_MAX, "<null>", "<null>"}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.name, Str(EntryNameNo(l.n, l.e, c.n))) << c.n;
    EXPECT_EQ(c.value, Str(EntryWertNo(l.n, l.e, c.n))) << c.n;
  }
  // A null list is tolerated even when the count claims three entries.
  EXPECT_EQ(nullptr, EntryWertNo(3, nullptr, 1));
  EXPECT_EQ(nullptr, EntryNameNo(3, nullptr, 1));
}

TEST(Entries, AppendsKeepTheirOrderAndGrowOneByOne) {
  List l;
  for (int i = 0; i < 300; ++i) l.add(std::string("k").append(std::to_string(i)), std::to_string(i * 7));
  ASSERT_EQ(300u, l.n);
  for (uint32_t i = 1; i <= 300; ++i) {
    EXPECT_EQ(std::string("k").append(std::to_string(i - 1)), Str(EntryNameNo(l.n, l.e, i)));
  }
  // Entry k299 was stored with 299 * 7 = 2093; finding it last shows that the lookup reaches the
  // end of the list.
  EXPECT_EQ("2093", Str(EntryWertasc(l.n, l.e, "k299")));
}

TEST(Entries, DeleteWithCountZeroFreesNothing) {
  // The sanitizer sees a double free or a free of a non-heap pointer.
  Entry not_heap[1] = {{2, nullptr, 0, nullptr}};
  // The count decides, not the pointer: with 0, this stack array must not be handed to the heap.
  DeleteEntries(0, not_heap);
  DeleteEntries(0, nullptr);
  List l;
  l.add("x", "y");
  DeleteEntries(l.n, l.e);
  // DeleteEntries takes both by value here and cannot clear them; without these resets the
  // destructor of List would free the same memory again.
  l.n = 0;
  l.e = nullptr;
}

// A name that contains "password" in any case, even in the middle, has its value replaced by "?".
// The printed length is then 1, so the real length stays hidden too. Printed lengths leave out the
// terminator: "user" shows 4, while its stored size would be 5.
TEST(Entries, PrintEntriesListsEveryFieldAndHidesSecrets) {
  List l;
  l.add("user", "alice");
  l.add("PassWord", "s3cret");
  l.add("db_password_2", "x");
  l.add("", "lone");
  l.add("empty", "");
  RecordingOutput out;
  PrintEntries(out.handle(), l.n, l.e);
  EXPECT_EQ(
      "<!--Entries are:-->\n"
      "<!--ncur_entry:5-->\n"
      "<!--name:(4) `user' wert:(5) `alice'-->\n"
      "<!--name:(8) `PassWord' wert:(1) `?'-->\n"
      "<!--name:(13) `db_password_2' wert:(1) `?'-->\n"
      "<!--name:(0) `' wert:(4) `lone'-->\n"
      "<!--name:(5) `empty' wert:(0) `'-->\n"
      "<!--End of Entries-->\n",
      out.take());
  PrintEntries(out.handle(), 0, nullptr);
  EXPECT_EQ("<!--Entries are:-->\n<!--ncur_entry:0-->\n<!--End of Entries-->\n", out.take());
}

TEST(Entries, PrintEntriesFormatPassesNameAndValue) {
  List l;
  l.add("a", "1");
  l.add("", "");
  RecordingOutput out;
  PrintEntriesFormat(out.handle(), "[%us=%us]", l.n, l.e);
  // The format is applied once per entry with nothing added between them, and a null name or value
  // prints as empty text.
  EXPECT_EQ("[a=1][=]", out.take());
}

TEST(Entries, FileHooksDoNothing) {
  entries2file();
  EXPECT_EQ(1, file2entries());
}

}  // namespace
