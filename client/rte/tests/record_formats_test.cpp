// Record formats of the virtual files: round trips of every format, the
// byte layout of header blocks and variable records, the end mark, records
// longer than the caller's buffer, and positioning.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/rte/tests/virtual_file_fixture.h"

namespace {

using lorva_test::read_file;
using vf_test::OpenArgs;
using vf_test::read_all;
using vf_test::Status;
using vf_test::vclose;
using vf_test::vopen;
using vf_test::vread;
using vf_test::vseek;
using vf_test::vwrite;

// write_file and read_back are the two halves of a round trip, so a test can compare the raw bytes
// on disk and the records that come back separately. Both return values, which rules out ASSERT
// macros inside them (those need a void function). A failure is therefore recorded with EXPECT and
// the calling test goes on.
class RecordFormats : public vf_test::VirtualFiles {
 protected:
  // Writes `records` to a new file in `format`/`reclen` and returns its bytes.
  std::string write_file(const std::string& name, uint8_t format, int32_t reclen,
                         const std::vector<std::string>& records) {
    int32_t no = 0;
    Status s = vopen(path(name), {sql_vf_write, format, reclen}, &no);
    EXPECT_EQ(s.result, 0) << s.text;
    for (const auto& r : records) {
      Status w = vwrite(no, r);
      EXPECT_EQ(w.result, 0) << w.text;
    }
    // The close comes before the bytes are fetched, because records may sit in the writer's buffer
    // until then. Its own status is checked as well, since a late write error could show up only
    // here.
    Status c = vclose(no);
    EXPECT_EQ(c.result, 0) << c.text;
    return read_file(path(name));
  }
  // The record length passed on opening is 0, so for fixed records the reader has to learn it from
  // the header block. The default buffer of 70000 bytes exceeds the longest record used here
  // (65536), so one read brings one whole record unless a test passes a smaller size.
  std::vector<std::string> read_back(const std::string& name, uint8_t format,
                                     int32_t buffer_size = 70000, uint8_t direction = 0) {
    int32_t no = 0;
    Status s = vopen(path(name), {direction, format, 0}, &no);
    EXPECT_EQ(s.result, 0) << s.text;
    // A refused open leaves no usable file number, so reading on would only bury the real failure
    // under later ones. The empty result still makes the caller's comparison fail if it expected
    // records.
    if (s.result != 0) return {};
    auto records = read_all(no, buffer_size);
    EXPECT_EQ(vclose(no).result, 0);
    return records;
  }
};

// Binary test data with values 0 to 250, for example 14, 21, 28 for seed 1. The period of 251 does
// not divide the block size of 4096, so data taken from the wrong block differs. The value 0xFF
// cannot occur, so a pattern never looks like the end mark by accident. Newlines and zero bytes do
// occur, which makes it unfit for text files.
std::string pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + size_t(seed) * 13 + 1) % 251);
  return s;
}

// Letters a to z only, starting at a letter chosen by the seed, so that no newline splits a record
// and no zero byte appears at the start of a text file.
std::string text_pattern(size_t n, int seed) {
  std::string s(n, 'a');
  for (size_t i = 0; i < n; ++i) s[i] = char('a' + (i + size_t(seed)) % 26);
  return s;
}

