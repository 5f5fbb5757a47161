// The table-definition editor: a golden page for a two-column table, the
// escaping of every reflected text, the editor posted back through the
// form-variable names, and the form-location input behind it.
#include "gateway/forms/table_editor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gateway/base/form_decode.h"
#include "gateway/forms/form_variables.h"
#include "gateway/forms/tests/ddl_fixture.h"

namespace {

using ddl_fixture::Column;
using ddl_fixture::List;
using ddl_fixture::uc_narrow;
using ddl_fixture::uc_text;
using recording_output::RecordingOutput;

// The last heading cell has no closing tag here, so an expected page continues straight from kHead
// with its first "<TR>", or with "</TABLE>" when the table has no columns.
const std::string kHead =
    "<TABLE BORDER>\n<TR>"
    "<TH><A HREF=\"../html/lorvadoc.htm#ffname\"> Form Fieldname </a>"
    "</TH><TH><A HREF=\"../html/lorvadoc.htm#cname\"> Column Name </a>"
    "</TH><TH><A HREF=\"../html/lorvadoc.htm#ctype\"> Col Type </a>"
    "</TH><TH><A HREF=\"../html/lorvadoc.htm#clen\"> Col Length </a>"
    "</TH><TH><A HREF=\"../html/lorvadoc.htm#cdec\"> Col Dec </a>"
    "</TH><TH><A HREF=\"../html/lorvadoc.htm#cbtv\"> Bool True </a>\n";

// The type pulldown of column m with type number `selected`.
std::string types(int m, int selected) {
  // The position in this array is the type number less one: a char column has number 2 and its
  // name stands at index 1. Reordering the names would break the goldens.
  static const char* const names[] = {"boolean", "char",  "varchar",      "date",
                                      "fixed",   "float", "long varchar", "time"};
  // The prefix is tab1 whichever table is edited, because the editor numbers its fields as for a
  // single table; only the column number m varies.
  std::string s = "<SELECT NAME=\"tab1_f" + std::to_string(m) + "_t\">";
  // A `selected` outside 1 to 8 would mark no option. The blank behind each name is part of the
  // expected bytes.
  for (int k = 1; k <= 8; ++k)
    s += std::string(k == selected ? "<OPTION SELECTED> " : "<OPTION> ") + names[k - 1] + " ";
  return s + "</SELECT>";
}

// Expected text in front of the heading row. `value_attribute` brings its own leading blank, as in
// " VALUE=\"orders\"", so that an empty string stands for a field without VALUE.
std::string editor_start(const std::string& value_attribute, const char* datif_option) {
  return "CREATE TABLE &nbsp <INPUT TYPE=\"text\" NAME=\"tab1\" SIZE=18 MAXLENGTH=18" +
         value_attribute + "> &nbsp  &nbsp  &nbsp  &nbsp  &nbsp Date/Time Format &nbsp " +
         "<SELECT NAME=\"datif1\">" + datif_option + " yyyy-mm-dd (hh:mm:ss) </SELECT><BR>\n";
}

// Table 1 "first" with one column; table 2 "orders" with a char column of
// length -5 whose form-field name holds every markup character, and a
// boolean column with decimals 2 and the true value "on (quote first).
void make_tables(List& l) {
  // Table 1 is there so that asking for table 2 proves the number picks the table; its name must
  // not turn up in the golden page.
  ddl_fixture::set_table(l, 1, "first", {Column("zz", kDdlDate)});
  ddl_fixture::set_table(l, 2, "orders",
                         {Column("c1", kDdlChar, -5, 0, "", "a\"<b>&"),
                          Column("news", kDdlBoolean, 0, 2, "\"on", "news")});
}

TEST(TableEditorTest, GoldenEditorOfTableTwo) {
  List l;
  make_tables(l);
  RecordingOutput out;
  UCString errbuf[1002];
  // The buffer starts with old text so that the check below shows a successful call empties it.
  uc_ascstrcpy(errbuf, "stale");
  EXPECT_EQ(oneddl2form(out.handle(), l.head, 2, sizeof errbuf, errbuf), 1);
  EXPECT_EQ(uc_narrow(errbuf), "");
  // The link text is the column's form-field name, while the anchor and the NAME come from its
  // position: column c1 shows a"<b>& escaped but is named tab1_f1. Its length of -5 and decimals
  // of 0 give no VALUE; the second column's decimals of 2 do.
  const std::string golden =
      editor_start(" VALUE=\"orders\"", "<OPTION SELECTED>") + kHead +
      // The row leaves the header's last cell unclosed.
      "<TR><TD Nowrap><A HREF=\"#tab1_f1\"> a&quot;&lt;b&gt;&amp; </a>"
      "</TD><TD Nowrap><INPUT TYPE=\"text\" NAME=\"tab1_f1\" SIZE=18 MAXLENGTH=18 VALUE=\"c1\">"
      "</TD><TD Nowrap>" +
      types(1, 2) +
      "</TD><TD Nowrap><INPUT TYPE=\"text\" NAME=\"tab1_f1_t_l\" SIZE=4 MAXLENGTH=4>"
      "</TD><TD Nowrap><INPUT TYPE=\"text\" NAME=\"tab1_f1_t_d\" SIZE=3 MAXLENGTH=3>"
      "</TD><TD Nowrap><INPUT TYPE=\"text\" NAME=\"tab1_f1_btv\" SIZE=5>\n"
      "</TD><TR><TD Nowrap><A HREF=\"#tab1_f2\"> news </a>"
      "</TD><TD Nowrap><INPUT TYPE=\"text\" NAME=\"tab1_f2\" SIZE=18 MAXLENGTH=18 VALUE=\"news\">"
      "</TD><TD Nowrap>" +
      types(2, 1) +
      "</TD><TD Nowrap><INPUT TYPE=\"text\" NAME=\"tab1_f2_t_l\" SIZE=4 MAXLENGTH=4>"
      "</TD><TD Nowrap><INPUT TYPE=\"text\" NAME=\"tab1_f2_t_d\" SIZE=3 MAXLENGTH=3 VALUE=\"2\">"
      "</TD><TD Nowrap><INPUT TYPE=\"text\" NAME=\"tab1_f2_btv\" SIZE=5 VALUE=\"&quot;on\">\n"
      "</TD></TABLE>\n";
  EXPECT_EQ(out.bytes, golden);
}

TEST(TableEditorTest, ATableThatIsNotThereIsSometableWithoutRows) {
  List l;
  make_tables(l);
  RecordingOutput out;
  // The list ends at table 2, so number 3 is missing. The call still returns 1, and a NULL error
  // buffer of size 0 is accepted.
  EXPECT_EQ(oneddl2form(out.handle(), l.head, 3, 0, nullptr), 1);
  EXPECT_EQ(out.bytes, editor_start(" VALUE=\"sometable\"", "<OPTION>") + kHead + "</TABLE>\n");
  // A table with an empty name writes no VALUE.
  GetOrCreateDDL(&l.head, 3);
  // Drops the first page from the recorder; otherwise the next comparison would see both pages in
  // a row.
  out.take();
  // Table 3 now exists without a name or columns. That alone turns the date option to selected, so
  // the unselected option above marks a missing table, not an empty name.
  oneddl2form(out.handle(), l.head, 3, 0, nullptr);
  EXPECT_EQ(out.bytes, editor_start("", "<OPTION SELECTED>") + kHead + "</TABLE>\n");
}

TEST(TableEditorTest, LengthsAndDecimalsBelowOneAreEmpty) {
  // The limit lies between 0 and 1. The value 1234 also goes into the decimals field, whose
  // MAXLENGTH is 3, and is written there with its four digits uncut.
  struct {
    int32_t value;
    const char* shown;
  } const cases[] = {{-5, ""}, {0, ""}, {1, " VALUE=\"1\""}, {1234, " VALUE=\"1234\""}};
  for (const auto& c : cases) {
    List l;
    // One value serves as both length and decimals, so a row checks the two fields at once.
    ddl_fixture::set_table(l, 1, "t", {Column("c", kDdlFixed, c.value, c.value, "on")});
    RecordingOutput out;
    oneddl2form(out.handle(), l.head, 1, 0, nullptr);
    // The closing ">" in the searched text matters: without it the rows expecting no VALUE would
    // also match a field that has one.
    EXPECT_NE(
        out.bytes.find("NAME=\"tab1_f1_t_l\" SIZE=4 MAXLENGTH=4" + std::string(c.shown) + ">"),
        std::string::npos)
        << c.value;
    EXPECT_NE(
        out.bytes.find("NAME=\"tab1_f1_t_d\" SIZE=3 MAXLENGTH=3" + std::string(c.shown) + ">"),
        std::string::npos)
        << c.value;
    // The true value is written for a fixed column too, so it does not depend on the boolean type.
    EXPECT_NE(out.bytes.find("NAME=\"tab1_f1_btv\" SIZE=5 VALUE=\"on\">"), std::string::npos);
  }
}

TEST(TableEditorTest, EveryReflectedTextIsEscapedToItsFullLength) {
  // Names of 18 and comments of 32 markup characters grow sixfold.
  List l;
  const std::string quotes18(18, '"'), amps32(32, '&');
  // The quotes fill the table name and the column name, the ampersands the true value and the
  // form-field name, which puts markup into the four reflected places.
  ddl_fixture::set_table(l, 1, quotes18, {Column(quotes18, kDdlBoolean, 0, 0, amps32, amps32)});
  RecordingOutput out;
  oneddl2form(out.handle(), l.head, 1, 0, nullptr);
  std::string q, a;
  // 18 quotes become 108 characters and 32 ampersands become 160, well past the SIZE and MAXLENGTH
  // figures, so a buffer sized by the raw text would cut them.
  for (int i = 0; i < 18; ++i) q += "&quot;";
  for (int i = 0; i < 32; ++i) a += "&amp;";
  EXPECT_NE(out.bytes.find("NAME=\"tab1\" SIZE=18 MAXLENGTH=18 VALUE=\"" + q + "\">"),
            std::string::npos);
  EXPECT_NE(out.bytes.find("NAME=\"tab1_f1\" SIZE=18 MAXLENGTH=18 VALUE=\"" + q + "\">"),
            std::string::npos);
  EXPECT_NE(out.bytes.find("<A HREF=\"#tab1_f1\"> " + a + " </a>"), std::string::npos);
  EXPECT_NE(out.bytes.find("NAME=\"tab1_f1_btv\" SIZE=5 VALUE=\"" + a + "\">"), std::string::npos);
  // Two quotes in a row would mean an unescaped quote at the edge of an attribute or an empty
  // VALUE; fields without a value leave the attribute out instead.
  EXPECT_EQ(out.bytes.find("\"\""), std::string::npos);
}

TEST(TableEditorTest, FormLocationBehindTheEditor) {
  List l;
  make_tables(l);
  RecordingOutput out;
  UCString errbuf[1002];
  EXPECT_EQ(
      ddl2form(out.handle(), l.head, 2, uc_text("f\"><script>&.htm").data(), sizeof errbuf, errbuf),
      1);
  RecordingOutput editor;
  oneddl2form(editor.handle(), l.head, 2, 0, nullptr);
  // The page of ddl2form must equal the page of oneddl2form with one input appended, so a change
  // to the editor needs no second golden here.
  EXPECT_EQ(out.bytes, editor.bytes +
                           "Form File Name<INPUT TYPE=\"text\" NAME=\"fl_\" SIZE=15 "
                           "VALUE=\"f&quot;&gt;&lt;script&gt;&amp;.htm\"><BR>\n");
  out.take();
  // Without a location the input stays but has no VALUE.
  EXPECT_EQ(ddl2form(out.handle(), l.head, 1, nullptr, 0, nullptr), 1);
  EXPECT_NE(out.bytes.find("Form File Name<INPUT TYPE=\"text\" NAME=\"fl_\" SIZE=15><BR>\n"),
            std::string::npos);
  // A NULL list writes nothing at all.
  out.take();
  EXPECT_EQ(ddl2form(out.handle(), nullptr, 1, uc_text("x").data(), 0, nullptr), 1);
  EXPECT_EQ(out.bytes, "");
}

TEST(TableEditorTest, ThePostedEditorRebuildsTheTable) {
  List l;
  make_tables(l);
  // The length of -5 would be shown, and so posted, as empty. Setting 12 gives the round trip a
  // length to carry.
  DDLSetAttributeLength(&l.head, 2, 1, 12);
  RecordingOutput out;
  oneddl2form(out.handle(), l.head, 2, 0, nullptr);
  // Post every field the page names with the value it shows (the selected
  // option for pulldowns), decoded as the request decoder would.
  std::string post;
  // Encodes each byte of the value as %XX, so "c1" becomes %63%31 and a quote or "&" in a value
  // cannot be taken for a separator. Names go in plain, being letters, digits and underscores.
  auto add = [&](const std::string& name, const std::string& value) {
    std::string encoded;
    for (unsigned char c : value) {
      // Room for the percent sign, two hex digits and the terminating zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += hex;
    }
    post += (post.empty() ? "" : "&") + name + "=" + encoded;
  };
  add("tab1", "orders");
  add("datif1", "yyyy-mm-dd (hh:mm:ss)");
  add("tab1_f1", "c1");
  add("tab1_f1_t", "char");
  add("tab1_f1_t_l", "12");
  // Fields shown without VALUE are posted as empty texts, and these must leave the column as it
  // was.
  add("tab1_f1_t_d", "");
  add("tab1_f1_btv", "");
  add("tab1_f2", "news");
  add("tab1_f2_t", "boolean");
  add("tab1_f2_t_l", "");
  add("tab1_f2_t_d", "2");
  add("tab1_f2_btv", "\"on");
  // This field belongs to the ddl2form page; posting it along must not add a table or column.
  add("fl_", "f.htm");
  uint32_t count = 0;
  Entry* entries = nullptr;
  ASSERT_EQ(CuString2Entries(post.data(), 1, &count, &entries, 0, nullptr), 1);
  List back;
  Entries2Ddl(count, entries, &back.head);
  // The entries go before the rebuilt list is read, so the list must hold its own copies of the
  // texts.
  DeleteEntries(count, entries);
  // The table was number 2 in the source list but was posted as tab1, so it comes back as number
  // 1.
  ASSERT_EQ(DDLGetNoOf(back.head), 1u);
  EXPECT_STREQ(ascDDLGetName(back.head, 1), "orders");
  EXPECT_EQ(DDLNoOfAttributes(back.head, 1), 2u);
  EXPECT_STREQ(ascDDLGetAttributeType(back.head, 1, 1), "char");
  EXPECT_EQ(DDLGetAttributeLength(back.head, 1, 1), 12);
  EXPECT_STREQ(ascDDLGetAttributeName(back.head, 1, 2), "news");
  EXPECT_EQ(DDLGetAttributeDec(back.head, 1, 2), 2);
  EXPECT_STREQ(ascDDLGetAttributeBTV(back.head, 1, 2), "\"on");
  // The page written from the rebuilt table is the same but for what the
  // editor does not post (the form-field names of the link texts).
  RecordingOutput again;
  DDLSetAttributeComment(&back.head, 1, 1, uc_text("a\"<b>&").data());
  DDLSetAttributeComment(&back.head, 1, 2, uc_text("news").data());
  oneddl2form(again.handle(), back.head, 1, 0, nullptr);
  // Tables 2 and 1 of different lists can give the same bytes only because the field names say
  // tab1 in both.
  EXPECT_EQ(again.bytes, out.bytes);
}

}  // namespace
