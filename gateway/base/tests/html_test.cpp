// The HTML writer: exact bytes of every fragment writer on a recording
// output handle, from tables of cases (plain text, every escaped character,
// empty and NULL texts, UCS-2 units above 255), the table writer's state
// walk, error blocks, input type names and the design-page fragments.
#include "gateway/base/html.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gateway/base/tests/recording_output.h"

namespace {

using recording_output::RecordingOutput;
using recording_output::uc_text;
using recording_output::uc_units;

using std::string_literals::operator""s;

// std::function lets a row hold either a plain writer such as html_Br or a lambda that supplies
// further arguments. The expected bytes are a std::string because some of them include zero bytes,
// which a C string comparison would stop at.
struct Case {
  const char* what;
  std::function<void(OutputHandle*)> write;
  std::string want;
};

// A fresh recorder for each case keeps the bytes of one writer out of the next comparison. The
// cases run before this function returns, so lambdas may capture the caller's local texts by
// reference.
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    RecordingOutput out;
    c.write(out.handle());
    EXPECT_EQ(out.bytes, c.want) << c.what;
  }
}

// The comparison is byte for byte, so the line breaks count too: html_PreStart writes none, while
// html_PreEnd puts one before its tag. html_Space repeats its piece as often as the count says,
// and a count of 0 writes nothing.
TEST(HtmlTest, FixedFragments) {
  expect_cases({
      {"Exit", html_Exit, "\n</BODY></HTML>\n"},
      {"Br", html_Br, "<BR>\n"},
      {"Hr", html_Hr, "<HR>\n"},
      {"Nl", html_Nl, "\n"},
      {"PreStart", html_PreStart, "<PRE>"},
      {"PreEnd", html_PreEnd, "\n</PRE>"},
      {"CentreStart", html_CentreStart, "<CENTER>"},
      {"CentreEnd", html_CentreEnd, "</CENTER>"},
      {"ListStart", html_ListStart, "<UL>\n"},
      {"ListItem", html_ListItem, "<LI>\n"},
      {"ListEnd", html_ListEnd, "</UL>\n"},
      {"FormEnd", html_FormEnd, "</FORM>\n"},
      {"Space 0", [](OutputHandle* fh) { html_Space(fh, 0); }, ""},
      {"Space 1", [](OutputHandle* fh) { html_Space(fh, 1); }, " &nbsp "},
      {"Space 2", [](OutputHandle* fh) { html_Space(fh, 2); }, " &nbsp  &nbsp "},
  });
}