TEST_F(RecordFormats, EveryFormatReadsBackWhatWasWritten) {
  struct Case {
    const char* name;
    uint8_t format;
    int32_t reclen;
    std::vector<std::string> records;
  };
  // The lines include an empty one, which must come back as a record of its own, and one of 4095
  // bytes, the longest text record the writer accepts: with its newline it makes 4096.
  std::vector<std::string> lines = {"first", "", text_pattern(4095, 1), "x", text_pattern(300, 2)};
  std::vector<std::string> fixed100, fixed5000, fixed65536, variable;
  // 90 records of 100 bytes are 9000 bytes of data. As 4096 is no multiple of 100, records lie
  // across block boundaries: the one with i = 40 covers data bytes 4000 to 4099.
  for (int i = 0; i < 90; ++i) fixed100.push_back(pattern(100, i));
  for (int i = 0; i < 3; ++i) fixed5000.push_back(pattern(5000, i));
  fixed65536.push_back(pattern(65536, 9));
  // The lengths are chosen for the block rule of variable records (2 length bytes, the data, a
  // fill byte if odd, no record across a block). 5 and 1 take 8 + 4 bytes, so 4094 moves to the
  // next block and fills it. 2 and 3001 take 4 + 3004, which leaves too little for the 1202 bytes
  // of the next record; the three of 1200 and the 7 then share a block.
  for (int n : {5, 1, 4094, 2, 3001, 1200, 1200, 1200, 7}) variable.push_back(pattern(size_t(n), n));
  // The fixed lengths cover both ends of the permitted range, 8 and 65536, a record as long as a
  // block, and records that are longer than a block without being a multiple of it.
  std::vector<Case> cases = {
      {"text.txt", sql_vf_text, 0, lines},
      {"fixed100.dat", sql_vf_binary, 100, fixed100},
      {"fixed8.dat", sql_vf_binary, 8, {pattern(8, 1), pattern(8, 2)}},
      {"fixed4096.dat", sql_vf_binary, 4096, {pattern(4096, 1), pattern(4096, 2)}},
      {"fixed5000.dat", sql_vf_binary, 5000, fixed5000},
      {"fixed65536.dat", sql_vf_binary, 65536, fixed65536},
      {"variable.dat", sql_vf_binary, 0, variable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(c.name, c.format, c.reclen, c.records);
    // With sql_vf_any the reader must find out the format from the file itself, and the second
    // pass names it. Both have to give the same records, including for text files, which carry no
    // header block.
    EXPECT_EQ(read_back(c.name, sql_vf_any), c.records);
    EXPECT_EQ(read_back(c.name, c.format), c.records);
  }
}

TEST_F(RecordFormats, StreamAndUnformattedFilesKeepTheirBytes) {
  std::string bytes = pattern(10000, 3);
  // Format 2: header block, then the bytes of every write one behind the other.
  std::string file = write_file("stream.dat", sql_vf_stream, -1,
                                {bytes.substr(0, 10), bytes.substr(10, 5000), bytes.substr(5010)});
  ASSERT_EQ(file.size(), 4096u + bytes.size());
  EXPECT_EQ(file.substr(4096), bytes);
  int32_t no = 0;
  ASSERT_EQ(vopen(path("stream.dat"), {sql_vf_read, sql_vf_stream, 0}, &no).result, 0);
  std::string got, piece;
  // The first two reads end exactly at data byte 4096, a block boundary. After the third, 7096
  // bytes are taken, so the request for 70000 gets the remaining 2904: a stream read is shortened
  // at the end of the file, and only the read after that reports result 2.
  for (int32_t want : {1, 4095, 3000, 70000}) {
    Status s = vread(no, &piece, 70000, want);
    ASSERT_EQ(s.result, 0);
    EXPECT_EQ(piece.size(), std::min<size_t>(size_t(want), bytes.size() - got.size()));
    got += piece;
  }
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(vread(no, &piece, 100, 100).result, 2);
  EXPECT_EQ(vclose(no).result, 0);

  // Format 4: no header; read in pieces of 4096 bytes, the last shorter.
  file = write_file("raw.dat", sql_vf_unformatted, 0, {bytes.substr(0, 7), bytes.substr(7)});
  EXPECT_EQ(file, bytes);
  // Nothing in the file tells where one write ended, so the two writes of 7 and 9993 bytes come
  // back as pieces of 4096, 4096 and 1808.
  auto pieces = read_back("raw.dat", sql_vf_unformatted);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].size(), 4096u);
  EXPECT_EQ(pieces[2].size(), 10000u - 8192u);
  EXPECT_EQ(pieces[0] + pieces[1] + pieces[2], bytes);
}

TEST_F(RecordFormats, HeaderBlocksAreByteExact) {
  struct Case {
    uint8_t format;
    int32_t reclen;
    // The expected bytes 2 to 5 of the header. They hold the record length as two 16-bit halves,
    // the low half first, with the high byte leading in each half.
    unsigned char b2, b3, b4, b5;
  };
  // 4660 is 0x1234 and gives 12 34 00 00, while 65536 is 0x00010000 and gives 00 00 00 01, which
  // shows the order of the halves. A stream file is marked by the length -1, four bytes FF, also
  // when it was opened with 0.
  const Case cases[] = {
      {sql_vf_binary, 100, 0x00, 0x64, 0x00, 0x00},
      {sql_vf_binary, 65536, 0x00, 0x00, 0x00, 0x01},
      {sql_vf_binary, 0, 0x00, 0x00, 0x00, 0x00},
      {sql_vf_binary, 4660, 0x12, 0x34, 0x00, 0x00},
      {sql_vf_stream, -1, 0xFF, 0xFF, 0xFF, 0xFF},
      {sql_vf_stream, 0, 0xFF, 0xFF, 0xFF, 0xFF},
  };
  int i = 0;
  for (const auto& c : cases) {
    std::string name = "h" + std::to_string(i++);
    // No record is written, so the file shows that open and close alone produce a whole header
    // block, and that the bytes other than 2 to 5 are zero.
    std::string file = write_file(name, c.format, c.reclen, {});
    ASSERT_EQ(file.size(), 4096u) << name;
    std::string expected(4096, '\0');
    expected[2] = char(c.b2);
    expected[3] = char(c.b3);
    expected[4] = char(c.b4);
    expected[5] = char(c.b5);
    EXPECT_EQ(file, expected) << name;
  }
  // Record length 100: 4096 + 100 x n bytes.
  std::vector<std::string> records(7, pattern(100, 1));
  EXPECT_EQ(write_file("n7", sql_vf_binary, 100, records).size(), 4096u + 700u);
}

