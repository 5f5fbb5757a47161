// The design context: a context built from a parsed form passes through its
// hidden field and back to equal parts; the empty context's exact field;
// the table and column chunks at their offsets, read from bytes made here;
// hostile buffers of every kind refused with "Context consistency error"
// and no context; the parts' copies; and the form view with its anchors.
#include "gateway/forms/context_record.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gateway/base/tests/recording_output.h"
#include "gateway/base/tests/uctext_fixture.h"
#include "gateway/forms/form_analysis.h"
#include "gateway/forms/html_scanner.h"
#include "gateway/forms/parser_input.h"
#include "gateway/forms/parser_switch.h"
#include "gateway/forms/table_definition.h"
#include "gateway/forms/tests/page_fixture.h"

namespace {

using recording_output::RecordingOutput;
using uctext::S;
using uctext::U;
using Bytes = std::vector<unsigned char>;

constexpr size_t kErr = 1002;

// ---- Buffers made by hand ------------------------------------------------------------

void put32(Bytes* b, size_t at, uint32_t v) {
  // Lowest byte first: 258 becomes 02 01 00 00. The four bytes must already exist, as this
  // overwrites and does not grow the vector.
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
void add32(Bytes* b, uint32_t v) {
  b->resize(b->size() + 4);
  put32(b, b->size() - 4, v);
}
// A text of `units` units at `at`: its characters, zeros behind.
void put_text(Bytes* b, size_t at, const std::string& s) {
  // Writes no terminator and checks no room; the callers pass zeroed bytes long enough for the
  // text and a zero unit behind it.
  for (size_t i = 0; i < s.size(); ++i) {
    (*b)[at + 2 * i] = static_cast<unsigned char>(s[i]);
    (*b)[at + 2 * i + 1] = 0;
  }
}
// One unit more than the text has, for the terminator: "f.htm" gives 12 bytes.
Bytes text_chunk(const std::string& s) {
  Bytes c(2 * (s.size() + 1), 0);
  put_text(&c, 0, s);
  return c;
}
// Four zero bytes mark a part as absent. A tag count of 0 has the same bytes, so the position of
// the chunk decides which is meant.
Bytes absent() { return Bytes(4, 0); }

// A buffer of chunks with its total word.
struct Buffer {
  // Chunks are kept without their length words. A test can lengthen or shorten one and bytes()
  // still writes a fitting length and total, so that just the intended rule is broken.
  std::vector<Bytes> chunks;
  Bytes bytes() const {
    Bytes b(4, 0);
    for (const Bytes& c : chunks) {
      add32(&b, static_cast<uint32_t>(c.size()));
      b.insert(b.end(), c.begin(), c.end());
    }
    // The total counts its own four bytes and is known only now, so it replaces the zeros put
    // there first. One chunk of 4 bytes gives 4 + 4 + 4 = 12.
    put32(&b, 0, static_cast<uint32_t>(b.size()));
    return b;
  }
};

// Capital digits, since the reader accepts no others; the lower-case test case below depends on
// that.
std::string hex(const Bytes& b) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string h;
  for (unsigned char c : b) {
    h += kDigits[c >> 4];
    h += kDigits[c & 15];
  }
  return h;
}

// Offset and length of the BODY start, the BODY end and the ACTION, in that order. The six words
// fill bytes 0 to 23, and the last four of the 28 stay zero.
Bytes parse_chunk(int32_t bs, int32_t bsl, int32_t be, int32_t bel, int32_t a, int32_t al) {
  Bytes c(28, 0);
  const int32_t v[] = {bs, bsl, be, bel, a, al};
  for (int i = 0; i < 6; ++i) put32(&c, 4 * i, static_cast<uint32_t>(v[i]));
  return c;
}
Bytes table_chunk(const std::string& name, uint32_t columns, int32_t action = -1,
                  int32_t action_length = -1) {
  // Layout: the ACTION location in bytes 0 to 7, the name in 8 to 45 (19 units), the comment in 46
  // to 111 (33 units), the column count at 112, zeros behind. A default of -1 and -1 means no
  // location.
  Bytes c(120, 0);
  put32(&c, 0, static_cast<uint32_t>(action));
  put32(&c, 4, static_cast<uint32_t>(action_length));
  put_text(&c, 8, name);
  put_text(&c, 46, "comment");
  put32(&c, 112, columns);
  return c;
}
Bytes column_chunk(const std::string& name, int32_t type_no, int32_t offset, int32_t length) {
  // Layout: the name in bytes 0 to 39, type, length and decimals at 40, 44 and 48, the true value
  // in 52 to 117, the form-field name in 118 to 183, then the field's offset and length in the
  // form.
  Bytes c(192, 0);
  put_text(&c, 0, name);
  put32(&c, 40, static_cast<uint32_t>(type_no));
  put32(&c, 44, 20);
  put32(&c, 48, 2);
  put_text(&c, 52, "yes");
  put_text(&c, 118, "field");
  put32(&c, 184, static_cast<uint32_t>(offset));
  put32(&c, 188, static_cast<uint32_t>(length));
  return c;
}
Bytes login_chunk() {
  // Four fields of 34 bytes, 17 units each. The fourth, the password at byte 102, stays empty.
  Bytes c(136, 0);
  put_text(&c, 0, "node");
  put_text(&c, 34, "DB1");
  put_text(&c, 68, "DEUSER");
  return c;
}

// A valid buffer over a form of 40 characters with one table of two
// columns; tests break one piece of it.
Buffer valid_buffer() {
  Buffer b;
  // The tests address these by index: 0 form text, 1 form name, 2 parse result, 3 tag count, 4
  // table, 5 and 6 columns, 7 login. The locations all end within the 40 characters; the last one
  // is the BODY end at 30 + 7 = 37.
  b.chunks = {text_chunk(std::string(40, 'x')), text_chunk("f.htm"), parse_chunk(0, 6, 30, 7, 10, 4),
              Bytes{0, 0, 0, 0}, table_chunk("sometable", 2, 10, 4), column_chunk("a", 2, 12, 5),
              column_chunk("b", 1, 20, 10), login_chunk()};
  return b;
}

struct Read {
  int result;
  std::string message;
  Context* context;
};

Read read(const std::string& hex_text) {
  Context* ctx = reinterpret_cast<Context*>(1);  // must become NULL on failure
  UCString err[kErr] = {0};
  // Braces evaluate their items from left to right, so the message and the context pointer are
  // read after the call has set them.
  Read r{Buf2Context(&ctx, U(hex_text).data(), sizeof err, err), S(err), ctx};
  return r;
}

// ---- Contexts from a parsed form ----------------------------------------------------

class ContextTest : public ::testing::Test {
 protected:
  // Parsing needs the parser initialized; TearDown undoes this after each test, passed or failed.
  void SetUp() override {
    UCString err[200];
    ASSERT_EQ(1, ParserInit(sizeof err, err));
  }
  void TearDown() override {
    DDLDeleteList(&list);
    // This frees the tag records one by one, so a test that hangs records of its own from the
    // stack into info must take them out again before it ends.
    if (info.tags != nullptr) DeleteGenPgInfo(info.tags);
    ExitLex();
    ParserExit();
  }
  // Parses the page as the design command does.
  void parse(const std::string& text) {
    // The page is kept because the offsets in list and info count in it, and the tests pass it on
    // to the functions under test.
    page = text;
    ParserInput* input = nullptr;
    int file_error = 0;
    UCString err[kErr] = {0};
    // A failed ASSERT leaves this helper alone; the calling test goes on with whatever was parsed
    // so far.
    ASSERT_EQ(1, SetParserInput(nullptr, nullptr, page_fixture::heap_text(page), &input,
                                &file_error, sizeof err, err))
        << S(err);
    ASSERT_EQ(1, ParseDdl(input, &list, &info, sizeof err, err)) << S(err);
    ExitParser(input, sizeof err, err);
  }
  // A context with every part.
  Context* full_context() {
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns one. The caller deletes the context.
    Context* ctx = nullptr;
    UCString err[kErr] = {0};
    EXPECT_EQ(1, ContextCreate(&ctx, sizeof err, err));
    EXPECT_EQ(1, Form2Context(&ctx, U(page).data(), U("f.htm").data(), sizeof err, err));
    EXPECT_EQ(1, ParseInfo2Context(&ctx, &info, sizeof err, err));
    EXPECT_EQ(1, ConnectParms2Context(&ctx, U("node").data(), U("DB1").data(),
                                      U("DEUSER").data(), U("").data(), sizeof err, err));
    EXPECT_EQ(1, Ddl2Context(&ctx, list, sizeof err, err));
    return ctx;
  }

