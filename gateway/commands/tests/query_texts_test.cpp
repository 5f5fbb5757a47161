// The texts of the page generator's query output without a database: the
// $SQL_MSG replacement and its bounds, event texts with escaped messages,
// the split of a CVN text, and rows written through a list format and as
// table rows from a column list built by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/base/tests/recording_output.h"
#include "gateway/base/tests/uctext_fixture.h"
#include "gateway/commands/column_list.h"
#include "gateway/commands/event_texts.h"
#include "gateway/commands/query_output.h"
#include "gateway/commands/tag_commands.h"

namespace {

using recording_output::RecordingOutput;
using uctext::S;
using uctext::U;
using uctext::Units;

std::string Sub(const std::vector<UCString>& text, const std::string& keyword,
                const char* value, const std::string& escape = "$") {
  std::vector<UCString> k = U(keyword);
  std::vector<UCString> e = U(escape);
  std::vector<UCString> v = U(value != nullptr ? value : "");
  const size_t n = Substitute(nullptr, 0, text.data(), k.data(), value != nullptr ? v.data() : nullptr,
                              e.data());
  std::vector<UCString> out(2 * (n + 1), 0xA5);
  EXPECT_EQ(n, Substitute(out.data(), out.size(), text.data(), k.data(),
                          value != nullptr ? v.data() : nullptr, e.data()));
  return S(out.data());
}

TEST(Substitute, KeywordAndEscape) {
  struct Case {
    std::string text;
    const char* value;
    std::string expected;
  };
  const Case cases[] = {
      {"a $SQL_MSG b", "M", "a M b"},
      {"$SQL_MSG$sql_msg", "M", "MM"},           // ignoring case, twice
      {"$SQL_MSGx", "M", "SQL_MSGx"},            // a letter follows: the "$" escapes "S"
      {"$SQL_MSG1 $SQL_MSG_", "M", "M1 M_"},     // digits and '_' are no letters
      {"$$SQL_MSG", "M", "$SQL_MSG"},            // the escape keeps the keyword's letters
      {"$$", "M", "$"},
      {"a$", "M", "a"},                          // an escape at the end is dropped
      {"$a$b", "M", "ab"},
      {"x$SQL_MSG", nullptr, "x"},               // no value: nothing
      {"$SQL_MS", "M", "SQL_MS"},                // a keyword cut short is none
      {"", "M", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, Sub(U(c.text), "$SQL_MSG", c.value)) << c.text;
  // A unit above 255 after the keyword is no letter.
  EXPECT_EQ("M?", Sub(Units({'$', 'S', 'Q', 'L', '_', 'M', 'S', 'G', 0x141}), "$SQL_MSG", "M"));
  // An empty keyword copies the text, escapes and all.
  EXPECT_EQ("a$$b$", Sub(U("a$$b$"), "", "M"));
}

TEST(Substitute, BoundsAndNullText) {
  std::vector<UCString> text = U("ab$SQL_MSGcd");
  std::vector<UCString> k = U("$SQL_MSG");
  std::vector<UCString> e = U("$");
  std::vector<UCString> v = U("VALUE");
  uctext::Guarded out(8);  // three characters and the terminator
  EXPECT_EQ(10u, Substitute(out.data(), out.size, U("ab$SQL_MSG cd").data(), k.data(), v.data(),
                            e.data()));
  EXPECT_EQ("abV", S(out.data()));
  EXPECT_TRUE(out.guard_intact());
  uctext::Guarded none(8);
  EXPECT_EQ(0u, Substitute(none.data(), none.size, nullptr, k.data(), v.data(), e.data()));
  EXPECT_EQ("", S(none.data()));
  uctext::Guarded tiny(1);
  EXPECT_EQ(11u, Substitute(tiny.data(), tiny.size, text.data(), k.data(), v.data(), e.data()));
  EXPECT_TRUE(tiny.untouched());
}

TEST(EventTexts, MessagesAreEscapedTheTextIsNot) {
  RecordingOutput out;
  gpg_sql00_ON(out.handle(), U("<b>$SQL_MSG</b>").data(), U("a<b>&\"c'").data());
  EXPECT_EQ("<b>a&lt;b&gt;&amp;&quot;c'</b>", out.take());
  gpg_sql00_ON(out.handle(), nullptr, U("x<y").data());
  EXPECT_EQ("x&lt;y", out.take());
  gpg_sql00_ON(out.handle(), U("done").data(), nullptr);
  EXPECT_EQ("done", out.take());
  gpg_sql00_ON(out.handle(), nullptr, nullptr);
  EXPECT_EQ("", out.take());
  // "$" in a message is data too: it never escapes the text around it.
  gpg_sql00_ON_asc(out.handle(), U("[$SQL_MSG]").data(), "$$SQL_MSG");
  EXPECT_EQ("[$$SQL_MSG]", out.take());
}

TEST(CvnText, SplitAtTheFirstFourColons) {
  struct Case {
    std::string text;
    int result;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {" node : DB1 :\tuser : pw : SELECT 'a:b' FROM T", 1,
       {"node", "DB1", "user", "pw", " SELECT 'a:b' FROM T"}},
      {"::::", 1, {"", "", "", "", ""}},
      {"a:b:c:d:", 1, {"a", "b", "c", "d", ""}},
      {"a:b:c SELECT 1", 0, {}},
      {"", 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<UCString> t = U(c.text);
    UCString* f[5] = {};
    EXPECT_EQ(c.result, gpg_extract_dbinfo(t.data(), &f[0], &f[1], &f[2], &f[3], &f[4])) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(c.text, S(t.data()));
      continue;
    }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.fields[i], S(f[i])) << c.text << " field " << i;
  }
}

// A column list of (name, value) pairs; a NULL value leaves the column
// without one.
struct Columns {
  ColNameValue* list = nullptr;
  Columns(std::initializer_list<std::pair<std::string, const char*>> columns) {
    ColNameValue** tail = &list;
    uint32_t n = 0;
    for (const auto& [name, value] : columns) {
      auto* c = static_cast<ColNameValue*>(std::calloc(1, sizeof(ColNameValue)));
      c->number = ++n;
      std::vector<UCString> u = U(name);
      uc_strcpymax(sizeof c->name, c->name, u.data(), nullptr);
      if (value != nullptr) {
        std::vector<UCString> v = U(value);
        EXPECT_EQ(1, AppendColValue(c, v.data(), static_cast<uint32_t>(uc_strlen(v.data()))));
      }
      *tail = c;
      tail = &c->next;
    }
  }
  ~Columns() { ExitColNamesValues(list); }
};

TEST(ListFormat, NamesDollarsAndEscapes) {
  const std::string long_name(40, 'L');
  Columns columns({{"ID", "7"}, {"Name", "a<b"}, {long_name, "long"}, {"EMPTY", nullptr}});
  RecordingOutput out;
  struct Case {
    std::string format;
    std::string escaped;
    std::string plain;
  };
  const Case cases[] = {
      {"$id-$NAME", "7-a&lt;b", "7-a<b"},
      {"$$ID", "$ID", "$ID"},
      {"$$$ID", "$7", "$7"},
      {"$ID$", "7", "7"},
      {"$ID.$-", "7.-", "7.-"},
      {"$IDX|$EMPTY|", "||", "||"},  // unknown names and a column without value
      {"<$" + long_name + ">", "<long>", "<long>"},
      {"<i>$Name</i>", "<i>a&lt;b</i>", "<i>a<b</i>"},  // the format's own markup stays
  };
  for (const Case& c : cases) {
    SpecPrintFormat(out.handle(), U(c.format).data(), columns.list, 1);
    EXPECT_EQ(c.escaped, out.take()) << c.format;
    SpecPrintFormat(out.handle(), U(c.format).data(), columns.list, 0);
    EXPECT_EQ(c.plain, out.take()) << c.format;
  }
  // One write per row.
  SpecPrintFormat(out.handle(), U("$ID,$ID,$ID").data(), columns.list, 0);
  EXPECT_EQ(1u, out.writes);
  EXPECT_EQ("7,7,7", out.take());
}

TEST(TableRow, NamesValuesAndEmptyCells) {
  Columns columns({{"A", "1"}, {"B", nullptr}, {"C&", "x>y"}});
  RecordingOutput out;
  SpecPrintTable(out.handle(), columns.list, 1, 1, 0);
  EXPECT_EQ("<TR><TD>A</TD><TD>B</TD><TD>C&</TD></TR>", out.take());
  SpecPrintTable(out.handle(), columns.list, 1, 0, 0);
  EXPECT_EQ("<TR><TD>1</TD><TD></TD><TD>x>y</TD></TR>", out.take());
  SpecPrintTable(out.handle(), columns.list, 1, 0, 1);
  EXPECT_EQ("<TR><TD>1</TD><TD></TD><TD>x&gt;y</TD></TR>", out.take());
  SpecPrintTable(out.handle(), columns.list, 0, 0, 0);
  EXPECT_EQ("1x>y", out.take());
  SpecPrintTable(out.handle(), columns.list, 0, 1, 1);
  EXPECT_EQ("ABC&amp;", out.take());
}

}  // namespace