TEST_F(RecordFormats, VariableRecordsKeepEvenOffsetsAndBlockBoundaries) {
  // 5 bytes at 4096..4102 (length 4096-4097, data 4098-4102), a zero at 4103.
  std::string file = write_file("v1", sql_vf_binary, 0, {"abcde", "xy"});
  ASSERT_EQ(file.size(), 4096u + 8u + 4u);
  // The literal is split because the letters of "abcde" are hex digits and would be read as part
  // of the escape \x05. The length 12 is given explicitly, since the zero bytes would otherwise
  // end the string early.
  EXPECT_EQ(file.substr(4096), std::string("\x00\x05" "abcde" "\x00" "\x00\x02" "xy", 12));

  // 4094 bytes fill one block exactly; the next record starts the next block.
  file = write_file("v2", sql_vf_binary, 0, {pattern(4094, 1), "z"});
  ASSERT_EQ(file.size(), 4096u * 2 + 4u);
  // 4094 is 0x0FFE; together with its 2 length bytes the record takes exactly 4096 bytes, so no
  // fill lies between it and the next record.
  EXPECT_EQ(file.substr(4096, 2), std::string("\x0f\xfe", 2));
  EXPECT_EQ(file.substr(8192), std::string("\x00\x01z\x00", 4));

  // A record that no longer fits behind the previous ones: zeros up to the
  // block boundary, then the record.
  file = write_file("v3", sql_vf_binary, 0, {pattern(4000, 1), pattern(100, 2)});
  ASSERT_EQ(file.size(), 4096u * 2 + 102u);
  // The first record takes 4002 bytes, which leaves 94 in the block, and the second needs 102. All
  // 94 must be zero, because the reader takes them for fill and goes on at the next block.
  EXPECT_EQ(file.substr(4096 + 4002, 4096 - 4002), std::string(4096 - 4002, '\0'));
  EXPECT_EQ(file.substr(8192, 2), std::string("\x00\x64", 2));
  EXPECT_EQ(file.substr(8194), pattern(100, 2));
  EXPECT_EQ(read_back("v3", sql_vf_any), (std::vector<std::string>{pattern(4000, 1), pattern(100, 2)}));
}

TEST_F(RecordFormats, TextFilesEndAsTheLinesDo) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  std::string boundary = text_pattern(4096, 0);  // ends exactly at a buffer boundary
  // A newline ends a record and does not start another, so "a\nb\n" would be two lines and a lone
  // "\n" is one empty line. Bytes behind the last newline still count as a line. The longer cases
  // put the newline last in a 4096-byte buffer or first in the next, where a reader could lose a
  // line or add an empty one.
  const Case cases[] = {
      {"a\nb", {"a", "b"}},
      {"\n", {""}},
      {"a\n\nb\n", {"a", "", "b"}},
      {boundary, {boundary}},
      {boundary + "\n" + "tail", {boundary, "tail"}},
      {text_pattern(4095, 3) + "\n" + text_pattern(4095, 4) + "\n",
       {text_pattern(4095, 3), text_pattern(4095, 4)}},
  };
  int i = 0;
  for (const auto& c : cases) {
    std::string name = "t" + std::to_string(i++) + ".txt";
    dir_.write(name, c.bytes);
    EXPECT_EQ(read_back(name, sql_vf_text), c.lines) << name;
  }
  // A 4095-byte text record writes 4096 bytes.
  EXPECT_EQ(write_file("max.txt", sql_vf_text, 0, {text_pattern(4095, 0)}).size(), 4096u);
}

TEST_F(RecordFormats, EndMarkEndsFixedFilesUnlessReadWithoutIt) {
  std::string mark(8, '\xff');
  // A full record of 4096 bytes whose first 8 bytes are FF. It stands between two ordinary
  // records, so the test sees both that the marked record is held back and that nothing behind it
  // is delivered.
  std::string record = mark + pattern(4088, 1);
  write_file("marked.dat", sql_vf_binary, 4096, {pattern(4096, 2), record, pattern(4096, 3)});
  auto with_mark = read_back("marked.dat", sql_vf_any);
  ASSERT_EQ(with_mark.size(), 1u);
  EXPECT_EQ(with_mark[0], pattern(4096, 2));

  auto without = read_back("marked.dat", sql_vf_any, 70000, sql_vf_read_no_end_mark);
  ASSERT_EQ(without.size(), 3u);
  EXPECT_EQ(without[1], record);
  EXPECT_EQ(without[2], pattern(4096, 3));

  // The mark is tested on whole records also when the buffer is small.
  auto small = read_back("marked.dat", sql_vf_any, 5);
  std::string joined;
  for (const auto& p : small) joined += p;
  EXPECT_EQ(joined, pattern(4096, 2));
}