// Headings and the NoEscape writer pass markup through, while html_Text and html_ascText replace
// it. Their entities end in a space instead of a semicolon, so an ampersand that already has a
// space behind it is followed by two: "b & c" becomes "b &amp  c". A null text writes nothing, but
// a heading keeps its tags and both inner spaces.
TEST(HtmlTest, TextsAndHeadings) {
  const auto done = uc_text("Done");
  const auto lt = uc_text("a<b");
  // The middle unit does not fit in one byte and is written as a zero byte. Expected texts with
  // such a byte need the s suffix, since without it the string would end at the zero.
  const auto wide = uc_units({'x', 0x263A, 'y'});
  const auto mixed = uc_text("a<b & c>d");
  // 0x013C and 0x0126 share the low byte of '<' and '&' but are other
  // characters: not escaped, narrowed to a zero byte.
  const auto lookalike = uc_units({0x013C, '<', 0x0126, 0x4E2D});
  const auto empty = uc_text("");
  expect_cases({
      {"Head", [&](OutputHandle* fh) { html_Head(fh, 3, done.data()); }, "<H3> Done </H3>\n"},
      {"Head unescaped", [&](OutputHandle* fh) { html_Head(fh, 2, lt.data()); },
       "<H2> a<b </H2>\n"},
      {"Head wide", [&](OutputHandle* fh) { html_Head(fh, 1, wide.data()); },
       "<H1> x\0y </H1>\n"s},
      {"Head NULL", [&](OutputHandle* fh) { html_Head(fh, 3, nullptr); }, "<H3>  </H3>\n"},
      {"ascHead", [](OutputHandle* fh) { html_ascHead(fh, 3, "A&B"); }, "<H3> A&B </H3>\n"},
      {"ascHead NULL", [](OutputHandle* fh) { html_ascHead(fh, 4, nullptr); }, "<H4>  </H4>\n"},
      {"Text", [&](OutputHandle* fh) { html_Text(fh, mixed.data()); }, "a&lt b &amp  c&gt d"},
      {"Text plain", [&](OutputHandle* fh) { html_Text(fh, done.data()); }, "Done"},
      {"Text lookalikes", [&](OutputHandle* fh) { html_Text(fh, lookalike.data()); },
       "\0&lt \0\0"s},
      {"Text empty", [&](OutputHandle* fh) { html_Text(fh, empty.data()); }, ""},
      {"Text NULL", [](OutputHandle* fh) { html_Text(fh, nullptr); }, ""},
      {"ascText", [](OutputHandle* fh) { html_ascText(fh, "a<b & c>d"); }, "a&lt b &amp  c&gt d"},
      {"ascText 8-bit", [](OutputHandle* fh) { html_ascText(fh, "\xE4<\xFC"); },
       "\xE4&lt \xFC"},
      {"ascText empty", [](OutputHandle* fh) { html_ascText(fh, ""); }, ""},
      {"ascText NULL", [](OutputHandle* fh) { html_ascText(fh, nullptr); }, ""},
      {"TextNoEscape", [&](OutputHandle* fh) { html_TextNoEscape(fh, mixed.data()); },
       "a<b & c>d"},
      {"TextNoEscape wide", [&](OutputHandle* fh) { html_TextNoEscape(fh, wide.data()); },
       "x\0y"s},
      {"TextNoEscape NULL", [](OutputHandle* fh) { html_TextNoEscape(fh, nullptr); }, ""},
      {"Char", [](OutputHandle* fh) { html_Char(fh, '<'); }, "<"},
      {"Char wide", [](OutputHandle* fh) { html_Char(fh, 0x263A); }, "\0"s},
      {"ascChar", [](OutputHandle* fh) { html_ascChar(fh, '\xE4'); }, "\xE4"},
  });
}

// An entity goes out in a single call, so the four characters of the first text cost four writes
// although more bytes than that are written.
TEST(HtmlTest, EscapingWritesOneCallPerCharacter) {
  RecordingOutput out;
  html_ascText(out.handle(), "a<&b");
  EXPECT_EQ(out.writes, 4u);
  // take empties the recorder and also restarts its write count, which is why the next check
  // expects 3 and not 7.
  out.take();
  const auto t = uc_text("x>y");
  html_Text(out.handle(), t.data());
  EXPECT_EQ(out.writes, 3u);
}