  std::string page;
  DDL* list = nullptr;
  ParseInfo info{};
};

// Gives six columns: name, town, one for the three radio buttons of the same name, one for the
// checkbox, and one for each of the two options of the SELECT MULTIPLE. The submit button gives
// none.
const std::string kForm =
    "<HTML><HEAD><TITLE>t</TITLE></HEAD><BODY>\n<FORM ACTION=\"/x\">\n"
    "<INPUT NAME=name SIZE=20>\n<INPUT NAME=town>\n"
    "<INPUT TYPE=radio NAME=size VALUE=S><INPUT TYPE=radio NAME=size VALUE=M>"
    "<INPUT TYPE=radio NAME=size VALUE=XL>\n<INPUT TYPE=checkbox NAME=news VALUE=yes>\n"
    "<SELECT MULTIPLE NAME=c><OPTION>red<OPTION>green</SELECT>\n<INPUT TYPE=submit>\n"
    "</FORM>\n</BODY></HTML>\n";

// The hidden field's hex text.
std::string field_hex(const std::string& page_text) {
  const std::string start = "NAME=\"Context\" VALUE=\"";
  const size_t at = page_text.find(start);
  // An empty result makes the reader refuse the text, so a missing field shows up as a failed
  // test.
  if (at == std::string::npos) return "";
  const size_t from = at + start.size();
  return page_text.substr(from, page_text.find('"', from) - from);
}

TEST_F(ContextTest, AFullContextPassesThroughItsFieldToEqualParts) {
  parse(kForm);
  // A tag chain too, as a template's parse result would carry it.
  GenPgInfo tag2{40, 12, kGpgSqlExec, 0, "SQL_EXEC", 3, nullptr, 0, nullptr, nullptr};
  GenPgInfo tag1{5, 9, kGpgSqlTab, 0, "SQL_TAB", 2, nullptr, 0, nullptr, &tag2};
  info.tags = &tag1;
  Context* ctx = full_context();
  // The tag records live on the stack. They are unhooked as soon as the context is made, because
  // TearDown would pass them to free.
  info.tags = nullptr;
  ASSERT_EQ(2u, ctx->tag_count);

  RecordingOutput out;
  UCString err[kErr] = {0};
  ASSERT_EQ(1, Context2Html(out.handle(), ctx, sizeof err, err)) << S(err);
  ContextBuffer* buffer = nullptr;
  // Made a second time just to learn the total, which the comment behind the hidden field must
  // repeat.
  const uint32_t total = Context2Buf(ctx, &buffer);
  std::free(buffer);
  // The digits and attributes hold no ">", so the first one ends the INPUT element and what
  // follows is the comment.
  EXPECT_EQ("\n<!-- buflg:" + std::to_string(total) + " -->\n",
            out.bytes.substr(out.bytes.find('>') + 1));

  Context* back = nullptr;
  ASSERT_EQ(1, Buf2Context(&back, U(field_hex(out.bytes)).data(), sizeof err, err)) << S(err);
  EXPECT_EQ(page, S(back->form));
  EXPECT_EQ("f.htm", S(back->form_name));
  ASSERT_NE(nullptr, back->parse);
  EXPECT_EQ(info.body_start_offset, back->parse->body_start_offset);
  EXPECT_EQ(info.body_start_length, back->parse->body_start_length);
  EXPECT_EQ(info.body_end_offset, back->parse->body_end_offset);
  EXPECT_EQ(info.body_end_length, back->parse->body_end_length);
  EXPECT_EQ(info.action_offset, back->parse->action_offset);
  EXPECT_EQ(info.action_length, back->parse->action_length);
  ASSERT_EQ(2u, back->tag_count);
  EXPECT_EQ(40, back->tags[1].offset);
  EXPECT_EQ(12, back->tags[1].length);
  EXPECT_EQ(kGpgSqlExec, back->tags[1].command);
  // The text length comes back although the text itself is NULL, so the length alone does not mean
  // that there is a text to read.
  EXPECT_EQ(3, back->tags[1].text_length);
  EXPECT_EQ(nullptr, back->tags[1].text);
  EXPECT_EQ(0u, back->tags[1].entry_count);
  ASSERT_NE(nullptr, back->login);
  EXPECT_EQ("node", S(back->login->servernode));
  EXPECT_EQ("DB1", S(back->login->serverdb));
  EXPECT_EQ("DEUSER", S(back->login->user));
  EXPECT_EQ("", S(back->login->password));

  // The table rebuilt into a definition list equals the one parsed.
  DDL* rebuilt = nullptr;
  ASSERT_EQ(1, Context2Ddl(back, &rebuilt, sizeof err, err));
  // The list is built anew from the context's table. Comparing it with the parsed list covers the
  // way from definition to buffer and back, field by field.
  ASSERT_EQ(1u, DDLGetNoOf(rebuilt));
  EXPECT_STREQ("sometable", ascDDLGetName(rebuilt, 1));
  EXPECT_EQ(DDLGetAtOffsetInInput(list), DDLGetAtOffsetInInput(rebuilt));
  EXPECT_EQ(DDLGetLengthInInput(list), DDLGetLengthInInput(rebuilt));
  ASSERT_EQ(6u, DDLNoOfAttributes(rebuilt, 1));
  // Tables and columns are counted from 1 in these functions, unlike the arrays of the context.
  for (uint32_t m = 1; m <= 6; ++m) {
    SCOPED_TRACE(m);
    EXPECT_STREQ(ascDDLGetAttributeName(list, 1, m), ascDDLGetAttributeName(rebuilt, 1, m));
    EXPECT_STREQ(ascDDLGetAttributeComment(list, 1, m), ascDDLGetAttributeComment(rebuilt, 1, m));
    EXPECT_STREQ(ascDDLGetAttributeBTV(list, 1, m), ascDDLGetAttributeBTV(rebuilt, 1, m));
    EXPECT_EQ(DDLGetAttributeTypeNo(list, 1, m), DDLGetAttributeTypeNo(rebuilt, 1, m));
    EXPECT_EQ(DDLGetAttributeLength(list, 1, m), DDLGetAttributeLength(rebuilt, 1, m));
    EXPECT_EQ(DDLGetAttributeDec(list, 1, m), DDLGetAttributeDec(rebuilt, 1, m));
    int32_t o1, l1, o2, l2;
    DDLGetAttributeLocation(list, 1, m, &o1, &l1);
    DDLGetAttributeLocation(rebuilt, 1, m, &o2, &l2);
    EXPECT_EQ(o1, o2);
    EXPECT_EQ(l1, l2);
  }
  // The checkbox named news with the value yes makes a column whose name joins both, while the
  // true value keeps yes by itself.
  EXPECT_STREQ("newsyes", ascDDLGetAttributeName(rebuilt, 1, 4));
  EXPECT_STREQ("yes", ascDDLGetAttributeBTV(rebuilt, 1, 4));
  DDLDeleteList(&rebuilt);

  // The caller's copies of form and parse result.
  UCString* form = nullptr;
  UCString* name = nullptr;
  ASSERT_EQ(1, Context2Form(back, &form, &name, sizeof err, err));
  EXPECT_EQ(page, S(form));
  EXPECT_EQ("f.htm", S(name));
  std::free(form);
  std::free(name);
  ParseInfo* parsed = nullptr;
  ASSERT_EQ(1, Context2ParseInfo(back, &parsed, sizeof err, err));
  EXPECT_EQ(info.action_offset, parsed->action_offset);
  ASSERT_NE(nullptr, parsed->tags);
  EXPECT_EQ(5, parsed->tags->offset);
  ASSERT_NE(nullptr, parsed->tags->next);
  EXPECT_EQ(40, parsed->tags->next->offset);
  EXPECT_EQ(nullptr, parsed->tags->next->next);
  // The tags go first, through the pointer held in the parse result; freeing the result before
  // them would lose the chain.
  DeleteGenPgInfo(parsed->tags);
  std::free(parsed);

  ContextDelete(back);
  ContextDelete(ctx);
}

TEST(ContextBufferTest, TheEmptyContextIsFiftyTwoBytes) {
  Context* ctx = nullptr;
  UCString err[kErr] = {0};
  ASSERT_EQ(1, ContextCreate(&ctx, sizeof err, err));
  RecordingOutput out;
  ASSERT_EQ(1, Context2Html(out.handle(), ctx, sizeof err, err));
  // Total 52, then five absent parts of 8 bytes around the tag count.
  const std::string digits =
      "34000000"
      "0400000000000000"
      "0400000000000000"
      "0400000000000000"
      "0400000000000000"
      "0400000000000000"
      "0400000000000000";
  // Six chunks of a length word and four zero bytes stand behind the total: 4 + 6 * 8 = 52, which
  // is 0x34 and is written as 34000000. Two digits per byte make 104.
  ASSERT_EQ(104u, digits.size());
  EXPECT_EQ("<INPUT TYPE=\"hidden\" NAME=\"Context\" VALUE=\"" + digits +
                "\">\n<!-- buflg:52 -->\n",
            out.bytes);
  ContextDelete(ctx);

  // The same digits are read back, which shows that an absent part comes back as NULL and not as
  // an empty one.
  Read r = read(digits);
  ASSERT_EQ(1, r.result) << r.message;
  EXPECT_EQ(nullptr, r.context->form);
  EXPECT_EQ(nullptr, r.context->form_name);
  EXPECT_EQ(nullptr, r.context->parse);
  EXPECT_EQ(0u, r.context->tag_count);
  EXPECT_EQ(nullptr, r.context->table);
  EXPECT_EQ(nullptr, r.context->login);
  // A context without table gives no list.
  DDL* list = reinterpret_cast<DDL*>(1);
  // Having no table is no error: the result is 1, and the list, preset to a pointer that is not
  // NULL, must have been overwritten.
  EXPECT_EQ(1, Context2Ddl(r.context, &list, sizeof err, err));
  EXPECT_EQ(nullptr, list);
  ContextDelete(r.context);
}

TEST(ContextBufferTest, TableAndColumnChunksAtTheirOffsets) {
  Context* ctx = nullptr;
  UCString err[kErr] = {0};
  ASSERT_EQ(1, ContextCreate(&ctx, sizeof err, err));
  DDL* list = nullptr;
  // The setters take the address of the list because they start from none and build the table as
  // they go.
  DDLSetName(&list, 1, U("coll").data());
  DDLSetComment(&list, 1, U("about").data());
  DDLSetAtOffsetInInput(&list, 1, 7);
  DDLSetLengthInInput(&list, 1, 3);
  DDLSetAttributeName(&list, 1, 1, U("newsyes").data());
  DDLSetAttributeTypeNo(&list, 1, 1, 1);
  // A negative length shows that the sign survives in the 32-bit word. The field location below
  // has four different bytes in its length, 0x01020304, so a wrong byte order would show: it must
  // be stored as 04 03 02 01.
  DDLSetAttributeLength(&list, 1, 1, -3);
  DDLSetAttributeDec(&list, 1, 1, 4);
  DDLSetAttributeBTV(&list, 1, 1, U("yes").data());
  DDLSetAttributeComment(&list, 1, 1, U("news").data());
  DDLSetAttributeLocation(&list, 1, 1, 258, 0x01020304);
  ASSERT_EQ(1, Ddl2Context(&ctx, list, sizeof err, err));
  DDLDeleteList(&list);

  ContextBuffer* buffer = nullptr;
  const uint32_t total = Context2Buf(ctx, &buffer);
  // The buffer is a block of its own, so the context can go before the bytes are examined.
  ContextDelete(ctx);
  // Total, three absent parts, the tag count, table, column, absent login.
  ASSERT_EQ(4u + 3 * 8 + 8 + (4 + 120) + (4 + 192) + 8, total);
  const Bytes b(buffer, buffer + total);
  std::free(buffer);

  // The total, three absent parts and the tag count take 4 + 24 + 8 = 36 bytes. The table's length
  // word is at 36 and its data from 40 to 159; the column's are at 160 and from 164 to 355. The
  // absent login closes the 364 bytes.
  Bytes table(b.begin() + 40, b.begin() + 160);
  EXPECT_EQ(120u, b[36]);
  Bytes expect_table = table_chunk("coll", 1, 7, 3);
  put_text(&expect_table, 46, "about");
  // Writing "about" over the helper's "comment" leaves its last two letters, so the field is
  // cleared from its sixth unit, byte 56, to its end at 112.
  std::fill(expect_table.begin() + 46 + 10, expect_table.begin() + 112, 0);
  EXPECT_EQ(expect_table, table);

  EXPECT_EQ(192u, b[160]);
  Bytes column(b.begin() + 164, b.begin() + 356);
  Bytes expect(192, 0);
  put_text(&expect, 0, "newsyes");
  put32(&expect, 40, 1);
  put32(&expect, 44, static_cast<uint32_t>(-3));
  put32(&expect, 48, 4);
  put_text(&expect, 52, "yes");
  put_text(&expect, 118, "news");
  put32(&expect, 184, 258);
  put32(&expect, 188, 0x01020304);
  EXPECT_EQ(expect, column);

  // Without tags chunk 5 read alone is the table's 120 bytes, chunk 7 the
  // absent login, and there is no chunk 8.
  unsigned char* part = nullptr;
  uint32_t length = 0;
  // Chunks are numbered from 1: form, form name, parse result, tag count, table, column, login.
  // The fourth argument tells whether a chunk of four zero bytes is to be read as absent, giving
  // NULL.
  ASSERT_EQ(kChunkRead, FromBuf(b.data(), b.size(), 5, 1, &part, &length));
  EXPECT_EQ(120u, length);
  EXPECT_EQ(0, std::memcmp(part, table.data(), 120));
  std::free(part);
  ASSERT_EQ(kChunkRead, FromBuf(b.data(), b.size(), 7, 1, &part, &length));
  EXPECT_EQ(nullptr, part);
  // Not optional, the absent mark is four bytes like any other.
  ASSERT_EQ(kChunkRead, FromBuf(b.data(), b.size(), 7, 0, &part, &length));
  EXPECT_EQ(4u, length);
  std::free(part);
  EXPECT_EQ(kChunkInconsistent, FromBuf(b.data(), b.size(), 8, 1, &part, &length));
  // One byte fewer than the total says makes the buffer inconsistent as a whole, even when the
  // chunk asked for lies far from the end.
  EXPECT_EQ(kChunkInconsistent, FromBuf(b.data(), b.size() - 1, 1, 1, &part, &length));
}

TEST(ContextBufferTest, AValidBufferReadsIntoItsParts) {
  Read r = read(hex(valid_buffer().bytes()));
  ASSERT_EQ(1, r.result) << r.message;
  ASSERT_NE(nullptr, r.context->table);
  EXPECT_EQ("sometable", S(r.context->table->table_name));
  EXPECT_EQ("comment", S(r.context->table->comment));
  ASSERT_EQ(2u, r.context->table->column_count);
  // The second column, made with type 1 at offset 20 with length 10. The length 20, the 2 decimals
  // and both texts are the fixed values of column_chunk.
  const DdlField& f = r.context->table->columns[1];
  EXPECT_EQ("b", S(f.name));
  EXPECT_EQ(1, f.type_no);
  EXPECT_EQ(20, f.length);
  EXPECT_EQ(2, f.decimals);
  EXPECT_EQ("yes", S(f.true_value));
  EXPECT_EQ("field", S(f.field_name));
  EXPECT_EQ(20, f.field_offset);
  EXPECT_EQ(10, f.field_length);
  ContextDelete(r.context);
}

TEST(ContextBufferTest, HostileBuffersAreRefused) {
  struct Case {
    const char* what;
    std::string hex;
  };
  std::vector<Case> cases;
  const Bytes good = valid_buffer().bytes();
  // Changes a valid buffer before the length words and the total are written, so these fit the
  // changed chunks. Cases about a wrong total or length word edit the finished bytes of good
  // instead.
  auto with = [](void (*change)(Buffer*)) {
    Buffer b = valid_buffer();
    change(&b);
    return hex(b.bytes());
  };
  cases.push_back({"empty", ""});
  cases.push_back({"three bytes", "010203"});
  // Dropping one digit leaves an odd number, so the last byte is incomplete.
  cases.push_back({"odd digits", hex(good).substr(1)});
  {
    std::string lower = hex(good);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Makes sure that the digits contain letters at all; otherwise the lowered text would equal
    // the valid one and the case would prove nothing.
    EXPECT_NE(lower, hex(good));
    cases.push_back({"lower-case digits", lower});
  }
  // The blank replaces a digit, which keeps the number of digits even and leaves the blank as the
  // one thing wrong.
  cases.push_back({"a blank among the digits", " " + hex(good).substr(1)});
  cases.push_back({"cut short", hex(good).substr(0, hex(good).size() - 8)});
  // Six bytes hold the total and half of the first length word.
  cases.push_back({"cut in a length word", hex(Bytes(good.begin(), good.begin() + 6))});
  {
    Bytes b = good;
    // Three wrong totals over otherwise valid bytes: one too many, one too few, and 0. The reader
    // must demand the exact number, not just enough bytes.
    put32(&b, 0, static_cast<uint32_t>(b.size() + 1));
    cases.push_back({"total beyond the bytes", hex(b)});
    put32(&b, 0, static_cast<uint32_t>(b.size() - 1));
    cases.push_back({"total short of the bytes", hex(b)});
    put32(&b, 0, 0);
    cases.push_back({"total 0", hex(b)});
  }
  {
    Bytes b = good;
    // A length word of 0 is a complete empty chunk. With the total adjusted, the one fault is that
    // something follows the login.
    b.insert(b.end(), {0, 0, 0, 0});
    put32(&b, 0, static_cast<uint32_t>(b.size()));
    cases.push_back({"a chunk behind the login", hex(b)});
  }
  {
    Bytes b = good;
    // Byte 4 begins the length word of the first chunk, the form text.
    put32(&b, 4, 0xFFFFFFF0u);
    cases.push_back({"a length word past the end", hex(b)});
  }
  // The form chunk becomes 83 bytes, which is no whole number of two-byte units.
  cases.push_back({"odd text", with([](Buffer* b) { b->chunks[0].push_back(0); })});
  // The last byte is the high half of the terminator, so the final unit becomes 0x7800 and the
  // text has no end.
  cases.push_back({"unterminated text", with([](Buffer* b) { b->chunks[0].back() = 'x'; })});
  // Byte 4 is the low half of the third unit, whose high half is zero already. The text would end
  // after two characters although its chunk goes on.
  cases.push_back({"a zero unit inside the text", with([](Buffer* b) { b->chunks[0][4] = 0; })});
  cases.push_back({"short parse result", with([](Buffer* b) { b->chunks[2].pop_back(); })});
  cases.push_back({"long parse result", with([](Buffer* b) { b->chunks[2].push_back(0); })});
  cases.push_back({"short tag count", with([](Buffer* b) { b->chunks[3].pop_back(); })});
  cases.push_back({"absent tag count", with([](Buffer* b) { b->chunks[3].clear(); })});
  // The count says one tag, but the table chunk follows directly; its 120 bytes are not the 40 of
  // a tag.
  cases.push_back({"tags beyond the bytes", with([](Buffer* b) { b->chunks[3][0] = 1; })});
  // Byte 3 is the highest of the count, so 0x80 there makes 2147483648, a number that turns
  // negative when taken as a signed word.
  cases.push_back({"2^31 tags", with([](Buffer* b) { b->chunks[3][3] = 0x80; })});
  cases.push_back({"short table", with([](Buffer* b) { b->chunks[4].resize(119); })});
  cases.push_back({"short column", with([](Buffer* b) { b->chunks[5].resize(191); })});
  cases.push_back({"long column", with([](Buffer* b) { b->chunks[6].resize(193); })});
  cases.push_back({"short login", with([](Buffer* b) { b->chunks[7].resize(135); })});
  cases.push_back({"unterminated table name", with([](Buffer* b) {
                     // Filling the low byte of each of the 19 units leaves no zero unit in the
                     // field. The cases that follow do the same to the other fixed-size texts.
                     for (size_t i = 8; i < 46; i += 2) b->chunks[4][i] = 'n';
                   })});
  cases.push_back({"unterminated comment", with([](Buffer* b) {
                     for (size_t i = 46; i < 112; i += 2) b->chunks[4][i] = 'c';
                   })});
  cases.push_back({"unterminated column name", with([](Buffer* b) {
                     for (size_t i = 0; i < 40; i += 2) b->chunks[5][i] = 'n';
                   })});
  cases.push_back({"unterminated true value", with([](Buffer* b) {
                     for (size_t i = 52; i < 118; i += 2) b->chunks[6][i] = 'v';
                   })});
  cases.push_back({"unterminated form-field name", with([](Buffer* b) {
                     for (size_t i = 118; i < 184; i += 2) b->chunks[6][i] = 'f';
                   })});
  cases.push_back({"unterminated password", with([](Buffer* b) {
                     for (size_t i = 102; i < 136; i += 2) b->chunks[7][i] = 'p';
                   })});
  // With a count of 3 the login's 136 bytes stand where a third column of 192 is due.
  cases.push_back({"one column more than given", with([](Buffer* b) {
                     put32(&b->chunks[4], 112, 3);
                   })});
  // With a count of 1 the second column stands where the login is due.
  cases.push_back({"one column less than given", with([](Buffer* b) {
                     put32(&b->chunks[4], 112, 1);
                   })});
  cases.push_back({"2^31 columns", with([](Buffer* b) { put32(&b->chunks[4], 112, 1u << 31); })});
  // Every one of these columns is valid by itself, so the number alone is at fault. The first five
  // chunks are kept, and columns and login are added anew. The test of the limits accepts 255.
  cases.push_back({"256 columns", with([](Buffer* b) {
                     put32(&b->chunks[4], 112, 256);
                     b->chunks.resize(5);
                     for (int i = 0; i < 256; ++i) b->chunks.push_back(column_chunk("c", 1, 0, 0));
                     b->chunks.push_back(login_chunk());
                   })});
  // Column types run from 1 to 8, so 0 and 9 are the nearest wrong ones.
  cases.push_back({"type 0", with([](Buffer* b) { put32(&b->chunks[5], 40, 0); })});
  cases.push_back({"type 9", with([](Buffer* b) { put32(&b->chunks[5], 40, 9); })});
  // The second column begins at 20, and 20 + 21 = 41 is one past the 40 characters of the form.
  cases.push_back({"a field past the text", with([](Buffer* b) { put32(&b->chunks[6], 188, 21); })});
  cases.push_back({"a field before the text", with([](Buffer* b) {
                     put32(&b->chunks[6], 184, static_cast<uint32_t>(-2));
                   })});
  // The sum is 4294967294, which as a signed 32-bit number is -2 and would pass a plain comparison
  // with the text length.
  cases.push_back({"a field whose sum wraps", with([](Buffer* b) {
                     put32(&b->chunks[6], 184, 0x7FFFFFFF);
                     put32(&b->chunks[6], 188, 0x7FFFFFFF);
                   })});
  // 38 + 3 = 41, again one past the text. The BODY end of the next case, 34 + 7, and the tag
  // further down, 39 + 2, overshoot by the same one character.
  cases.push_back({"an ACTION past the text", with([](Buffer* b) {
                     b->chunks[4] = table_chunk("sometable", 2, 38, 3);
                   })});
  cases.push_back({"a BODY end past the text", with([](Buffer* b) {
                     b->chunks[2] = parse_chunk(0, 6, 34, 7, 10, 4);
                   })});
  // An offset of -1 means "no location" only together with a length of -1; half of the mark is
  // refused.
  cases.push_back({"a BODY start of offset -1 and a length", with([](Buffer* b) {
                     b->chunks[2] = parse_chunk(-1, 6, 30, 7, 10, 4);
                   })});
  cases.push_back({"a tag past the text", with([](Buffer* b) {
                     b->chunks[3][0] = 1;
                     Bytes tag(40, 0);
                     put32(&tag, 0, 39);
                     put32(&tag, 4, 2);
                     // Tag chunks belong between the count and the table, so the 40-byte record
                     // goes in at index 4 and the count is set to 1 to match.
                     b->chunks.insert(b->chunks.begin() + 4, tag);
                   })});
  // The locations are unchanged, but without a form there is no text for them to lie in.
  cases.push_back({"a location without a form", with([](Buffer* b) { b->chunks[0] = absent(); })});
  // A form name must be a plain file name: no path, no quote, a stem that is not empty, and the
  // ending .htm or .html in small letters.
  for (const char* name : {"../x.htm", "x.php", ".htaccess", "a\"b.htm", "f.HTM", "f.htmlx",
                           ".htm", "f/g.htm"}) {
    Buffer b = valid_buffer();
    b.chunks[1] = text_chunk(name);
    cases.push_back({name, hex(b.bytes())});
  }
  {
    Buffer b = valid_buffer();
    b.chunks[1] = text_chunk(std::string(65, 'a') + ".html");
    cases.push_back({"a name of 65 characters", hex(b.bytes())});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Read r = read(c.hex);
    // Each refusal looks the same from outside: result 0, one fixed message and a NULL context, so
    // there is nothing to delete.
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(kContextConsistencyError, r.message);
    EXPECT_EQ(nullptr, r.context);
  }
}

TEST(ContextBufferTest, TheLimitsThemselvesAreAccepted) {
  struct Case {
    const char* what;
    void (*change)(Buffer*);
  };
  // The counterpart of the refused buffers: values that lie exactly on a limit, where a check that
  // is off by one would turn them away.
  const Case cases[] = {
      {"a field that ends the text", [](Buffer* b) { put32(&b->chunks[6], 188, 20); }},
      {"no locations", [](Buffer* b) {
         // -1 for offset and length alike is the complete mark for a missing location; the table
         // takes it from its helper's defaults.
         b->chunks[2] = parse_chunk(-1, -1, -1, -1, -1, -1);
         b->chunks[4] = table_chunk("t", 2);
       }},
      {"a stem of 64 characters",
       [](Buffer* b) { b->chunks[1] = text_chunk(std::string(64, 'a') + ".html"); }},
      {"dashes and underscores", [](Buffer* b) { b->chunks[1] = text_chunk("a-B_9.htm"); }},
      {"255 columns",
       [](Buffer* b) {
         put32(&b->chunks[4], 112, 255);
         b->chunks.resize(5);
         // Type 8 is the highest accepted, so this case tests that limit together with the number
         // of columns.
         for (int i = 0; i < 255; ++i) b->chunks.push_back(column_chunk("c", 8, 0, 0));
         b->chunks.push_back(login_chunk());
       }},
      {"names filling their fields",
       [](Buffer* b) {
         // 18 characters and a terminator fill the 19 units of the table name, and 19 characters
         // and a terminator the 20 units of a column name.
         b->chunks[4] = table_chunk(std::string(18, 't'), 2, 10, 4);
         b->chunks[5] = column_chunk(std::string(19, 'c'), 2, 12, 5);
       }},
      {"an empty form text", [](Buffer* b) {
         // A form text of no characters is present, unlike an absent one. The sole location that
         // fits into it is offset 0 with length 0, so table and columns are given that.
         b->chunks[0] = text_chunk("");
         b->chunks[2] = absent();
         b->chunks[4] = table_chunk("t", 2, 0, 0);
         b->chunks[5] = column_chunk("a", 2, 0, 0);
         b->chunks[6] = column_chunk("b", 2, 0, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Buffer b = valid_buffer();
    c.change(&b);
    Read r = read(hex(b.bytes()));
    EXPECT_EQ(1, r.result) << r.message;
    // Deleting NULL is allowed, so a case that fails here does not bring down the remaining ones.
    ContextDelete(r.context);
  }
}

TEST(ContextPartsTest, CopiesCutsAndAbsentParts) {
  Context* ctx = nullptr;
  UCString err[kErr] = {0};
  ASSERT_EQ(1, ContextCreate(&ctx, sizeof err, err));
  // The 20 letters are cut to 16, which with the terminator fill the 17 units of the field. A NULL
  // text becomes an empty one, not an error.
  ASSERT_EQ(1, ConnectParms2Context(&ctx, U("abcdefghijklmnopqrst").data(), nullptr,
                                    U("u").data(), U("secret").data(), sizeof err, err));
  EXPECT_EQ("abcdefghijklmnop", S(ctx->login->servernode));
  EXPECT_EQ("", S(ctx->login->serverdb));
  EXPECT_EQ("secret", S(ctx->login->password));

  // Either text missing makes both absent.
  ASSERT_EQ(1, Form2Context(&ctx, U("<p>").data(), U("f.htm").data(), sizeof err, err));
  ASSERT_NE(nullptr, ctx->form);
  // The earlier call stored both texts. A call without a name must drop the form as well, and not
  // keep the old one beside a missing name.
  ASSERT_EQ(1, Form2Context(&ctx, U("<p>").data(), nullptr, sizeof err, err));
  EXPECT_EQ(nullptr, ctx->form);
  EXPECT_EQ(nullptr, ctx->form_name);
  // The pointers are preset to something other than NULL, so the test sees that success with an
  // absent part really writes NULL.
  UCString* form = reinterpret_cast<UCString*>(1);
  UCString* name = reinterpret_cast<UCString*>(1);
  ASSERT_EQ(1, Context2Form(ctx, &form, &name, sizeof err, err));
  EXPECT_EQ(nullptr, form);
  EXPECT_EQ(nullptr, name);
  ParseInfo* info = reinterpret_cast<ParseInfo*>(1);
  ASSERT_EQ(1, Context2ParseInfo(ctx, &info, sizeof err, err));
  EXPECT_EQ(nullptr, info);

  // An empty list makes the table absent; a table without columns has none.
  ASSERT_EQ(1, Ddl2Context(&ctx, nullptr, sizeof err, err));
  EXPECT_EQ(nullptr, ctx->table);
  DDL* list = DDLCreate("t", nullptr, -1, -1);
  ASSERT_EQ(1, Ddl2Context(&ctx, list, sizeof err, err));
  DDLDeleteList(&list);
  ASSERT_NE(nullptr, ctx->table);
  // Such a table is present but has no column array, so the count must be looked at before the
  // pointer is used.
  EXPECT_EQ(0u, ctx->table->column_count);
  EXPECT_EQ(nullptr, ctx->table->columns);
  ContextDelete(ctx);
  EXPECT_EQ(1, ContextDelete(nullptr));
}

TEST(ContextBufferTest, AddToBufferGrowsTheTotal) {
  ContextBuffer* b = nullptr;
  // The first call makes the buffer: 4 for the total, 4 for the length word and 3 bytes of data
  // give 11. The next chunk is a length word alone, giving 15, and the third adds 4 + 2 for 21.
  // With NULL as data its two bytes are zeros.
  EXPECT_EQ(11u, Add2Buf(&b, 3, "abc"));
  EXPECT_EQ(15u, Add2Buf(&b, 0, nullptr));
  EXPECT_EQ(21u, Add2Buf(&b, 2, nullptr));
  const Bytes got(b, b + 21);
  EXPECT_EQ((Bytes{21, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 2, 0, 0, 0, 0, 0}), got);
  // A chunk that would carry the total past 32 bits leaves the buffer.
  EXPECT_EQ(0u, Add2Buf(&b, UINT32_MAX - 20, nullptr));
  // The refused chunk would have made 21 + 4 + 4294967275 = 4294967300, which wraps to 4 in 32
  // bits. The buffer must still be the old one, with 21 in its total.
  EXPECT_EQ(21, b[0]);
  std::free(b);

  char* text = nullptr;
  UCString err[kErr];
  // The leading zero byte must come out as two digits and not end the data, so the length has to
  // come from the argument; the other two have a letter digit in either half.
  const unsigned char bytes[] = {0x00, 0x9F, 0xFA};
  ASSERT_EQ(1, Encode(bytes, 3, &text, sizeof err, err));
  EXPECT_STREQ("009FFA", text);
  std::free(text);
  uint32_t n = 0;
  unsigned char* decoded = nullptr;
  ASSERT_EQ(1, Decode(U("009FFA").data(), &n, &decoded, sizeof err, err));
  EXPECT_EQ(Bytes(bytes, bytes + 3), Bytes(decoded, decoded + n));
  std::free(decoded);
}

// ---- The form view -------------------------------------------------------------------

TEST_F(ContextTest, TheFormViewShowsTheBodyWithAnAnchorAtEveryField) {
  parse(kForm);
  RecordingOutput out;
  UCString err[kErr] = {0};
  ASSERT_EQ(1, OutputOrigForm(out.handle(), U(page).data(), list, 1, &info, sizeof err, err));
  // The anchor names carry the table number and the column number, counted from 1.
  const std::string a = "<A NAME=\"tab1_f";
  // The output runs from behind the BODY tag to just before its end tag. The three radio buttons
  // are one column and get a single anchor, before the first of them; the submit button is no
  // column and gets none.
  EXPECT_EQ("\n<FORM ACTION=\"/x\">\n" + a + "1\"></A><INPUT NAME=name SIZE=20>\n" + a +
                "2\"></A><INPUT NAME=town>\n" + a +
                "3\"></A><INPUT TYPE=radio NAME=size VALUE=S><INPUT TYPE=radio NAME=size "
                "VALUE=M><INPUT TYPE=radio NAME=size VALUE=XL>\n" +
                a + "4\"></A><INPUT TYPE=checkbox NAME=news VALUE=yes>\n" +
                // Two columns of one SELECT MULTIPLE: two anchors at its offset.
                a + "5\"></A>" + a +
                "6\"></A><SELECT MULTIPLE NAME=c><OPTION>red<OPTION>green</SELECT>\n"
                "<INPUT TYPE=submit>\n</FORM>\n",
            out.bytes);
}

TEST_F(ContextTest, TheFormViewWithoutBodyEndOrWithFieldsOutsideTheBody) {
  parse(kForm);
  RecordingOutput out;
  UCString err[kErr] = {0};
  // A copy, so that info keeps its valid BODY end for the calls further down.
  ParseInfo no_end = info;
  no_end.body_end_offset = -1;
  no_end.body_end_length = -1;
  EXPECT_EQ(0, OutputOrigForm(out.handle(), U(page).data(), list, 1, &no_end, sizeof err, err));
  EXPECT_EQ("Internal Error (OutputOrigForm)", S(err));
  EXPECT_EQ(0, OutputOrigForm(out.handle(), nullptr, list, 1, &info, sizeof err, err));
  // Checked once for both refused calls: neither the missing BODY end nor the missing page text
  // may lead to partial output.
  EXPECT_EQ("", out.bytes);

  // A field whose location lies behind the body: the edits do not fit,
  // nothing is written, the result is still 1.
  DDLSetAttributeLocation(&list, 1, 2, static_cast<int32_t>(page.size()) - 2, 1);
  // Clears one whole unit, which empties the message left by the refused calls; the later check
  // for an empty message would otherwise see the old one.
  err[0] = err[1] = 0;
  EXPECT_EQ(1, OutputOrigForm(out.handle(), U(page).data(), list, 1, &info, sizeof err, err));
  EXPECT_EQ("", out.bytes);
  EXPECT_EQ("", S(err));

  // Without a table there are no anchors.
  EXPECT_EQ(1, OutputOrigForm(out.handle(), U(page).data(), nullptr, 1, &info, sizeof err, err));
  // Nothing had been written before, so position 0 is the start of this output. The misplaced
  // column no longer matters, because its list is not passed.
  EXPECT_EQ(0u, out.bytes.find("\n<FORM ACTION=\"/x\">\n<INPUT NAME=name SIZE=20>"));
}

}  // namespace