// Records longer than the caller's buffer come back over several reads.
TEST_F(RecordFormats, LongRecordsArriveInPiecesWithoutLoss) {
  // Text: a read that fills the buffer is followed by the rest of its line.
  std::string long_line = text_pattern(10000, 5);
  std::string exact = text_pattern(64, 6);
  // The last line has no newline and is twice the buffer size, so the file ends directly behind a
  // full piece.
  dir_.write("long.txt", long_line + "\n" + exact + "\nshort\n" + text_pattern(128, 7));
  int32_t no = 0;
  ASSERT_EQ(vopen(path("long.txt"), {}, &no).result, 0);
  std::vector<std::string> lines;
  std::string line, piece;
  for (;;) {
    Status s = vread(no, &piece, 64);
    if (s.result == 2) break;
    ASSERT_EQ(s.result, 0) << s.text;
    line += piece;
    // A piece shorter than the buffer is the only sign that a line is complete. The 10000-byte
    // line comes as 156 pieces of 64 and one of 16. The line of exactly 64 bytes comes as a full
    // piece and then an empty one, and that empty piece must not be taken for a line of its own.
    if (piece.size() < 64) {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);  // the file ended behind a full piece
  EXPECT_EQ(lines, (std::vector<std::string>{long_line, exact, "short", text_pattern(128, 7)}));
  EXPECT_EQ(vclose(no).result, 0);

  // Binary records: a record that fits comes whole, a longer one in pieces
  // that fill the buffer but the last.
  struct Case {
    const char* name;
    int32_t reclen;
    std::vector<std::string> records;
    int32_t buffer;
  };
  // 300 bytes through a buffer of 7 make 42 full pieces and one of 6. With a buffer of exactly 300
  // there is one piece and, unlike for text, no empty piece behind it: the next read already
  // starts the next record.
  const Case cases[] = {
      {"f300", 300, {pattern(300, 1), pattern(300, 2), pattern(300, 3)}, 7},
      {"f300b", 300, {pattern(300, 1), pattern(300, 2)}, 300},
      {"f5000", 5000, {pattern(5000, 1), pattern(5000, 2)}, 1000},
      {"f4096", 4096, {pattern(4096, 1), pattern(4096, 2)}, 3},
      {"var", 0, {pattern(3000, 1), pattern(5, 2), pattern(4094, 3)}, 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(c.name, sql_vf_binary, c.reclen, c.records);
    ASSERT_EQ(vopen(path(c.name), {sql_vf_read, sql_vf_any, 0}, &no).result, 0);
    std::vector<std::string> got;
    for (const auto& r : c.records) {
      std::string whole;
      while (whole.size() < r.size()) {
        Status s = vread(no, &piece, c.buffer);
        ASSERT_EQ(s.result, 0) << s.text;
        // An empty piece would leave the loop without progress, so it ends the test here instead
        // of letting it run forever.
        ASSERT_FALSE(piece.empty());
        size_t expected = std::min<size_t>(size_t(c.buffer), r.size() - whole.size());
        ASSERT_EQ(piece.size(), expected);
        whole += piece;
      }
      got.push_back(whole);
    }
    EXPECT_EQ(got, c.records);
    EXPECT_EQ(vread(no, &piece, c.buffer).result, 2);
    EXPECT_EQ(vclose(no).result, 0);
  }

  // Unformatted pieces of 4096 bytes through a buffer of 1000.
  std::string raw = pattern(5000, 4);
  dir_.write("raw", raw);
  auto parts = read_back("raw", sql_vf_unformatted, 1000);
  std::vector<size_t> sizes;
  std::string joined;
  for (const auto& p : parts) {
    sizes.push_back(p.size());
    joined += p;
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{1000, 1000, 1000, 1000, 96, 904}));
  EXPECT_EQ(joined, raw);
}

TEST_F(RecordFormats, FixedRecordCutShortByTheEndIsDeliveredAsFarAsItGoes) {
  std::string file = write_file("cut.dat", sql_vf_binary, 100, {pattern(100, 1), pattern(100, 2)});
  // The file has 4096 + 200 bytes; without the last 30, the second record keeps 70 of its 100. The
  // short rest is delivered as a normal record, not as an error.
  dir_.write("cut.dat", file.substr(0, file.size() - 30));
  auto records = read_back("cut.dat", sql_vf_any);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1], pattern(100, 2).substr(0, 70));
}