// Values go into the attribute unescaped, so v<1 appears as it stands. A null or empty value
// leaves out the VALUE attribute, and a null name suppresses the whole field. Numbers are not
// checked either: a size of -1 is written as SIZE=-1.
TEST(HtmlTest, FormFields) {
  const auto v = uc_text("v<1");
  const auto wide = uc_units({'a', 0x0100});
  const auto empty = uc_text("");
  // The selected option is counted from 1: 2 marks "two", and 0 marks none. With a count of 0 the
  // list is written without options, whatever the selection says.
  const char* opts[] = {"one", "two", "three"};
  const auto u1 = uc_text("eins");
  const auto u2 = uc_units({'z', 0x4E2D});
  // The second option ends in a unit above 255, so its narrowed zero byte has to appear inside the
  // option text without cutting off the rest of the list.
  const UCString* uopts[] = {u1.data(), u2.data()};
  expect_cases({
      {"ascInputTextFixed",
       [](OutputHandle* fh) { html_ascInputTextFixed(fh, "n", "v<1", 10, 20); },
       "<INPUT TYPE=\"text\" NAME=\"n\" SIZE=10 MAXLENGTH=20 VALUE=\"v<1\">"},
      {"ascInputTextFixed NULL",
       [](OutputHandle* fh) { html_ascInputTextFixed(fh, "n", nullptr, 10, 20); },
       "<INPUT TYPE=\"text\" NAME=\"n\" SIZE=10 MAXLENGTH=20>"},
      {"ascInputTextFixed empty",
       [](OutputHandle* fh) { html_ascInputTextFixed(fh, "n", "", 10, 20); },
       "<INPUT TYPE=\"text\" NAME=\"n\" SIZE=10 MAXLENGTH=20>"},
      {"InputTextFixed", [&](OutputHandle* fh) { html_InputTextFixed(fh, "n", v.data(), 5, 18); },
       "<INPUT TYPE=\"text\" NAME=\"n\" SIZE=5 MAXLENGTH=18 VALUE=\"v<1\">"},
      {"InputTextFixed wide",
       [&](OutputHandle* fh) { html_InputTextFixed(fh, "n", wide.data(), 5, 18); },
       "<INPUT TYPE=\"text\" NAME=\"n\" SIZE=5 MAXLENGTH=18 VALUE=\"a\0\">"s},
      {"InputTextFixed empty",
       [&](OutputHandle* fh) { html_InputTextFixed(fh, "n", empty.data(), 5, 18); },
       "<INPUT TYPE=\"text\" NAME=\"n\" SIZE=5 MAXLENGTH=18>"},
      {"InputTextFixed NULL name",
       [&](OutputHandle* fh) { html_InputTextFixed(fh, nullptr, v.data(), 5, 18); }, ""},
      {"ascInputText", [](OutputHandle* fh) { html_ascInputText(fh, "q", "x y", 30); },
       "<INPUT TYPE=\"text\" NAME=\"q\" SIZE=30 VALUE=\"x y\">"},
      {"ascInputText NULL", [](OutputHandle* fh) { html_ascInputText(fh, "q", nullptr, 30); },
       "<INPUT TYPE=\"text\" NAME=\"q\" SIZE=30>"},
      {"ascInputText empty", [](OutputHandle* fh) { html_ascInputText(fh, "q", "", 30); },
       "<INPUT TYPE=\"text\" NAME=\"q\" SIZE=30>"},
      {"ascInputText NULL name", [](OutputHandle* fh) { html_ascInputText(fh, nullptr, "x", 3); },
       ""},
      {"InputText", [&](OutputHandle* fh) { html_InputText(fh, "q", v.data(), -1); },
       "<INPUT TYPE=\"text\" NAME=\"q\" SIZE=-1 VALUE=\"v<1\">"},
      {"InputText NULL", [](OutputHandle* fh) { html_InputText(fh, "q", nullptr, 7); },
       "<INPUT TYPE=\"text\" NAME=\"q\" SIZE=7>"},
      {"ascInputTextHidden", [](OutputHandle* fh) { html_ascInputTextHidden(fh, "h", "1"); },
       "<INPUT TYPE=\"hidden\" NAME=\"h\" VALUE=\"1\">"},
      {"ascInputTextHidden empty", [](OutputHandle* fh) { html_ascInputTextHidden(fh, "h", ""); },
       "<INPUT TYPE=\"hidden\" NAME=\"h\">"},
      {"InputTextHidden", [&](OutputHandle* fh) { html_InputTextHidden(fh, "h", v.data()); },
       "<INPUT TYPE=\"hidden\" NAME=\"h\" VALUE=\"v<1\">"},
      {"InputTextHidden NULL", [](OutputHandle* fh) { html_InputTextHidden(fh, "h", nullptr); },
       "<INPUT TYPE=\"hidden\" NAME=\"h\">"},
      {"InputTextHidden NULL name",
       [&](OutputHandle* fh) { html_InputTextHidden(fh, nullptr, v.data()); }, ""},
      {"InputTextHiddenI", [](OutputHandle* fh) { html_InputTextHiddenI(fh, "i", -42); },
       "<INPUT TYPE=\"hidden\" NAME=\"i\" VALUE=\"-42\">"},
      {"InputTextHiddenI 0", [](OutputHandle* fh) { html_InputTextHiddenI(fh, "i", 0); },
       "<INPUT TYPE=\"hidden\" NAME=\"i\" VALUE=\"0\">"},
      {"URLE count 0",
       [](OutputHandle* fh) { html_InputTextHiddenURLE(fh, "u", 0, (const unsigned char*)"x"); },
       "<INPUT TYPE=\"hidden\" NAME=\"u\">"},
      {"URLE",
       [](OutputHandle* fh) {
         // The count of 9 takes in the zero byte written at the end of the literal, which
         // therefore comes out as %00; the data is measured by count and not by a terminator.
         // Letters and digits stay, and the other bytes here become a percent sign with two
         // lower-case hex digits, so the slash gives %2f.
         html_InputTextHiddenURLE(fh, "u", 9, (const unsigned char*)"a b/Z9\xE4\n\0");
       },
       "<INPUT TYPE=\"hidden\" NAME=\"u\" VALUE=\"a%20b%2fZ9%e4%0a%00\">"},
      {"InputRadio", [](OutputHandle* fh) { html_InputRadio(fh, "r", "v", "Label"); },
       " <INPUT TYPE=\"radio\" NAME=\"r\" VALUE=\"v\"> Label"},
      {"InputRadio NULL name", [](OutputHandle* fh) { html_InputRadio(fh, nullptr, "v", "L"); },
       ""},
      {"InputCheck", [](OutputHandle* fh) { html_InputCheck(fh, "c", "1", "On"); },
       " <INPUT TYPE=\"checkbox\" NAME=\"c\" VALUE=\"1\"> On"},
      {"Submit", [&](OutputHandle* fh) { html_Submit(fh, v.data()); },
       " <INPUT TYPE=\"submit\" value=\"v<1\">"},
      {"Submit NULL", [](OutputHandle* fh) { html_Submit(fh, nullptr); },
       " <INPUT TYPE=\"submit\">"},
      {"ascSubmit", [](OutputHandle* fh) { html_ascSubmit(fh, "Go"); },
       " <INPUT TYPE=\"submit\" value=\"Go\">"},
      {"ascSubmit NULL", [](OutputHandle* fh) { html_ascSubmit(fh, nullptr); },
       " <INPUT TYPE=\"submit\">"},
      {"ascPulldown", [&](OutputHandle* fh) { html_ascPulldown(fh, "p", 3, opts, 2); },
       "<SELECT NAME=\"p\"><OPTION> one <OPTION SELECTED> two <OPTION> three </SELECT>"},
      {"ascPulldown none selected", [&](OutputHandle* fh) { html_ascPulldown(fh, "p", 2, opts, 0); },
       "<SELECT NAME=\"p\"><OPTION> one <OPTION> two </SELECT>"},
      {"ascPulldown empty", [&](OutputHandle* fh) { html_ascPulldown(fh, "p", 0, opts, 1); },
       "<SELECT NAME=\"p\"></SELECT>"},
      {"Pulldown", [&](OutputHandle* fh) { html_Pulldown(fh, "p", 2, uopts, 1); },
       "<SELECT NAME=\"p\"><OPTION SELECTED> eins <OPTION> z\0 </SELECT>"s},
      {"Pulldown NULL name", [&](OutputHandle* fh) { html_Pulldown(fh, nullptr, 2, uopts, 1); },
       ""},
      {"FormStart", [](OutputHandle* fh) { html_FormStart(fh, "/x", ""); },
       "<FORM ACTION=\"/x\" METHOD=\"post\">"},
      {"FormStart query", [](OutputHandle* fh) { html_FormStart(fh, "/x", "a=1"); },
       "<FORM ACTION=\"/x?a=1\" METHOD=\"post\">"},
      {"FormStart NULL query", [](OutputHandle* fh) { html_FormStart(fh, "deacrea.exe", nullptr); },
       "<FORM ACTION=\"deacrea.exe\" METHOD=\"post\">"},
  });
}

