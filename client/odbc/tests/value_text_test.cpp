// Tests of the value movement's text routines: the text move, the date,
// time and timestamp checks and structure fills, numbers read from text,
// packed decimals as text, the varying-string accessors, the type classes
// and the indicator test. Each routine has one table of cases.
#include "client/odbc/value_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/odbc/include/odbc.h"
#include "client/support/packed_decimal.h"
#include "testing/guarded_buffer.h"

namespace {

using lorva_test::GuardedBuffer;

// ---- apgstst ----------------------------------------------------------------------

struct MoveCase {
  std::string in;
  // SQL_NTS here means the text ends at its NUL. The loop then puts a NUL into the source buffer,
  // while for a counted length it stores exactly that many bytes and no NUL.
  int32_t in_length;
  int16_t in_format;
  // The whole field in bytes, NUL included, so a field of 4 takes at most three characters. With 0
  // nothing may be written at all.
  int32_t out_length;
  int16_t out_format;
  api_retcode rc;
  std::string out;  // the bytes written (the field's first bytes)
  // The length reported back. It tells how much the source had to give, not how much arrived:
  // "abcdef" into a field of 4 stores "abc" and still reports 6.
  int32_t used;
};

TEST(ValueText, TextMove) {
  // Twelve bytes, of which nine are blanks. A field of 4 loses only blanks, so the result is
  // API_OK with 3 used, whereas "abcdef" into the same field is API_TRUNCATE.
  const std::string abc9 = "abc" + std::string(9, ' ');
  // The formats differ in three ways here. SQL_VARCHAR drops trailing blanks and stops at a NUL,
  // SQL_LONGVARCHAR carries an inner NUL along, and SQL_CHAR pads with blanks up to the closing
  // NUL. For "abc" given with SQL_NTS, the long and the fixed format report 4 where the varying
  // one reports 3.
  const std::vector<MoveCase> cases = {
      // Only blanks are lost: nothing counts as cut.
      {abc9, 12, SQL_VARCHAR, 4, SQL_VARCHAR, API_OK, std::string("abc\0", 4), 3},
      {"abcdef", 6, SQL_VARCHAR, 4, SQL_VARCHAR, API_TRUNCATE, std::string("abc\0", 4), 6},
      {"abc  ", 5, SQL_VARCHAR, 10, SQL_VARCHAR, API_OK, std::string("abc\0", 4), 3},
      {"abc", SQL_NTS, SQL_VARCHAR, 0, SQL_VARCHAR, API_TRUNCATE, "", 3},
      {"abc", SQL_NTS, SQL_LONGVARCHAR, 0, SQL_LONGVARCHAR, API_TRUNCATE, "", 4},
      {"abc", SQL_NTS, SQL_CHAR, 6, SQL_CHAR, API_OK, std::string("abc  \0", 6), 4},
      {"", SQL_NTS, SQL_CHAR, 1, SQL_CHAR, API_OK, std::string("\0", 1), 0},
      {"", 0, SQL_CHAR, 1, SQL_CHAR, API_OK, std::string("\0", 1), 0},
      {std::string("ab\0cd", 5), 5, SQL_LONGVARCHAR, 10, SQL_LONGVARCHAR, API_OK,
       std::string("ab\0cd\0", 6), 5},
      {"abcdef", 6, SQL_LONGVARCHAR, 4, SQL_LONGVARCHAR, API_TRUNCATE, std::string("abc\0", 4), 6},
      // A varying text ends at its NUL, or at its length when it has none.
      {"abcdef", 3, SQL_VARCHAR, 10, SQL_VARCHAR, API_OK, std::string("abc\0", 4), 3},
      {std::string("ab\0cd", 5), 5, SQL_VARCHAR, 10, SQL_VARCHAR, API_OK, std::string("ab\0", 3), 2},
  };
  for (const auto& c : cases) {
    // The source sits at the end of its memory: the move reads no byte
    // behind the length it is given.
    GuardedBuffer in(c.in_length == SQL_NTS ? c.in + '\0' : c.in.substr(0, c.in_length));
    // One byte more than the field, so the last '#' is a marker directly behind it. For a field of
    // 0 bytes the marker is the whole vector, and out.data() is still a valid pointer.
    std::vector<char> out(static_cast<std::size_t>(c.out_length > 0 ? c.out_length : 0) + 1, '#');
    // A value no case expects, so a call that leaves the length unset fails the comparison.
    int32_t used = -7;
    EXPECT_EQ(apgstst(in.chars(), c.in_length, c.in_format, out.data(), c.out_length,
                      c.out_format, used),
              c.rc)
        << c.in;
    // Only the bytes named in the case are compared. What lies between them and the end of the
    // field is left open, as with "abc" in a field of 10.
    EXPECT_EQ(std::string(out.data(), c.out.size()), c.out) << c.in;
    EXPECT_EQ(out.back(), '#') << c.in << ": nothing behind the field";
    EXPECT_EQ(used, c.used) << c.in;
  }
}

// ---- Date, time and timestamp checks -------------------------------------------

TEST(ValueText, DateTimeAndTimestampChecks) {
  struct Case {
    // The three checks share one signature, so one table and one loop serve them all.
    api_retcode (*check)(const char*);
    std::string text;
    api_retcode rc;
  };
  // Text behind a complete value is accepted only after a blank: "1997-01-31 rest" passes and
  // "1997-01-31x" does not. For a timestamp the time part may be missing altogether, but a blank
  // with nothing behind it is refused. A fraction needs one to six digits, so ".5" passes while
  // "." and ".1234567" fail.
  const std::vector<Case> cases = {
      {apgchdt, "1997-01-31", API_OK},
      {apgchdt, "1997-02-31", API_OK},  // days are not counted per month
      {apgchdt, "1997-01-31 rest", API_OK},
      {apgchdt, "1997-13-01", API_NOT_DATE},
      {apgchdt, "1997-02-32", API_NOT_DATE},
      {apgchdt, "1997/02/01", API_NOT_DATE},
      {apgchdt, "1997-00-10", API_NOT_DATE},
      {apgchdt, "1997-01-00", API_NOT_DATE},
      {apgchdt, "1997-1-5", API_NOT_DATE},  // the layout that the reads rely on
      {apgchdt, "97-01-31", API_NOT_DATE},
      {apgchdt, " 1997-01-31", API_NOT_DATE},
      {apgchdt, "1997-01-31x", API_NOT_DATE},
      {apgchdt, "1997-01-3", API_NOT_DATE},
      {apgchdt, "", API_NOT_DATE},
      {apgchtm, "12:30:00", API_OK},
      {apgchtm, "23:59:59", API_OK},
      {apgchtm, "00:00:00 x", API_OK},
      {apgchtm, "24:00:00", API_NOT_DATE},
      {apgchtm, "12:60:00", API_NOT_DATE},
      {apgchtm, "12:00:60", API_NOT_DATE},
      {apgchtm, "1:2:3", API_NOT_DATE},
      {apgchtm, "12:30", API_NOT_DATE},
      {apgchtm, "12.30.00", API_NOT_DATE},
      {apgchts, "1997-01-31", API_OK},
      {apgchts, "1997-01-31 12:00:00", API_OK},
      {apgchts, "1997-01-31 12:00:00.000000", API_OK},
      {apgchts, "1997-01-31 12:00:00.5", API_OK},
      {apgchts, "1997-01-31 12:00:00 x", API_OK},
      {apgchts, "1997-01-31 12:00:00.5 x", API_OK},
      {apgchts, "1997-01-31T12:00:00", API_NOT_DATE},  // a wrong character at position 10
      {apgchts, "1997-01-31 25:00:00", API_NOT_DATE},
      {apgchts, "1997-01-31 ", API_NOT_DATE},
      {apgchts, "1997-01-31 12:00", API_NOT_DATE},
      {apgchts, "1997-01-31 12:00:00.", API_NOT_DATE},
      {apgchts, "1997-01-31 12:00:00.1234567", API_NOT_DATE},
      {apgchts, "1997-01-31 12:00:00x", API_NOT_DATE},
      {apgchts, "1997-13-31 12:00:00", API_NOT_DATE},
  };
  for (const auto& c : cases) {
    // Each text ends with its NUL at the end of its memory.
    GuardedBuffer t(c.text + '\0');
    EXPECT_EQ(c.check(t.chars()), c.rc) << c.text;
  }
  // A null pointer is answered like a text that is no date. It stands outside the table because
  // the table's texts are std::string objects.
  EXPECT_EQ(apgchdt(nullptr), API_NOT_DATE);
  // date_text_check chooses the check by the SQL type. The same valid date text is refused under
  // SQL_TIME, and also under SQL_CHAR, which has no date check.
  EXPECT_EQ(date_text_check(SQL_DATE, "1997-01-31"), API_OK);
  EXPECT_EQ(date_text_check(SQL_TIME, "1997-01-31"), API_NOT_DATE);
  EXPECT_EQ(date_text_check(SQL_TIMESTAMP, "1997-01-31 01:02:03.4"), API_OK);
  EXPECT_EQ(date_text_check(SQL_CHAR, "1997-01-31"), API_NOT_DATE);
}

// ---- apgstdt --------------------------------------------------------------------------

struct Today {
  int year, month, day;
};

// The current date in local time, in the numbering the structures use. tm_year counts from 1900
// and tm_mon from 0, so 97 and 0 become 1997 and 1.
Today today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

TEST(ValueText, StructuresFromDateTexts) {
  struct Case {
    std::string text;
    int16_t in_format, out_format;
    api_retcode rc;
    // One structure type holds the expectation for all three targets. For SQL_C_TIME the first
    // three members carry hour, minute and second, so "12:30:45" is written as {12, 30, 45}.
    TIMESTAMP_STRUCT want;  // the fields that the target has
    uint32_t used;
  };
  // Dropping a part counts as a cut only when that part is not zero. A timestamp into a date is
  // API_OK at 00:00:00.000000 but API_TRUNCATE at 00:00:00.000001, and one into a time is API_OK
  // when its date is 0000-00-00. The used length is the structure's size, 6 or 16 bytes.
  const std::vector<Case> cases = {
      {"1997-01-31", SQL_DATE, SQL_C_DATE, API_OK, {1997, 1, 31, 0, 0, 0, 0}, 6},
      {"1997-01-31 12:00:00.000000", SQL_TIMESTAMP, SQL_C_DATE, API_TRUNCATE,
       {1997, 1, 31, 0, 0, 0, 0}, 6},
      {"1997-01-31 00:00:00.000000", SQL_TIMESTAMP, SQL_C_DATE, API_OK, {1997, 1, 31, 0, 0, 0, 0}, 6},
      {"1997-01-31 00:00:00.000001", SQL_TIMESTAMP, SQL_C_DATE, API_TRUNCATE,
       {1997, 1, 31, 0, 0, 0, 0}, 6},
      {"12:30:45", SQL_TIME, SQL_C_TIME, API_OK, {12, 30, 45, 0, 0, 0, 0}, 6},
      {"1997-01-31 12:34:56.000000", SQL_TIMESTAMP, SQL_C_TIME, API_TRUNCATE,
       {12, 34, 56, 0, 0, 0, 0}, 6},
      {"0000-00-00 12:34:56.000000", SQL_TIMESTAMP, SQL_C_TIME, API_OK, {12, 34, 56, 0, 0, 0, 0}, 6},
      {"1997-01-31", SQL_DATE, SQL_C_TIMESTAMP, API_OK, {1997, 1, 31, 0, 0, 0, 0}, 16},
      {"1997-01-31 12:34:56.123456", SQL_TIMESTAMP, SQL_C_TIMESTAMP, API_OK,
       {1997, 1, 31, 12, 34, 56, 123456}, 16},
      // The fraction is its digits as they are written.
      {"1997-01-31 12:34:56.5", SQL_TIMESTAMP, SQL_C_TIMESTAMP, API_OK,
       {1997, 1, 31, 12, 34, 56, 5}, 16},
      // A short timestamp text: the missing fields are 0.
      {"1997-01-31", SQL_TIMESTAMP, SQL_C_TIMESTAMP, API_OK, {1997, 1, 31, 0, 0, 0, 0}, 16},
      {"12:30:45", SQL_TIME, SQL_C_DATE, API_NOT_OK, {}, 0},
      {"1997-01-31", SQL_DATE, SQL_C_TIME, API_NOT_OK, {}, 0},
      {"1997-01-31", SQL_CHAR, SQL_C_DATE, API_NOT_OK, {}, 0},
  };
  for (const auto& c : cases) {
    GuardedBuffer t(c.text + '\0');
    // Larger than the biggest structure of 16 bytes, so out[c.used] is inside the array for each
    // target.
    unsigned char out[24];
    std::memset(out, 0xEE, sizeof out);
    // Neither 6, 16 nor 0, so the refused cases also prove that the length is set to 0.
    uint32_t used = 99;
    EXPECT_EQ(apgstdt(t.chars(), c.in_format, out, c.out_format, used), c.rc) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
    if (c.rc == API_NOT_OK) {
      EXPECT_EQ(out[0], 0xEE) << c.text << ": nothing written";
      continue;
    }
    // The structures are copied out of the byte array because it has no alignment guarantee for
    // their members.
    if (c.out_format == SQL_C_DATE) {
      DATE_STRUCT d;
      std::memcpy(&d, out, sizeof d);
      EXPECT_EQ(d.year, c.want.year);
      EXPECT_EQ(d.month, c.want.month);
      EXPECT_EQ(d.day, c.want.day);
    } else if (c.out_format == SQL_C_TIME) {
      TIME_STRUCT tm;
      std::memcpy(&tm, out, sizeof tm);
      // The hour is compared with the member named year, since the expectation borrows the
      // timestamp layout.
      EXPECT_EQ(tm.hour, c.want.year) << c.text;
      EXPECT_EQ(tm.minute, c.want.month) << c.text;
      EXPECT_EQ(tm.second, c.want.day) << c.text;
    } else {
      TIMESTAMP_STRUCT ts;
      std::memcpy(&ts, out, sizeof ts);
      // Comparing whole bytes works because the structure has no padding: six 2-byte members fill
      // 12 bytes and the 4-byte fraction follows at once, 16 in all.
      EXPECT_EQ(std::memcmp(&ts, &c.want, sizeof ts), 0) << c.text;
    }
    EXPECT_EQ(out[c.used], 0xEE) << c.text << ": nothing behind the structure";
  }
  uint32_t used = 0;
  // Without a target the call is refused, even though text and types fit together.
  EXPECT_EQ(apgstdt("1997-01-31", SQL_DATE, nullptr, SQL_C_DATE, used), API_NOT_OK);
}

TEST(ValueText, TimeIntoTimestampTakesToday) {
  // The date is taken on both sides of the call because midnight may fall in between. The result
  // must match one of the two as a whole, so a mix of old day and new month would fail.
  const Today before = today();
  TIMESTAMP_STRUCT ts{};
  uint32_t used = 0;
  ASSERT_EQ(apgstdt("08:09:10", SQL_TIME, &ts, SQL_C_TIMESTAMP, used), API_OK);
  const Today after = today();
  const bool is_before = ts.year == before.year && ts.month == before.month && ts.day == before.day;
  const bool is_after = ts.year == after.year && ts.month == after.month && ts.day == after.day;
  EXPECT_TRUE(is_before || is_after);
  EXPECT_EQ(ts.hour, 8);
  EXPECT_EQ(ts.minute, 9);
  EXPECT_EQ(ts.second, 10);
  EXPECT_EQ(ts.fraction, 0u);
  EXPECT_EQ(used, 16u);
}

// ---- Numbers from text ----------------------------------------------------------

TEST(ValueText, IntegersFromText) {
  struct Case {
    api_retcode (*read)(const char*, uint32_t, void*, int16_t);
    std::string text;
    int16_t c_type;
    api_retcode rc;
    int64_t value;
  };
  // The C type sets the range, not just the width. 65535 fits SQL_C_USHORT, while 128 is too large
  // for SQL_C_TINYINT, which is read as signed. An exponent is worked out first: "1E4" gives
  // 10000, "1E5" exceeds 16 bits. A lost fraction is API_TRUNCATE with the whole part stored, and
  // a text without a number gives 0 with API_OK.
  const std::vector<Case> cases = {
      {apgsti2, "12", SQL_C_SHORT, API_OK, 12},
      {apgsti2, "1E5", SQL_C_SHORT, API_DATA_LOSS, 0},
      {apgsti2, "1E4", SQL_C_SHORT, API_OK, 10000},
      {apgsti2, "70000", SQL_C_SSHORT, API_DATA_LOSS, 0},
      {apgsti2, "65535", SQL_C_USHORT, API_OK, 65535},
      {apgsti4, "4294967295", SQL_C_ULONG, API_OK, 4294967295LL},
      {apgsti4, "-1", SQL_C_ULONG, API_DATA_LOSS, 0},
      {apgsti4, "12.7", SQL_C_LONG, API_TRUNCATE, 12},
      {apgsti4, "abc", SQL_C_LONG, API_OK, 0},
      {apgsti4, "-2147483648", SQL_C_SLONG, API_OK, INT32_MIN},
      {apgsti1, "200", SQL_C_UTINYINT, API_OK, 200},
      {apgsti1, "-5", SQL_C_STINYINT, API_OK, -5},
      {apgsti1, "128", SQL_C_TINYINT, API_DATA_LOSS, 0},
  };
  for (const auto& c : cases) {
    // The text without a NUL at the end of its memory: at most its length is read.
    GuardedBuffer text(c.text);
    // The width follows from the reading function. The target buffer has exactly this size, so a
    // write that is too wide runs off its end.
    const std::size_t bytes = c.read == apgsti1 ? 1 : c.read == apgsti2 ? 2 : 4;
    GuardedBuffer out(bytes);
    // Kept to show that a value out of range leaves the target as it was.
    const std::string before = out.bytes();
    EXPECT_EQ(c.read(text.chars(), static_cast<uint32_t>(c.text.size()), out.data(), c.c_type), c.rc)
        << c.text;
    if (c.rc == API_DATA_LOSS) {
      EXPECT_EQ(out.bytes(), before) << c.text;
      continue;
    }
    // The stored bytes are widened by the signedness of the C type before comparing. The byte for
    // 200 would read as -56 if it were taken as signed.
    int64_t v = 0;
    if (bytes == 1) v = c.c_type == SQL_C_UTINYINT ? out.data()[0] : static_cast<signed char>(out.data()[0]);
    if (bytes == 2) {
      uint16_t h;
      std::memcpy(&h, out.data(), 2);
      v = c.c_type == SQL_C_USHORT ? h : static_cast<int16_t>(h);
    }
    if (bytes == 4) {
      uint32_t w;
      std::memcpy(&w, out.data(), 4);
      v = c.c_type == SQL_C_ULONG ? static_cast<int64_t>(w) : static_cast<int32_t>(w);
    }
    EXPECT_EQ(v, c.value) << c.text;
  }
  // At most 253 characters of a longer text are looked at.
  const std::string long_text = std::string(253, '0') + "7";
  // Starts at -1 so that the expected 0 must have been written by the call.
  int32_t v = -1;
  EXPECT_EQ(apgsti4(long_text.c_str(), static_cast<uint32_t>(long_text.size()), &v, SQL_C_LONG),
            API_OK);
  EXPECT_EQ(v, 0);
}

TEST(ValueText, RealsFromText) {
  float f = 0;
  EXPECT_EQ(apgstfd("12.5", 4, &f, SQL_C_FLOAT), API_OK);
  EXPECT_EQ(f, 12.5f);
  // 1E39 is above the largest float, about 3.4E38, and the earlier 12.5 stays in place. The same
  // text fits a double further down.
  EXPECT_EQ(apgstfd("1E39", 4, &f, SQL_C_FLOAT), API_DATA_LOSS);
  EXPECT_EQ(f, 12.5f);
  EXPECT_EQ(apgstfd("nan", 3, &f, SQL_C_FLOAT), API_DATA_LOSS);
  // The text has more digits than a float can hold, so the nearest float is stored and the loss is
  // reported. 12.5 is exact in binary and gives API_OK.
  EXPECT_EQ(apgstfd("3.14159265", 10, &f, SQL_C_FLOAT), API_TRUNCATE);
  EXPECT_EQ(f, 3.14159265f);
  double d = 0;
  EXPECT_EQ(apgstfd("1E39", 4, &d, SQL_C_DOUBLE), API_OK);
  EXPECT_EQ(d, 1e39);
  // A double lands in 8 bytes that need not be aligned.
  GuardedBuffer out(8);
  EXPECT_EQ(apgstfd("-0.25", 5, out.data(), SQL_C_DOUBLE), API_OK);
  std::memcpy(&d, out.data(), 8);
  EXPECT_EQ(d, -0.25);
}

// ---- Packed decimals ------------------------------------------------------------

TEST(ValueText, PackedDecimalsAndText) {
  struct Case {
    std::string text;
    int16_t scale;
    uint32_t digits;
    api_retcode rc;
    // Empty when the packing fails, in which case the way back is skipped.
    std::string back;  // the packed value as text again
  };
  // Surplus decimals are rounded, not dropped: 1.235 at scale 2 becomes 1.24 with API_TRUNCATE.
  // Surplus digits before the point cannot be given up, so 123456 in three digits is
  // API_DATA_LOSS.
  const std::vector<Case> cases = {
      {"123.45", 2, 5, API_OK, "123.45"},
      {"-0.5", 1, 3, API_OK, "-0.5"},
      {"1.235", 2, 5, API_TRUNCATE, "1.24"},
      {"123456", 0, 3, API_DATA_LOSS, ""},
      {"abc", 0, 3, API_NOT_NUMBER, ""},
      {"", 0, 3, API_NOT_NUMBER, ""},
  };
  for (const auto& c : cases) {
    // Room for the largest value used in this test: 19 digits and a sign take 20 half bytes, which
    // is 10 bytes.
    unsigned char packed[12] = {};
    EXPECT_EQ(apgstpk(c.text.c_str(), c.scale, c.digits, packed), c.rc) << c.text;
    if (c.back.empty()) continue;
    char text[20];
    // The length goes in as the number of digits and comes back as the length of the text. For
    // 123.45 that is 5 in and 6 out, as the point is counted too.
    int32_t length = static_cast<int32_t>(c.digits);
    EXPECT_EQ(apgpkst(packed, c.scale, length, text), API_OK) << c.text;
    EXPECT_EQ(std::string(text), c.back);
    EXPECT_EQ(length, static_cast<int32_t>(c.back.size()));
  }
  // A value too long for 19 characters gives an empty text.
  unsigned char packed[12] = {};
  ASSERT_EQ(apgstpk("1234567890123456789", 0, 19, packed), API_OK);
  char text[20];
  int32_t length = 19;
  // A scale of -5 adds five zeros to the 19 digits. The 24 characters do not fit the 19 that the
  // text buffer can hold besides its NUL.
  EXPECT_EQ(apgpkst(packed, -5, length, text), API_DATA_LOSS);
  EXPECT_EQ(length, 0);
  EXPECT_STREQ(text, "");
}

// ---- Varying strings, type classes, indicators ------------------------------------

TEST(ValueText, VaryingStringLengthWordNeedNotBeAligned) {
  unsigned char area[16] = {};
  unsigned char* p = area + 1;  // odd address
  apgsvstrl(p, 0x1234);
  EXPECT_EQ(apggvstrl(p), 0x1234);
  // The value begins directly behind the 2-byte length word, with no gap for alignment.
  EXPECT_EQ(apgvstraddr(p), p + 2);
  apgsvstrl(nullptr, 5);  // no value area: nothing happens
  // Only the length word has memory here, so setting or reading the length must not touch a value
  // byte.
  GuardedBuffer word(2);
  apgsvstrl(word.data(), 7);
  EXPECT_EQ(apggvstrl(word.data()), 7);
}

TEST(ValueText, TypeClasses) {
  struct Case {
    int16_t type;
    bool is_long, vstr, chr, bin, num, time;
  };
  // The classes overlap, so one type can be in several. SQL_LONGVARCHAR is long, varying and
  // character at once, while SQL_VARCHAR is only character and not in the apgisvstr class.
  // SQL_BIT, SQL_TINYINT and 0 belong to none, so SQL_TINYINT does not count as a number here.
  const std::vector<Case> cases = {
      {SQL_LONGVARBINARY, true, true, false, true, false, false},
      {SQL_VARBINARY, false, true, false, true, false, false},
      {SQL_BINARY, false, true, false, true, false, false},
      {SQL_LONGVARCHAR, true, true, true, false, false, false},
      {SQL_CHAR, false, false, true, false, false, false},
      {SQL_VARCHAR, false, false, true, false, false, false},
      {SQL_NUMERIC, false, false, false, false, true, false},
      {SQL_DOUBLE, false, false, false, false, true, false},
      {SQL_DATE, false, false, false, false, false, true},
      {SQL_TIMESTAMP, false, false, false, false, false, true},
      {SQL_BIT, false, false, false, false, false, false},
      {SQL_TINYINT, false, false, false, false, false, false},
      {0, false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(apgislong(c.type), c.is_long) << c.type;
    EXPECT_EQ(apgisvstr(c.type), c.vstr) << c.type;
    EXPECT_EQ(apgischar(c.type), c.chr) << c.type;
    EXPECT_EQ(apgisbin(c.type), c.bin) << c.type;
    EXPECT_EQ(apgisnum(c.type), c.num) << c.type;
    EXPECT_EQ(apgistime(c.type), c.time) << c.type;
  }
}

TEST(ValueText, IndicatorMarksNullForMinusOneAndMinusTwo) {
  // Just the two values mark a null. -3 is listed to show that the test is not simply for a
  // negative number.
  for (const auto& c : std::vector<std::pair<int32_t, bool>>{{-1, true}, {-2, true}, {0, false},
                                                             {-3, false}, {5, false}}) {
    GuardedBuffer word(4);  // at the end of its memory, at any alignment
    std::memcpy(word.data(), &c.first, 4);
    EXPECT_EQ(apgisindi(word.data()), c.second) << c.first;
  }
  // A missing indicator means the value is not null.
  EXPECT_FALSE(apgisindi(nullptr));
}

}  // namespace