TEST_F(RecordFormats, SeekPositionsReadsOfFixedAndStreamFiles) {
  std::vector<std::string> records;
  for (int i = 0; i < 60; ++i) records.push_back(pattern(100, i));  // crosses blocks
  write_file("seek.dat", sql_vf_binary, 100, records);
  int32_t no = 0;
  ASSERT_EQ(vopen(path("seek.dat"), {sql_vf_read, sql_vf_any, 0}, &no).result, 0);
  std::string r;
  // Record numbers count from 1. The targets jump forwards and backwards, so the position cannot
  // depend on what was read before; record 41 covers data bytes 4000 to 4099 and needs two blocks,
  // and 60 is the last one.
  for (int target : {41, 1, 60, 2}) {
    ASSERT_EQ(vseek(no, target).result, 0);
    ASSERT_EQ(vread(no, &r).result, 0);
    EXPECT_EQ(r, records[size_t(target - 1)]) << target;
  }
  Status s = vseek(no, 0);
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(s.text, "Illegal record number");
  EXPECT_EQ(vseek(no, 3).result, 0);  // a seek recovers the failed state
  ASSERT_EQ(vread(no, &r).result, 0);
  EXPECT_EQ(r, records[2]);
  // Number 61 is one past the end and gives result 2 rather than 1. The failed seek also leaves
  // the file at its end: the next read reports the end instead of going on behind record 3.
  s = vseek(no, 61);
  EXPECT_EQ(s.result, 2);
  EXPECT_EQ(s.text, "No seeking beyond file end");
  EXPECT_EQ(vread(no, &r).result, 2);
  EXPECT_EQ(vclose(no).result, 0);

  std::string bytes = pattern(6000, 8);
  write_file("seek.str", sql_vf_stream, -1, {bytes});
  ASSERT_EQ(vopen(path("seek.str"), {sql_vf_read, sql_vf_stream, 0}, &no).result, 0);
  // In a stream file the position is a byte number, also counted from 1, so 5000 means the byte
  // with index 4999, and 6001 is the first position outside the 6000 bytes.
  ASSERT_EQ(vseek(no, 5000).result, 0);
  ASSERT_EQ(vread(no, &r, 100, 10).result, 0);
  EXPECT_EQ(r, bytes.substr(4999, 10));
  EXPECT_EQ(vseek(no, 6001).result, 2);
  EXPECT_EQ(vclose(no).result, 0);

  dir_.write("seek.txt", "a\nb\n");
  ASSERT_EQ(vopen(path("seek.txt"), {}, &no).result, 0);
  s = vseek(no, 1);
  EXPECT_EQ(s.result, 3);
  EXPECT_EQ(s.text, "Seeking not supported on this file");
  EXPECT_EQ(vclose(no).result, 0);
}

TEST_F(RecordFormats, AppendContinuesInTheFilesOwnFormat) {
  write_file("app.txt", sql_vf_text, 0, {"one", "two"});
  int32_t no = 0;
  ASSERT_EQ(vopen(path("app.txt"), {sql_vf_append, sql_vf_text, 0}, &no).result, 0);
  EXPECT_EQ(vwrite(no, "three").result, 0);
  EXPECT_EQ(vclose(no).result, 0);
  EXPECT_EQ(read_file(path("app.txt")), "one\ntwo\nthree\n");

  std::vector<std::string> records = {pattern(100, 1), pattern(100, 2)};
  write_file("app.dat", sql_vf_binary, 100, records);
  ASSERT_EQ(vopen(path("app.dat"), {sql_vf_append, sql_vf_binary, 100}, &no).result, 0);
  EXPECT_EQ(vwrite(no, pattern(100, 3)).result, 0);
  EXPECT_EQ(vclose(no).result, 0);
  records.push_back(pattern(100, 3));
  EXPECT_EQ(read_back("app.dat", sql_vf_any), records);

  // A file of another layout is refused when format 1 is asked for.
  Status s = vopen(path("app.dat"), {sql_vf_append, sql_vf_binary, 200}, &no);
  EXPECT_EQ(s.result, 3);
  EXPECT_EQ(s.text, "Illegal UNIX-file description");
  EXPECT_EQ(no, -1);

  // Variable records appended behind a block-aligned restart.
  std::vector<std::string> var = {pattern(4000, 1)};
  write_file("app.var", sql_vf_binary, 0, var);
  ASSERT_EQ(vopen(path("app.var"), {sql_vf_append, sql_vf_binary, 0}, &no).result, 0);
  EXPECT_EQ(vwrite(no, pattern(500, 2)).result, 0);
  EXPECT_EQ(vwrite(no, pattern(3, 3)).result, 0);
  EXPECT_EQ(vclose(no).result, 0);
  var.push_back(pattern(500, 2));
  var.push_back(pattern(3, 3));
  EXPECT_EQ(read_back("app.var", sql_vf_any), var);

  // An empty file is accepted as an empty text file; a missing one is made.
  dir_.write("empty.txt", "");
  ASSERT_EQ(vopen(path("empty.txt"), {sql_vf_append, sql_vf_text, 0}, &no).result, 0);
  EXPECT_EQ(vwrite(no, "line").result, 0);
  EXPECT_EQ(vclose(no).result, 0);
  EXPECT_EQ(read_file(path("empty.txt")), "line\n");
  ASSERT_EQ(vopen(path("new.dat"), {sql_vf_append, sql_vf_binary, 8}, &no).result, 0);
  EXPECT_EQ(vwrite(no, "12345678").result, 0);
  EXPECT_EQ(vclose(no).result, 0);
  EXPECT_EQ(read_back("new.dat", sql_vf_any), std::vector<std::string>{"12345678"});
}