// Neither the target nor the text is escaped: the space in the address and the angle brackets in
// the label come out unchanged. A label is set between two spaces, while a null or empty one
// leaves a single space between the tags.
TEST(HtmlTest, Links) {
  const auto target = uc_text("/a b.html");
  const auto text = uc_units({'T', 0x263A});
  const auto empty = uc_text("");
  expect_cases({
      {"RelLink", [](OutputHandle* fh) { html_RelLink(fh, "f1", "Field <1>"); },
       "<A HREF=\"#f1\"> Field <1> </a>"},
      {"RelLink NULL", [](OutputHandle* fh) { html_RelLink(fh, "f1", nullptr); },
       "<A HREF=\"#f1\"> </a>"},
      {"RelLink empty", [](OutputHandle* fh) { html_RelLink(fh, "f1", ""); },
       "<A HREF=\"#f1\"> </a>"},
      {"Link", [&](OutputHandle* fh) { html_Link(fh, target.data(), text.data()); },
       "<A HREF=\"/a b.html\"> T\0 </a>"s},
      {"Link empty", [&](OutputHandle* fh) { html_Link(fh, target.data(), empty.data()); },
       "<A HREF=\"/a b.html\"> </a>"},
      {"Link NULL", [&](OutputHandle* fh) { html_Link(fh, target.data(), nullptr); },
       "<A HREF=\"/a b.html\"> </a>"},
      {"ascLink", [](OutputHandle* fh) { html_ascLink(fh, "/d", "Dir"); },
       "<A HREF=\"/d\"> Dir </a>"},
      {"ascLink NULL", [](OutputHandle* fh) { html_ascLink(fh, "/d", nullptr); },
       "<A HREF=\"/d\"> </a>"},
  });
}

