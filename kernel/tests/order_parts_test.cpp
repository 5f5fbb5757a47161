// The parts of the order handler that stand alone: the order decoder and
// the reply writer, the database-number encoder, the SQLite error table and
// the logins file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/support/password_scramble.h"
#include "kernel/logins.h"
#include "kernel/order_packet.h"
#include "kernel/return_codes.h"
#include "kernel/tests/order_client.h"
#include "kernel/value_encoding.h"
#include "testing/test_support.h"

namespace {

// Each row's packet comes from make_order, whose length overrides let the header announce
// something other than the bytes that follow. The limit is judged before the fit: a text length of
// 8241 in a 23-byte packet is also beyond the message, yet the fault expected is kTooLong.
// Likewise 8000 + 241 gives 8241, though each length alone would pass.
TEST(OrderDecoder, EveryLengthIsCheckedAgainstTheBytesReceived) {
  struct Case {
    const char* name;
    Bytes order;
    size_t cut;  // bytes handed over (0: all)
    // The lengths are read as signed 16-bit numbers, so the rows with 0xffff (-1) and 0x8000
    // (-32768) end in kNegativeLength, not in kTooLong.
    OrderFault fault;
  } cases[] = {
      {"sound", make_order(0, "COMMIT WORK ", {1, 2, 3}), 0, OrderFault::kNone},
      {"empty text and variable part", make_order(0, ""), 0, OrderFault::kNone},
      {"no header", make_order(0, "x"), 19, OrderFault::kNoHeader},
      {"nothing", make_order(0, "x"), 0, OrderFault::kNone},
      {"text beyond the message", make_order(0, "abc", {}, 100), 0, OrderFault::kLengthsBeyond},
      {"variable part beyond", make_order(0, "abc", {1, 2}, -1, 3), 0, OrderFault::kLengthsBeyond},
      {"bytes beyond the lengths", make_order(0, "abc", {1, 2}, 2, 2), 0, OrderFault::kLengthsShort},
      {"text past 8240", make_order(0, "abc", {}, 8241), 0, OrderFault::kTooLong},
      {"sum past 8240", make_order(0, "abc", {}, 8000, 241), 0, OrderFault::kTooLong},
      {"negative text length", make_order(0, "abc", {}, 0xffff), 0, OrderFault::kNegativeLength},
      {"negative variable part", make_order(0, "", {}, 0, 0x8000), 0, OrderFault::kNegativeLength},
  };
  // A cut of 0 means the whole packet, so a length of zero can't be asked for in the table; the
  // row is emptied here instead. It is found by its position, so a row put in before it shifts the
  // index.
  cases[3].order.clear();
  cases[3].fault = OrderFault::kNoHeader;
  for (const Case& c : cases) {
    Order o;
    size_t len = c.cut != 0 ? c.cut : c.order.size();
    EXPECT_EQ(decode_order(c.order.data(), len, &o), c.fault) << c.name;
    if (c.fault == OrderFault::kNone) {
      // An accepted packet is accounted for to the last byte: the first row has 20 + 12 + 3 = 35.
      // One byte too many is a fault as well, as in the row that announces 2 + 2 for the 5 bytes
      // after its header.
      EXPECT_EQ(20 + o.text_length + o.var_length, len) << c.name;
      // The decoded text and variable part point into the caller's buffer and are no copies, so
      // that buffer has to outlive the Order.
      EXPECT_GE(o.text, c.order.data());
      EXPECT_LE(o.var + o.var_length, c.order.data() + len);
    }
  }
  // The lengths are sound here; only byte 1, which make_order sets to 2, differs, so the swap kind
  // alone causes the refusal.
  Bytes swapped = make_order(0, "x");
  swapped[1] = 1;
  Order o;
  EXPECT_EQ(decode_order(swapped.data(), swapped.size(), &o), OrderFault::kSwapKind);
}

TEST(OrderDecoder, TextLosesOnlyThePaddingBlanksAndInternalTypesArePlain) {
  Bytes b = make_order(23, "DROP TABLE T1   ");
  Order o;
  ASSERT_EQ(decode_order(b.data(), b.size(), &o), OrderFault::kNone);
  // The three blanks at the end go, the ones between the words stay.
  EXPECT_EQ(order_text(o), "DROP TABLE T1");
  EXPECT_EQ(plain_message_type(o.message_type), kMsgPlain);
  EXPECT_EQ(plain_message_type(27), kMsgParse);
  EXPECT_EQ(plain_message_type(2), kMsgExecute);
}

TEST(ReplyWriter, HeaderFieldsAndARoomThatIsNeverPassed) {
  Bytes req = make_order(23, "x");
  req[0] = 7;  // message code
  Order o;
  ASSERT_EQ(decode_order(req.data(), req.size(), &o), OrderFault::kNone);
  uint8_t buf[64];
  // The filling makes a write past the room visible: the buffer has 64 bytes, the writer is told
  // of 40, and byte 40 must still hold 0xAA at the end.
  std::memset(buf, 0xAA, sizeof buf);
  // The writer takes the decoded request along because the reply repeats its message code and
  // type, 7 and 23 here.
  ReplyWriter w(buf, 40, o);
  w.set_code(-4004);
  w.set_error_pos(15);
  w.put_text("0123456789");
  w.put_var("abcdefghijk", 11);  // 9 fit in 40
  EXPECT_TRUE(w.overflowed());
  EXPECT_EQ(w.finish(), 40u);
  // parse_reply fills text and var only if the announced lengths fit the bytes given. A header
  // still announcing all 11 bytes would make 20 + 10 + 11 = 41, more than 40, and both would come
  // back empty.
  Reply r = parse_reply(Bytes(buf, buf + 40), 0);
  EXPECT_EQ(r.message_code, 7);
  EXPECT_EQ(r.swap_kind, 2);
  EXPECT_EQ(r.type, 23);
  EXPECT_EQ(r.code, -4004);
  EXPECT_EQ(r.pos, 15);
  EXPECT_EQ(r.text, "0123456789");
  // After the 20-byte header and 10 bytes of text the room of 40 has 10 left: 'a' to 'j' are kept,
  // 'k' is dropped.
  EXPECT_EQ(r.var, Bytes({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}));
  EXPECT_EQ(buf[40], 0xAA);  // nothing beyond the room
}

TEST(ValueEncoding, IntegersAsDatabaseNumbersMatchTheWorkedExamples) {
  struct Case {
    int64_t value;
    // The digits set the size of the field, not the value: 1 takes 4 bytes as a 5-digit number and
    // 10 bytes as an 18-digit one.
    int digits;
    Bytes bytes;
  } cases[] = {
      {0, 5, {0x80, 0, 0, 0}},
      {1, 5, {0xC1, 0x10, 0, 0}},
      {-1, 5, {0x3F, 0x90, 0, 0}},
      {100, 3, {0xC3, 0x10, 0}},
      {-100, 3, {0x3D, 0x90, 0}},
      {32767, 5, {0xC5, 0x32, 0x76, 0x70}},
      {-32768, 5, {0x3B, 0x67, 0x23, 0x20}},
      {2147483647, 10, {0xCA, 0x21, 0x47, 0x48, 0x36, 0x47}},
      {-2147483648LL, 10, {0x36, 0x78, 0x52, 0x51, 0x63, 0x52}},
      {1, 18, {0xC1, 0x10, 0, 0, 0, 0, 0, 0, 0, 0}},
      {999999999999999999LL, 18, {0xD2, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99}},
  };
  for (const Case& c : cases) {
    // Filled with 0xEE so that a trailing zero the encoder failed to write would show up as a
    // difference.
    Bytes out(number_bytes(c.digits), 0xEE);
    ASSERT_TRUE(encode_integer_number(c.value, c.digits, out.data())) << c.value;
    EXPECT_EQ(out, c.bytes) << c.value;
  }
  uint8_t small[4];
  // 100000 has six digits; a value too wide for its field is refused by the return value, not cut.
  EXPECT_FALSE(encode_integer_number(100000, 5, small));
  uint8_t count[kCountPartSize];
  encode_count_part(0, count);
  EXPECT_EQ(Bytes(count, count + kCountPartSize), count_part({0x80}));
}

// Each row of the SQLite error table, provoked on a real database.
TEST(ReturnCodes, SqliteErrorsBecomeTheKernelsCodes) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  sqlite3_extended_result_codes(db, 1);
  // One column for each kind of constraint, so that every failing INSERT below breaks exactly one
  // of them.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE T (ID INTEGER PRIMARY KEY, U TEXT UNIQUE, N TEXT NOT NULL,"
                         " C INTEGER CHECK (C > 0))",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // The row the two duplicates run into, once by ID 1 and once by 'u'. A failed INSERT adds
  // nothing, so the cases don't depend on their order.
  ASSERT_EQ(sqlite3_exec(db, "INSERT INTO T VALUES (1, 'u', 'n', 1)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  struct Case {
    const char* sql;
    int16_t code;
    const char* message;
  } cases[] = {
      {"SELECT * FROM NOTHERE", kRcUnknownTable, "UNKNOWN TABLE NAME: NOTHERE"},
      {"SELECT NOCOL FROM T", kRcUnknownColumn, "UNKNOWN COLUMN NAME: NOCOL"},
      {"SELEC * FROM T", kRcSyntax, "SYNTAX ERROR: near \"SELEC\": syntax error"},
      {"SELECT * FROM T WHERE", kRcSyntax, "SYNTAX ERROR: incomplete input"},
      {"CREATE TABLE T (X)", kRcTableExists, "DUPLICATE TABLE NAME: table T already exists"},
      {"INSERT INTO T VALUES (1, 'v', 'n', 1)", kRcDuplicateKey, nullptr},
      {"INSERT INTO T VALUES (2, 'u', 'n', 1)", kRcDuplicateKey, nullptr},
      {"INSERT INTO T VALUES (3, 'w', NULL, 1)", kRcConstraint, nullptr},
      {"INSERT INTO T VALUES (4, 'x', 'n', 0)", kRcConstraint, nullptr},
      {"SELECT nosuchfunction(1)", kRcSqlError, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_NE(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << c.sql;
    // Both the code and the message are needed: SQLite reports an unknown table, an unknown column
    // and a syntax error alike as SQLITE_ERROR. They describe the latest failed call on db, so no
    // other statement may run in between.
    SqlError e = sqlite_error_code(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
    EXPECT_EQ(e.code, c.code) << c.sql << ": " << sqlite3_errmsg(db);
    // A null message means that only the code is checked; comparing a string with a null pointer
    // would be undefined.
    if (c.message != nullptr) {
      EXPECT_EQ(e.message, c.message) << c.sql;
    }
  }
  sqlite3_close(db);
  // Codes that are no SQL error of a statement.
  EXPECT_EQ(sqlite_error_code(SQLITE_BUSY_SNAPSHOT, "x").code, kRcLockTimeout);
  EXPECT_EQ(sqlite_error_code(SQLITE_INTERRUPT, "interrupted").code, kRcCancelled);
  EXPECT_EQ(sqlite_error_code(SQLITE_IOERR_WRITE, "disk I/O error").code, kRcSystemError);
  EXPECT_EQ(sqlite_error_code(SQLITE_AUTH, "not authorized").code, kRcNotAllowed);
  // Whatever SQLite says, never a code the client reads as something else.
  for (int rc = 1; rc < 0x1000; ++rc) {
    // The range takes in the primary codes and the extended ones with a subcode up to 15 in the
    // second byte. SQLITE_ROW, which is 100, is among them, so passing an SQLite code through
    // unchanged would fail here.
    int16_t code = sqlite_error_code(rc, "any").code;
    for (int special : {0, 100, 700, 70, -8000, -8001, -8002, -8, -9, -108})
      EXPECT_NE(code, special) << rc;
  }
}

struct LoginsFile : ::testing::Test {
  lorva_test::TempDir dir;
  std::string write(const std::string& text, mode_t mode = 0600) {
    std::string path = dir.file("logins");
    dir.write("logins", text);
    // Set after the file exists, since the umask may narrow the mode of a new file but has no
    // effect on chmod.
    chmod(path.c_str(), mode);
    return path;
  }
};

TEST_F(LoginsFile, IsReadOnlyWhenOnlyItsOwnerMayReadIt) {
  std::vector<Login> logins;
  std::string error;
  // Comments, empty lines, blanks around a name and a carriage return are all skipped, which
  // leaves three logins; a name alone on its line has an empty password.
  ASSERT_TRUE(read_logins(write("# logins\n\nDEUSER secret\n  NOPASS  \r\nx y\n"), &logins, &error))
      << error;
  ASSERT_EQ(logins.size(), 3u);
  EXPECT_EQ(logins[0].user, "DEUSER");
  EXPECT_EQ(logins[0].password, "secret");
  EXPECT_EQ(logins[1].user, "NOPASS");
  EXPECT_EQ(logins[1].password, "");
  // The content is valid in each round, so the mode alone causes the refusal; one extra bit for
  // the group or for others is enough, be it read or write.
  for (mode_t mode : {0640, 0604, 0620, 0644}) {
    EXPECT_FALSE(read_logins(write("DEUSER secret\n", mode), &logins, &error)) << mode;
    EXPECT_NE(error.find("must have mode 0600"), std::string::npos) << error;
  }
  // Three fields, then a user name and a password of 19 characters, one more than the 18 that
  // blank_field pads to.
  for (const char* bad : {"a b c\n", "USERNAMEOF19CHARSXX p\n", "u PASSWORDOF19CHARSXY\n"}) {
    EXPECT_FALSE(read_logins(write(bad), &logins, &error)) << bad;
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
  }
  EXPECT_FALSE(read_logins(dir.file("missing"), &logins, &error));
  // A directory in place of the file must fail like a missing one.
  EXPECT_FALSE(read_logins(dir.path(), &logins, &error));
}

// A stored name or password counts as written or in upper case, but what the client sends is not
// folded: "mixed" with "Pw" also lets in "MIXED" with "PW", while "deuser" does not find "DEUSER".
TEST(Logins, TheClientsScrambleOfTheLoginAsTheDriverMaySendIt) {
  const std::vector<Login> logins = {{"DEUSER", "secret"}, {"mixed", "Pw"}, {"NOPASS", ""}};
  struct Case {
    const char* user;
    Bytes cryptname;
    bool ok;
  } cases[] = {
      {"DEUSER", scrambled("secret"), true},
      {"DEUSER            ", scrambled("secret"), true},
      {"DEUSER", scrambled("SECRET"), true},  // the driver upper-cased it
      {"DEUSER", scrambled("Secret"), false},
      {"DEUSER", scrambled("secret "), true},  // blank-padded anyway
      {"deuser", scrambled("secret"), false},  // quoted in another case
      {"OTHER", scrambled("secret"), false},
      {"mixed", scrambled("Pw"), true},
      {"MIXED", scrambled("PW"), true},
      {"MIXED", scrambled("pw"), false},
      {"NOPASS", Bytes(24, 0), true},  // no password: sent unscrambled
      {"NOPASS", Bytes(24, ' '), true},
      {"NOPASS", scrambled(""), true},
      {"NOPASS", scrambled("x"), false},
      {"DEUSER", Bytes(24, 0), false},
      {"", Bytes(24, 0), false},
  };
  // login_matches gets a bare pointer without a length, so every cryptname in the table has to be
  // the full 24 bytes.
  for (const Case& c : cases)
    EXPECT_EQ(login_matches(logins, c.user, c.cryptname.data()), c.ok) << c.user;
}

}  // namespace