// Appending behind a last block that is full, nearly full or just begun, and
// overwriting a longer file: every record reads back, none is cut at a block.
TEST_F(RecordFormats, AppendAndOverwriteLoseNothingAtBlockBoundaries) {
  struct Case {
    const char* name;
    uint8_t format;
    int32_t reclen;
    std::vector<std::string> first, appended;
  };
  std::vector<std::string> fixed_first, fixed_more, text_more;
  for (int i = 0; i < 40; ++i) fixed_first.push_back(pattern(100, i));  // 4096 + 4000
  for (int i = 0; i < 50; ++i) fixed_more.push_back(pattern(100, 100 + i));
  // Lengths from 97 to 146, in all 6125 bytes with the newlines, so the appended text passes at
  // least one block boundary wherever it starts.
  for (int i = 0; i < 50; ++i) text_more.push_back(text_pattern(size_t(97 + i), i));
  // The text cases leave files of 4095, 4096 and 4097 bytes, one before, at and behind a block
  // boundary. f8096 has 96 bytes left in its last block, less than a record, and f4096 has only
  // its header. In v the first records take 4002 + 6 bytes, so the appended 4094 needs a new
  // block; v8192 starts behind a full one.
  const Case cases[] = {
      {"t4095", sql_vf_text, 0, {text_pattern(4094, 1)}, text_more},
      {"t4096", sql_vf_text, 0, {text_pattern(4095, 2)}, text_more},
      {"t4097", sql_vf_text, 0, {text_pattern(4095, 3), ""}, text_more},
      {"f8096", sql_vf_binary, 100, fixed_first, fixed_more},
      {"f4096", sql_vf_binary, 100, {}, fixed_more},
      {"v", sql_vf_binary, 0, {pattern(4000, 1), pattern(3, 2)},
       {pattern(4094, 3), pattern(1, 4), pattern(3000, 5), pattern(1100, 6), pattern(2, 7)}},
      {"v8192", sql_vf_binary, 0, {pattern(4094, 8)}, {pattern(7, 9), pattern(4094, 10)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(c.name, c.format, c.reclen, c.first);
    int32_t no = 0;
    ASSERT_EQ(vopen(path(c.name), {sql_vf_append, c.format, c.reclen}, &no).result, 0);
    for (const auto& r : c.appended) ASSERT_EQ(vwrite(no, r).result, 0);
    ASSERT_EQ(vclose(no).result, 0);
    std::vector<std::string> all = c.first;
    all.insert(all.end(), c.appended.begin(), c.appended.end());
    EXPECT_EQ(read_back(c.name, sql_vf_any), all);

    // Overwritten with fewer records, the file holds only those.
    ASSERT_EQ(vopen(path(c.name), {sql_vf_overwrite, c.format, c.reclen}, &no).result, 0);
    // Anything left of the longer old content would be read as further records, so the comparison
    // below also proves that the old end is gone.
    ASSERT_EQ(vwrite(no, c.appended[0]).result, 0);
    ASSERT_EQ(vclose(no).result, 0);
    EXPECT_EQ(read_back(c.name, sql_vf_any), std::vector<std::string>{c.appended[0]});
  }
}

TEST_F(RecordFormats, WritersRefuseRecordsTheFormatCannotHold) {
  struct Case {
    uint8_t format;
    int32_t reclen;
    std::string record;
    const char* text;
  };
  // Each record misses its format's limit by one byte: text holds at most 4095 bytes, a fixed
  // record must have exactly its 100, and a variable one has 4094 bytes of room behind its length
  // in a block.
  const Case cases[] = {
      {sql_vf_text, 0, text_pattern(4096, 0), "Record too big   ( > max record length )"},
      {sql_vf_binary, 100, pattern(99, 0), "non-constant record length"},
      {sql_vf_binary, 0, pattern(4095, 0), "Illegal record length"},
  };
  int i = 0;
  for (const auto& c : cases) {
    int32_t no = 0;
    ASSERT_EQ(vopen(path("w" + std::to_string(i++)), {sql_vf_write, c.format, c.reclen}, &no).result, 0);
    Status s = vwrite(no, c.record);
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.field, vf_test::padded(c.text, 40));
    EXPECT_EQ(vclose(no).result, 0);
  }
  int32_t no = 0;
  ASSERT_EQ(vopen(path("neg"), {sql_vf_write, sql_vf_text, 0}, &no).result, 0);
  uint8_t result = 0;
  char errtext[40];
  // vwrite passes a string, whose size cannot be negative, so the length -1 is handed to sqlfwrite
  // directly.
  sqlfwrite(&no, "x", -1, &result, errtext);
  EXPECT_EQ(vf_test::status_of(result, errtext).text, "Record too small ( < min record length )");
  EXPECT_EQ(vclose(no).result, 0);
}

// Two zero bytes at the start of a file mark a header block, so a text file
// cannot begin with them: such a first line is refused (the file stays
// usable), and the same bytes later in the file are ordinary text.
TEST_F(RecordFormats, TextFileCannotBeginWithTwoZeroBytes) {
  const std::string zeros("\0\0line", 6);
  for (const char* name : {"plain.txt", "trace.prt"}) {  // buffered and line by line
    SCOPED_TRACE(name);
    int32_t no = 0;
    ASSERT_EQ(vopen(path(name), {sql_vf_write, sql_vf_text, 0}, &no).result, 0);
    // The first value has text behind the zeros, the second is nothing but the two zeros, so the
    // refusal cannot depend on what follows them.
    for (const std::string& first : {zeros, std::string(2, '\0')}) {
      Status s = vwrite(no, first);
      EXPECT_EQ(s.result, 1);
      EXPECT_EQ(s.field, "Text file cannot begin with 2 zero bytes");
    }
    EXPECT_EQ(vwrite(no, std::string(1, '\0')).result, 0);  // "\0\n" is text
    EXPECT_EQ(vwrite(no, zeros).result, 0);
    EXPECT_EQ(vclose(no).result, 0);
    // The exact bytes show that the two refused lines left nothing behind. The one accepted first
    // puts a newline at offset 1, after which the zeros no longer stand at the start.
    EXPECT_EQ(read_file(path(name)), std::string("\0\n", 2) + zeros + "\n");
    EXPECT_EQ(read_back(name, sql_vf_text), (std::vector<std::string>{std::string(1, '\0'), zeros}));
  }
  // Appending to an empty file writes at its start too.
  dir_.write("empty.txt", "");
  int32_t no = 0;
  ASSERT_EQ(vopen(path("empty.txt"), {sql_vf_append, sql_vf_text, 0}, &no).result, 0);
  EXPECT_EQ(vwrite(no, zeros).result, 1);
  EXPECT_EQ(vwrite(no, "text").result, 0);
  EXPECT_EQ(vclose(no).result, 0);
  EXPECT_EQ(read_back("empty.txt", sql_vf_text), std::vector<std::string>{"text"});
}

TEST_F(RecordFormats, BrokenFilesGetClearErrors) {
  // A header with a record length outside 8..65536.
  std::string header(4096, '\0');
  // Byte 3 is the low byte of the record length, so this header announces records of 5 bytes.
  header[3] = 5;
  dir_.write("bad.dat", header);
  int32_t no = 0;
  Status s = vopen(path("bad.dat"), {}, &no);
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(s.text, "Illegal file specification");
  EXPECT_EQ(no, -1);
  // Two zero bytes, but no whole header block.
  dir_.write("short.dat", std::string(10, '\0'));
  EXPECT_EQ(vopen(path("short.dat"), {}, &no).text, "Illegal file specification");

  // A variable record whose length passes its block.
  std::string file = write_file("var.dat", sql_vf_binary, 0, {"abcd"});
  file[4096] = char(0x10);  // 4096 + 4
  dir_.write("var.dat", file);
  ASSERT_EQ(vopen(path("var.dat"), {sql_vf_read, sql_vf_any, 0}, &no).result, 0);
  std::string r;
  s = vread(no, &r);
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(s.text, "length of next record is out of range");
  // After a damaged record the reader cannot know where the next one starts, so the file stays in
  // a failed state: a further read is refused with another text, and closing still works.
  s = vread(no, &r);
  EXPECT_EQ(s.text, "Illegal UNIX-file description");
  EXPECT_EQ(vclose(no).result, 0);

  // A lone byte before the end is fill behind the last record, not a record.
  file = write_file("var1.dat", sql_vf_binary, 0, {"abcd"});
  // The record takes 2 + 4 bytes and the added byte follows directly. One byte is too short for a
  // length field, so the reader reports the normal end, with a blank text field.
  dir_.write("var1.dat", file + "\x07");
  ASSERT_EQ(vopen(path("var1.dat"), {sql_vf_read, sql_vf_any, 0}, &no).result, 0);
  ASSERT_EQ(vread(no, &r).result, 0);
  EXPECT_EQ(r, "abcd");
  s = vread(no, &r);
  EXPECT_EQ(s.result, 2);
  EXPECT_EQ(s.field, std::string(40, ' '));
  EXPECT_EQ(vclose(no).result, 0);

  // A zero length at the start of a block.
  file = write_file("var0.dat", sql_vf_binary, 0, {"abcd"});
  // This turns the length 00 04 into 00 00. Behind a record, zeros are fill up to the block
  // boundary; at the start of a block no record precedes them, so the reader reports an error
  // instead of skipping the block.
  file[4097] = 0;
  dir_.write("var0.dat", file);
  ASSERT_EQ(vopen(path("var0.dat"), {sql_vf_read, sql_vf_any, 0}, &no).result, 0);
  EXPECT_EQ(vread(no, &r).text, "length of next record is out of range");
  EXPECT_EQ(vclose(no).result, 0);
}

TEST_F(RecordFormats, PoolBlocksServeAsTheFirstReadOfLargeRecords) {
  prepare(4);
  std::vector<std::string> records = {pattern(8192, 1), pattern(8192, 2)};
  write_file("big.dat", sql_vf_binary, 8192, records);
  int32_t no = 0;
  char* pool = nullptr;
  // The last two values ask for pool blocks and give their number, 2, which is 8192 bytes or one
  // whole record here. The first read goes into these blocks, and read_all must still deliver that
  // record first.
  OpenArgs a{sql_vf_read, sql_vf_binary, 8192, 1, 2};
  ASSERT_EQ(vopen(path("big.dat"), a, &no, &pool).result, 0);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(real_files[no - 1].read_len, 8192);
  EXPECT_EQ(read_all(no), records);
  // The number of blocks and their address go back with the close, so the same two values as at
  // the open are needed.
  EXPECT_EQ(vclose(no, 0, 2, pool).result, 0);
}

// Damaged and arbitrary files: every read ends with a record, the end or a
// clear error, never past the caller's buffer (the sanitizer watches).
TEST_F(RecordFormats, ArbitraryFilesNeverOverrunTheReader) {
  prepare(4);  // format 1 with pool blocks reads its first 8192 bytes into them
  uint32_t seed = 12345;
  // The seed is fixed, so a failing round can be repeated exactly. The low 8 bits are dropped
  // because in a generator of this kind they repeat after very few steps.
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 60; ++round) {
    size_t size = next() % 13000;
    std::string bytes(size, '\0');
    // About a quarter of the bytes are forced to zero, so that zero lengths and fill turn up far
    // more often than in evenly spread data.
    for (auto& b : bytes) b = char(next() % 4 == 0 ? 0 : next());
    if (size >= 6 && round % 3 != 0) {
      bytes[0] = bytes[1] = 0;  // claim a header block
      // The list mixes variable (0) and fixed lengths with 7 and 70000, which lie outside 8 to
      // 65536 and have to be refused on opening. The bytes are stored in the order that the header
      // test checks.
      const int32_t lengths[] = {0, 100, 4096, 5000, 7, 70000};
      int32_t len = lengths[next() % 6];
      bytes[2] = char(len >> 8);
      bytes[3] = char(len);
      bytes[4] = char(len >> 24);
      bytes[5] = char(len >> 16);
    }
    dir_.write("any.dat", bytes);
    for (uint8_t format : {sql_vf_any, sql_vf_stream, sql_vf_unformatted, sql_vf_binary}) {
      for (int32_t buffer : {1, 7, 100, 4096}) {
        int32_t no = 0;
        int16_t blocks = format == sql_vf_binary ? 2 : 0;
        char* pool = nullptr;
        Status s = vopen(path("any.dat"), {sql_vf_read, format, 0, uint8_t(blocks > 0), blocks},
                         &no, &pool);
        if (s.result != 0) {
          EXPECT_EQ(no, -1);
          EXPECT_FALSE(s.text.empty() && s.result == 1);
          continue;
        }
        int reads = 0;
        // A file has fewer than 13000 bytes and even the smallest buffer takes one byte, so a
        // reader that gets on ends well before 20000 reads. Reaching the limit means it no longer
        // moves forward.
        for (; reads < 20000; ++reads) {
          std::string r;
          Status rs = vread(no, &r, buffer, buffer);
          ASSERT_LE(rs.result, 2);
          if (rs.result != 0) break;
        }
        EXPECT_LT(reads, 20000);
        EXPECT_EQ(vclose(no, 0, blocks, pool).result, 0);
      }
    }
  }
}

}  // namespace