// The start tag for x has 12 characters and needs 13 bytes with its terminator. At size 12 the
// call returns null and leaves the buffer alone, which the # filling makes visible; no shortened
// tag is written. A null buffer or a null name gives null as well.
TEST(HtmlTest, NamedAnchorsFitTheirBuffer) {
  char buf[32];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(shtml_NamedAnchorStart(buf, 12, "x"), nullptr);
  EXPECT_EQ(buf[0], '#');
  ASSERT_EQ(shtml_NamedAnchorStart(buf, 13, "x"), buf);
  EXPECT_STREQ(buf, "<A NAME=\"x\">");
  EXPECT_EQ(shtml_NamedAnchorStart(nullptr, 13, "x"), nullptr);
  EXPECT_EQ(shtml_NamedAnchorStart(buf, 13, nullptr), nullptr);

  std::memset(buf, '#', sizeof buf);
  // The end tag has four characters, so 5 is the smallest size that works.
  EXPECT_EQ(shtml_NamedAnchorEnd(buf, 4), nullptr);
  EXPECT_EQ(buf[0], '#');
  ASSERT_EQ(shtml_NamedAnchorEnd(buf, 5), buf);
  EXPECT_STREQ(buf, "</A>");
}

TEST(HtmlTest, TableWritersFollowTheirState) {
  RecordingOutput out;
  OutputHandle* fh = out.handle();
  // Both flags start out nonzero to show that html_TableStart clears them. Otherwise the first
  // cell would be taken for one that follows an open cell.
  TableState st{7, 7};
  html_TableStart(fh, 1, &st);
  EXPECT_EQ(st.data_open, 0u);
  EXPECT_EQ(st.head_open, 0u);
  // A cell is closed by whatever comes next. The second header call writes </TH><TH>, but the
  // following row writes just <TR> and clears the header flag, so the first data cell starts
  // without a </TH>. The last data cell is closed by html_TableEnd.
  html_TableRow(fh, &st);
  html_TableHeadItem(fh, 0, &st);
  html_TableHeadItem(fh, 0, &st);
  html_TableRow(fh, &st);
  html_TableItem(fh, 0, &st);
  html_TableItem(fh, 0, &st);
  html_TableEnd(fh, &st);
  EXPECT_EQ(out.take(), "<TABLE BORDER>\n<TR><TH></TH><TH><TR><TD></TD><TD></TD></TABLE>\n");

  // The same state is used again for a second table. The argument 0 leaves out BORDER, and the 1
  // given to the cells adds the no-wrap attribute, which is spelled differently for header and
  // data cells.
  html_TableStart(fh, 0, &st);
  html_TableHeadItem(fh, 1, &st);
  html_TableItem(fh, 1, &st);  // closes the header cell
  EXPECT_EQ(st.data_open, 1u);
  EXPECT_EQ(st.head_open, 0u);
  html_TableHeadItem(fh, 1, &st);  // nothing while a data cell is open
  // An open data cell, unlike an open header cell, is closed by the row. The flag is cleared with
  // it, so html_TableEnd adds no second </TD>.
  html_TableRow(fh, &st);
  html_TableEnd(fh, &st);
  EXPECT_EQ(out.take(), "<TABLE>\n<TH NoWrap></TH><TD Nowrap></TD><TR></TABLE>\n");

  // Without a state nothing is written, not even the closing table tag.
  html_TableEnd(fh, nullptr);
  EXPECT_EQ(out.take(), "");
}

// The lines are a variable argument list that runs up to a null pointer, so a call has to end with
// nullptr. The title is written as a heading without escaping, whereas lines are escaped and
// followed by <BR>. An empty line still gives its <BR>, and a null title suppresses the lines
// along with the heading. The casts give the null titles a definite pointer type.
TEST(HtmlTest, ErrorAndInfoBlocks) {
  const auto title = uc_text("Drop <failed>");
  const auto l1 = uc_text("a&b");
  const auto l2 = uc_units({'>', 0x263A});
  expect_cases({
      {"Error no lines", [&](OutputHandle* fh) { html_Error(fh, title.data(), nullptr); },
       "<H3> Drop <failed> </H3>\n"},
      {"Error two lines",
       [&](OutputHandle* fh) { html_Error(fh, title.data(), l1.data(), l2.data(), nullptr); },
       "<H3> Drop <failed> </H3>\na&amp b<BR>\n&gt \0<BR>\n"s},
      {"Error NULL title",
       [&](OutputHandle* fh) { html_Error(fh, static_cast<const UCString*>(nullptr), l1.data(), nullptr); },
       ""},
      {"Info", [&](OutputHandle* fh) { html_Info(fh, title.data(), l1.data(), nullptr); },
       "<H3> Drop <failed> </H3>\na&amp b<BR>\n"},
      {"ascError", [](OutputHandle* fh) { html_ascError(fh, "T<", "x<y", "", nullptr); },
       "<H3> T< </H3>\nx&lt y<BR>\n<BR>\n"},
      {"ascError NULL title",
       [](OutputHandle* fh) { html_ascError(fh, static_cast<const char*>(nullptr), "x", nullptr); },
       ""},
      {"ascInfo", [](OutputHandle* fh) { html_ascInfo(fh, "Note", "1 > 0", nullptr); },
       "<H3> Note </H3>\n1 &gt  0<BR>\n"},
  });
}

// Codes and names have to map onto each other both ways. Code 0 takes part in this as well: its
// name is the empty string, and the empty string maps back to 0.
TEST(HtmlTest, InputTypes) {
  for (int code = 0; code < kInputTypeCount; ++code) {
    const auto name = uc_text(html_GetInputTypeText(code));
    EXPECT_EQ(html_GetInputType(name.data()), code) << code;
  }
  // Names are matched without regard to case but as whole words, so both a shortened and a
  // lengthened "text" give 0, the same result as for an unknown or null name.
  EXPECT_EQ(html_GetInputType(uc_text("TEXTAREA").data()), 10);
  EXPECT_EQ(html_GetInputType(uc_text("CheckBox").data()), 6);
  EXPECT_EQ(html_GetInputType(uc_text("button").data()), 0);
  EXPECT_EQ(html_GetInputType(uc_text("tex").data()), 0);
  EXPECT_EQ(html_GetInputType(uc_text("texts").data()), 0);
  EXPECT_EQ(html_GetInputType(nullptr), 0);
  EXPECT_EQ(html_GetInputType(uc_text("").data()), 0);
  EXPECT_STREQ(html_GetInputTypeText(11), "select");
  EXPECT_STREQ(html_GetInputTypeText(0), "");
  // Codes outside the table give an empty string and not a null pointer, so a caller can print the
  // result directly.
  EXPECT_STREQ(html_GetInputTypeText(12), "");
  EXPECT_STREQ(html_GetInputTypeText(-1), "");
}

// The last argument of form2html chooses the form of the value: 1 writes the bytes as upper-case
// hex digits, 0 writes them as text. Either way a size of 0 leaves out VALUE, even though the
// pointer leads to data. The return value is checked inside the lambdas, at the moment the case
// runs.
TEST(HtmlTest, DesignPageFragments) {
  const auto loc = uc_text("f.htm");
  // In memory this is 3C 00 70 00 3E 00 and a terminator, low byte first. The coded case passes 6
  // to leave the terminator out; the text case passes the full size, and the terminator does not
  // show in the value.
  const auto form = uc_text("<p>");
  const unsigned char coded[] = {0x1F, 0xA0};
  // There is no zero unit at the end, so the text has to stop at its size: 4 bytes give the two
  // characters ab. A writer that searched for a terminator would read beyond the array.
  const unsigned char unterminated[] = {'a', 0, 'b', 0};
  expect_cases({
      {"action2html", action2html,
       " <INPUT TYPE=\"radio\" NAME=\"WhatNow\" VALUE=\"Check\"> Check"
       " <INPUT TYPE=\"radio\" NAME=\"WhatNow\" VALUE=\"Install\"> Install"
       " <INPUT TYPE=\"submit\" value=\"Go\"></FORM>\n"},
      {"formlocation2html", [&](OutputHandle* fh) { formlocation2html(fh, loc.data()); },
       "Form File Name<INPUT TYPE=\"text\" NAME=\"fl_\" SIZE=15 VALUE=\"f.htm\"><BR>\n"},
      {"formlocation2html NULL", [](OutputHandle* fh) { formlocation2html(fh, nullptr); },
       "Form File Name<INPUT TYPE=\"text\" NAME=\"fl_\" SIZE=15><BR>\n"},
      {"form2html coded", [&](OutputHandle* fh) { EXPECT_EQ(form2html(fh, coded, 2, 1), 1); },
       "<INPUT TYPE=\"hidden\" NAME=\"f_\" VALUE=\"1FA0\">"},
      {"form2html coded UCString",
       [&](OutputHandle* fh) { EXPECT_EQ(form2html(fh, form.data(), 6, 1), 1); },
       "<INPUT TYPE=\"hidden\" NAME=\"f_\" VALUE=\"3C0070003E00\">"},
      {"form2html coded empty", [&](OutputHandle* fh) { EXPECT_EQ(form2html(fh, coded, 0, 1), 1); },
       "<INPUT TYPE=\"hidden\" NAME=\"f_\">"},
      {"form2html text",
       [&](OutputHandle* fh) { EXPECT_EQ(form2html(fh, form.data(), form.size(), 0), 1); },
       "<INPUT TYPE=\"hidden\" NAME=\"f_\" VALUE=\"<p>\">"},
      {"form2html text within its bytes",
       [&](OutputHandle* fh) { EXPECT_EQ(form2html(fh, unterminated, 4, 0), 1); },
       "<INPUT TYPE=\"hidden\" NAME=\"f_\" VALUE=\"ab\">"},
      {"form2html empty text",
       [&](OutputHandle* fh) { EXPECT_EQ(form2html(fh, form.data(), 0, 0), 1); },
       "<INPUT TYPE=\"hidden\" NAME=\"f_\">"},
  });
}

}  // namespace
