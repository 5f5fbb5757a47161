// Virtual files: set-up and finish of the layer, the limits of the tables,
// the error texts of open, close, erase and the file-number checks, the
// standard streams, the pool, trace-like files written line by line, the
// write lock and the SIGPIPE handling of fifos.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/rte/memory.h"
#include "client/rte/process.h"
#include "client/rte/tests/virtual_file_fixture.h"

namespace {

using lorva_test::read_file;
using vf_test::OpenArgs;
using vf_test::read_all;
using vf_test::Status;
using vf_test::vclose;
using vf_test::verase;
using vf_test::vopen;
using vf_test::vread;
using vf_test::vwrite;

using VirtualFiles = vf_test::VirtualFiles;

// A plain TEST and not the fixture, whose SetUp would already have prepared the layer. The steps
// depend on their order: refused counts, failed allocation, success, refused second call, then a
// start without a pool.
TEST(VirtualFilesInit, PreparesOnceAndRefusesBadPoolCounts) {
  lorva_test::TempDir dir;
  auto path_in_dir = [&](const std::string& name) { return dir.file(name); };
  sqlffinish();
  int32_t indicator = 99;
  uint8_t ok = 99;
  // The counts 17 and -1 lie just outside the range; 0 and 16 are both accepted by other calls in
  // these tests.
  sqlfinit(17, &indicator, &ok);
  EXPECT_EQ(ok, 0);
  sqlfinit(-1, &indicator, &ok);
  EXPECT_EQ(ok, 0);
  // Unprepared: nothing can be opened, also when tried again.
  int32_t no = 0;
  for (int i = 0; i < 2; ++i) {
    // The second round shows that a refused open does not prepare the layer by itself. The file
    // number must come back as -1, not as the value it had before.
    Status s = vopen(path_in_dir("unprepared"), {sql_vf_write, sql_vf_text, 0}, &no);
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.text, "No more file descriptor allowed");
    EXPECT_EQ(no, -1);
  }
  EXPECT_FALSE(lorva_test::file_exists(path_in_dir("unprepared")));

  // An allocation failure of the pool leaves the layer unprepared for a retry.
  sql_fail_allocations(1);
  sqlfinit(3, &indicator, &ok);
  // Failing allocations are switched off again before the retry, which must then succeed with the
  // same count of 3.
  sql_fail_allocations(0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(indicator, -1);

  sqlfinit(3, &indicator, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(indicator, 2);
  // Preparing registers sqlffinish as the finish routine of the files, through which a
  // process-wide finish can reach them.
  EXPECT_EQ(sql01_finish_file, &sqlffinish);
  // Three blocks were asked for, so entries 0 to 2 exist and are free (0), while entry 3 lies
  // behind the pool and is marked 255. A reserved block has state 1, as the pool test below shows.
  EXPECT_EQ(free_table[2].state, 0);
  EXPECT_EQ(free_table[3].state, 255);
  // The blocks lie next to each other, 4096 bytes apart, so a reservation of several blocks can be
  // handed out as one address.
  EXPECT_EQ(free_table[1].address, free_table[0].address + 4096);

  indicator = 77;
  sqlfinit(5, &indicator, &ok);  // the second call changes nothing
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(indicator, 77);
  EXPECT_EQ(free_table[3].state, 255);
  sqlffinish();

  // A pool of no blocks is a success too. The indicator tells the cases apart: 0 without a pool, 2
  // with one, -1 when its memory could not be had.
  sqlfinit(0, &indicator, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(indicator, 0);
  sqlffinish();
}

TEST_F(VirtualFiles, FinishWritesOutOpenFilesAndAllowsANewStart) {
  int32_t no = 0;
  ASSERT_EQ(vopen(path("open.txt"), {sql_vf_write, sql_vf_text, 0}, &no).result, 0);
  ASSERT_EQ(vwrite(no, "kept").result, 0);
  EXPECT_EQ(read_file(path("open.txt")), "");  // still in the buffer
  // The finish takes the place of the missing close: it writes the buffered line to the file
  // before the tables are given up.
  sqlffinish();
  EXPECT_EQ(read_file(path("open.txt")), "kept\n");
  prepare(0);
  // The number dates from before the finish. The new start has emptied the table, so the old
  // number must be refused and not reach a file.
  Status s = vwrite(no, "late");
  EXPECT_EQ(s.text, "Invalid file number");
  ASSERT_EQ(vopen(path("open.txt"), {}, &no).result, 0);
  EXPECT_EQ(read_all(no), std::vector<std::string>{"kept"});
}

TEST_F(VirtualFiles, OpenReportsEveryRefusalWithItsText) {
  dir_.write("full.txt", "data\n");
  dir_.write("empty", "");
  mkdir(path("adir").c_str(), 0700);
  // Each case names the arguments, the result byte and the text; an empty text stands for a field
  // of 40 blanks. The cases share path("x") and path("empty"), so their order counts: the cases
  // that succeed come last.
  struct Case {
    std::string name;
    OpenArgs args;
    uint8_t result;
    const char* text;
  };
  const Case cases[] = {
      {"", {}, 1, "Illegal host file name"},
      {"        ", {}, 1, "Illegal host file name"},
      {path("x"), {sql_vf_write, sql_vf_any, 0}, 1, "Illegal write/format combination"},
      {path("x"), {sql_vf_append, sql_vf_any, 0}, 1, "Illegal write/format combination"},
      {path("missing"), {}, 1, "Open ERROR"},
      {path("empty"), {}, 2, "File not found ( 0 bytes )"},
      {path("full.txt"), {sql_vf_write, sql_vf_text, 0}, 1, "File already exists"},
      {path("adir"), {}, 1, "Open not allowed: Unknown file mode "},
      {"/dev/null", {sql_vf_append, sql_vf_text, 0}, 1, "Illegal device for direction append"},
      {path("adir"), {sql_vf_append, sql_vf_text, 0}, 1, "Illegal device for direction append"},
      {path("nodir/x"), {sql_vf_append, sql_vf_text, 0}, 1, "Create ERROR"},
      {path("nodir/x"), {sql_vf_overwrite, sql_vf_text, 0}, 1, "Create ERROR"},
      // A regular file that not even root may remove.
      {"/proc/self/status", {sql_vf_overwrite, sql_vf_text, 0}, 1, "Unlink ERROR"},
      {path("x"), {7, sql_vf_text, 0}, 1, "Illegal direction"},
      {"STDOUT", {5, sql_vf_text, 0}, 1, "Illegal direction"},
      {"STDERR", {255, sql_vf_binary, 8}, 1, "Illegal direction"},
      {"STDIN", {7, sql_vf_any, 0}, 1, "Illegal direction"},
      {path("x"), {sql_vf_write, sql_vf_binary, 5}, 1, "Illegal file specification"},
      {"STDIN", {sql_vf_write, sql_vf_text, 0}, 1, "Illegal combination: write/app and stdin"},
      {"STDIN.cmd", {sql_vf_append, sql_vf_text, 0}, 1, "Illegal combination: write/app and stdin"},
      {"STDOUT", {sql_vf_read, sql_vf_text, 0}, 1, "Illegal combination: read and stdout/err"},
      {"STDERR", {sql_vf_read_no_end_mark, sql_vf_text, 0}, 1,
       "Illegal combination: read and stdout/err"},
      {"${VF_TEST_UNSET_NAME}", {}, 1, "Illegal host file name"},
      {path("x"), {sql_vf_write, sql_vf_text, 0, 1, 1}, 0, ""},  // no pool: reserves nothing
      {path("empty"), {sql_vf_write, sql_vf_binary, 8}, 0, ""},  // an empty file may be written
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.text);
    // The start value 42 shows that a refused open really writes -1 into the number.
    int32_t no = 42;
    Status s = vopen(c.name, c.args, &no);
    EXPECT_EQ(s.result, c.result);
    EXPECT_EQ(s.field, vf_test::padded(c.text, 40));
    if (c.result == 0) {
      // Closing with the erase flag removes the file just written, so path("x") does not stay
      // behind.
      EXPECT_EQ(vclose(no, 1).result, 0);
    } else {
      EXPECT_EQ(no, -1);
    }
    EXPECT_EQ(file_cnt.open, 0);  // a failed open leaves no trace
    // The maximum is 8 while no open file has asked for more than 9 pool blocks.
    EXPECT_EQ(file_cnt.max, 8);
  }
  EXPECT_EQ(read_file(path("full.txt")), "data\n");
}

TEST_F(VirtualFiles, RefusedHeaderLengthLeavesTheFileAsItWas) {
  dir_.write("kept.dat", "old contents\n");
  dir_.write("empty.dat", "");
  // The lengths break the rule from both sides: -1, 3, 5 and 7 are too small, as 8 is accepted
  // elsewhere, and 65537 and 70000 are too large. The directions cover new, empty and existing
  // files.
  struct Case {
    const char* name;
    OpenArgs args;
  };
  const Case cases[] = {
      {"kept.dat", {sql_vf_overwrite, sql_vf_binary, 5}},
      {"kept.dat", {sql_vf_overwrite, sql_vf_stream, 70000}},
      {"new1.dat", {sql_vf_write, sql_vf_binary, -1}},
      {"empty.dat", {sql_vf_write, sql_vf_binary, 3}},
      {"new2.dat", {sql_vf_append, sql_vf_binary, 65537}},
      {"new3.dat", {sql_vf_overwrite, sql_vf_binary, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t no = 0;
    Status s = vopen(path(c.name), c.args, &no);
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.text, "Illegal file specification");
    EXPECT_EQ(no, -1);
  }
  // An overwrite must check the length before it removes the old file; in the reverse order a
  // refused open would cost the old contents.
  EXPECT_EQ(read_file(path("kept.dat")), "old contents\n");
  EXPECT_EQ(read_file(path("empty.dat")), "");
  // A file that is there already says so first.
  int32_t no = 0;
  EXPECT_EQ(vopen(path("kept.dat"), {sql_vf_write, sql_vf_binary, 5}, &no).text,
            "File already exists");
  for (const char* made : {"new1.dat", "new2.dat", "new3.dat"}) {
    EXPECT_FALSE(lorva_test::file_exists(path(made))) << made;
  }
}

TEST_F(VirtualFiles, LimitsOfTheTables) {
  std::vector<int32_t> numbers;
  for (int i = 0; i < 8; ++i) {
    int32_t no = 0;
    Status s = vopen(path("f" + std::to_string(i)), {sql_vf_write, sql_vf_text, 0}, &no);
    ASSERT_EQ(s.result, 0) << s.text;
    // File numbers count from 1 and are handed out in table order, so number n belongs to
    // real_files[n - 1].
    EXPECT_EQ(no, i + 1);
    numbers.push_back(no);
  }
  int32_t no = 0;
  Status s = vopen(path("ninth"), {sql_vf_write, sql_vf_text, 0}, &no);
  EXPECT_EQ(s.text, "No more file descriptor allowed");
  EXPECT_EQ(no, -1);
  EXPECT_EQ(vclose(numbers[3]).result, 0);
  // Closing number 4 has made room, so this refusal comes from the name: "f0" is still open under
  // number 1.
  s = vopen(path("f0"), {sql_vf_append, sql_vf_text, 0}, &no);
  EXPECT_EQ(s.text, "This file is already in use");
  ASSERT_EQ(vopen(path("ninth"), {sql_vf_write, sql_vf_text, 0}, &no).result, 0);
  EXPECT_EQ(no, 4);  // the first free entry
  for (int i = 0; i < 8; ++i) EXPECT_EQ(vclose(i + 1).result, 0);

  // File numbers outside 1..8 or of a free entry.
  for (int32_t bad : {0, -1, 9, 5}) {
    // Numbers 0, -1 and 9 lie outside the table, while 5 is within it but closed by the loop
    // above. The four operations check the number alike.
    std::string r;
    EXPECT_EQ(vread(bad, &r).text, "Invalid file number") << bad;
    EXPECT_EQ(vwrite(bad, "x").text, "Invalid file number") << bad;
    EXPECT_EQ(vf_test::vseek(bad, 1).text, "Invalid file number") << bad;
    EXPECT_EQ(vclose(bad).text, "Invalid file number") << bad;
  }
}

TEST_F(VirtualFiles, BufferAllocationFailureIsReported) {
  std::vector<int32_t> numbers;
  for (int i = 0; i < 2; ++i) {  // the two static buffers
    int32_t no = 0;
    ASSERT_EQ(vopen(path("s" + std::to_string(i)), {sql_vf_write, sql_vf_text, 0}, &no).result, 0);
    numbers.push_back(no);
  }
  int32_t no = 0;
  // With both static buffers taken, the third open has to allocate one, and that is the allocation
  // made to fail.
  sql_fail_allocations(1);
  Status s = vopen(path("third"), {sql_vf_write, sql_vf_text, 0}, &no);
  sql_fail_allocations(0);
  EXPECT_EQ(s.text, "No memory for buffer");
  EXPECT_EQ(no, -1);
  EXPECT_FALSE(lorva_test::file_exists(path("third")));
  // The same open works once memory is there again, so the failure has left neither a file nor a
  // used table entry in its way.
  ASSERT_EQ(vopen(path("third"), {sql_vf_write, sql_vf_text, 0}, &no).result, 0);
  EXPECT_EQ(vclose(no).result, 0);
  for (int32_t n : numbers) EXPECT_EQ(vclose(n).result, 0);
}

TEST_F(VirtualFiles, ReadingAndWritingInTheWrongDirection) {
  int32_t no = 0;
  ASSERT_EQ(vopen(path("w.txt"), {sql_vf_write, sql_vf_text, 0}, &no).result, 0);
  ASSERT_EQ(vwrite(no, "x").result, 0);
  std::string r;
  // The two directions differ: reading from a file opened for writing is an error, while writing
  // to a file opened for reading reports success and drops the record.
  EXPECT_EQ(vread(no, &r).text, "Illegal UNIX-file description");
  EXPECT_EQ(vf_test::vseek(no, 1).result, 3);
  EXPECT_EQ(vclose(no).result, 0);
  ASSERT_EQ(vopen(path("w.txt"), {}, &no).result, 0);
  Status s = vwrite(no, "ignored");  // a file opened for reading takes no records
  EXPECT_EQ(s.result, 0);
  EXPECT_EQ(vclose(no).result, 0);
  EXPECT_EQ(read_file(path("w.txt")), "x\n");
}

TEST_F(VirtualFiles, CloseEraseAndOverwrite) {
  dir_.write("old.txt", "old contents\n");
  int32_t no = 0;
  // Overwrite replaces an existing file, where plain write would refuse it with "File already
  // exists".
  ASSERT_EQ(vopen(path("old.txt"), {sql_vf_overwrite, sql_vf_text, 0}, &no).result, 0);
  ASSERT_EQ(vwrite(no, "new").result, 0);
  EXPECT_EQ(vclose(no).result, 0);
  EXPECT_EQ(read_file(path("old.txt")), "new\n");

  ASSERT_EQ(vopen(path("old.txt"), {}, &no).result, 0);
  EXPECT_EQ(vclose(no, 1).result, 0);
  EXPECT_FALSE(lorva_test::file_exists(path("old.txt")));

  // A file removed behind the layer's back: the erase fails, the entry is
  // freed all the same.
  dir_.write("vanished.txt", "v\n");
  ASSERT_EQ(vopen(path("vanished.txt"), {}, &no).result, 0);
  ASSERT_EQ(unlink(path("vanished.txt").c_str()), 0);
  Status gone = vclose(no, 1);
  EXPECT_EQ(gone.result, 1);
  EXPECT_EQ(gone.text, "Unlink ERROR");
  // The entry must be freed although the erase failed; otherwise the number would stay in use and
  // take one of the 8 places.
  EXPECT_EQ(file_cnt.open, 0);
  EXPECT_EQ(vclose(no).text, "Invalid file number");

  // Erase by name, with ${NAME} expansion; also while the file is open.
  dir_.write("gone.txt", "x\n");
  lorva_test::ScopedEnv vf_dir("VF_TEST_DIR", dir_.path());
  ASSERT_EQ(vopen("${VF_TEST_DIR}/gone.txt", {}, &no).result, 0);
  // The table keeps the expanded name, not the one with ${VF_TEST_DIR} in it, so the same file is
  // recognised however it was spelled.
  EXPECT_EQ(real_files[no - 1].name, path("gone.txt"));
  Status s = verase("${VF_TEST_DIR}/gone.txt");
  EXPECT_EQ(s.result, 0);
  EXPECT_EQ(s.field, std::string(40, ' '));
  EXPECT_FALSE(lorva_test::file_exists(path("gone.txt")));
  std::string r;
  // The open descriptor keeps the contents alive after the name is gone, so the record can still
  // be read and the close succeeds.
  EXPECT_EQ(vread(no, &r).result, 0);
  EXPECT_EQ(r, "x");
  EXPECT_EQ(vclose(no).result, 0);

  mkdir(path("sub").c_str(), 0700);
  EXPECT_EQ(verase(path("sub")).text, "No regular file");
  EXPECT_EQ(verase(path("missing")).text, "error by get file status");
  EXPECT_EQ(verase("/proc/self/status").text, "Unlink ERROR");
  // A blank name gets no text of its own here, unlike at the open, where it is an "Illegal host
  // file name".
  EXPECT_EQ(verase("   ").text, "error by get file status");
}

TEST_F(VirtualFiles, WritingNeverGoesThroughASymbolicLink) {
  // A link planted where a trace is written, pointing at a file of its
  // owner's and at a name not yet there: neither is touched.
  dir_.write("victim.txt", "precious\n");
  ASSERT_EQ(symlink(path("victim.txt").c_str(), path("link.pct").c_str()), 0);
  ASSERT_EQ(symlink(path("planted.txt").c_str(), path("dangling.pct").c_str()), 0);
  for (uint8_t direction : {sql_vf_write, sql_vf_append, sql_vf_overwrite}) {
    for (const char* name : {"link.pct", "dangling.pct"}) {
      SCOPED_TRACE(std::string(name) + " direction " + std::to_string(direction));
      int32_t no = 0;
      // Both links are refused in all three writing directions. Following "link.pct" would change
      // the victim, and following "dangling.pct" would create a file at a place the link chose.
      Status s = vopen(path(name), {direction, sql_vf_text, 0}, &no);
      EXPECT_EQ(s.result, 1);
      EXPECT_EQ(s.text, "Symbolic link not written through");
      EXPECT_EQ(no, -1);
      EXPECT_EQ(file_cnt.open, 0);
    }
  }
  EXPECT_EQ(read_file(path("victim.txt")), "precious\n");
  EXPECT_FALSE(lorva_test::file_exists(path("planted.txt")));
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and could not show that the link is still
  // there, for example after an overwrite.
  ASSERT_EQ(lstat(path("link.pct").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  // Reading through a link is still allowed.
  int32_t no = 0;
  ASSERT_EQ(vopen(path("link.pct"), {}, &no).result, 0);
  EXPECT_EQ(read_all(no), std::vector<std::string>{"precious"});
}

TEST_F(VirtualFiles, CreatedFilesAreNotWritableByOthers) {
  // With an empty umask the file shows the full mode the layer passes on creation, so 0644 is the
  // layer's own doing and not that of the user's mask.
  const mode_t saved = umask(0);
  for (uint8_t direction : {sql_vf_write, sql_vf_append, sql_vf_overwrite}) {
    const std::string name = path("made" + std::to_string(direction) + ".txt");
    int32_t no = 0;
    ASSERT_EQ(vopen(name, {direction, sql_vf_text, 0}, &no).result, 0);
    EXPECT_EQ(vclose(no).result, 0);
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << name;
  }
  umask(saved);
}

TEST_F(VirtualFiles, StandardStreams) {
  // STDOUT: lines and a header go to descriptor 1, which stays open.
  auto out = lorva_test::run_in_child([]() -> int {
    // The streams are tested in a child process, whose descriptors 0 to 2 can be fed and
    // collected. Its return codes 10 to 17 tell which step went wrong.
    int32_t indicator = 0;
    uint8_t ok = 0;
    sqlfinit(0, &indicator, &ok);
    int32_t no = 0;
    if (vopen("STDOUT", {sql_vf_write, sql_vf_text, 0}, &no).result != 0) return 10;
    if (vwrite(no, "line one").result != 0 || vwrite(no, "").result != 0) return 11;
    // The close passes the erase flag, yet neither removes nor closes anything for a standard
    // stream; the plain write to descriptor 1 that follows proves it.
    if (vclose(no, 1).result != 0) return 12;
    if (write(1, "after\n", 6) != 6) return 13;
    int32_t err = 0;
    if (vopen("STDERR", {sql_vf_write, sql_vf_binary, 8}, &err).result != 0) return 14;
    if (vwrite(err, "abcdefgh").result != 0) return 15;
    if (vclose(err, 1).result != 0) return 16;
    if (write(2, "open", 4) != 4) return 17;
    return 0;
  });
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.out, "line one\n\nafter\n");
  // The sum is 4096 bytes of header, 8 of the record and 4 of "open": 4108. A binary file gets
  // this header even on a stream.
  ASSERT_EQ(out.err.size(), 4108u);
  // The header starts with the record length in four bytes, highest byte first, so a length of 8
  // gives 00 00 00 08.
  EXPECT_EQ(out.err.substr(0, 8), std::string("\0\0\0\x08\0\0\0\0", 8));
  EXPECT_EQ(out.err.substr(4096), "abcdefghopen");

  // STDIN: the format found is written back to the caller.
  std::string input(4096, '\0');
  // The last byte of the length field is set to 10, so the 20 bytes behind the header come back as
  // two records of 10.
  input[3] = 10;
  input += "0123456789abcdefghij";
  auto in = lorva_test::run_in_child(
      []() -> int {
        int32_t indicator = 0;
        uint8_t ok = 0;
        sqlfinit(0, &indicator, &ok);
        int32_t no = 0;
        uint8_t format = 0;
        int32_t reclen = 0;
        // The open asks for any format with length 0 and takes both from the header; the child
        // prints them as "1 10" in front of the records.
        Status s = vopen("STDIN", {sql_vf_read, sql_vf_any, 0}, &no, nullptr, &format, &reclen);
        if (s.result != 0) return 20;
        std::printf("%d %d|", format, reclen);
        for (const auto& r : read_all(no)) std::printf("%s|", r.c_str());
        return vclose(no).result;
      },
      {}, input);
  EXPECT_EQ(in.exit_code, 0);
  EXPECT_EQ(in.out, "1 10|0123456789|abcdefghij|");
}

TEST_F(VirtualFiles, PoolBlocksAreReservedFirstFitAndGivenBack) {
  prepare(4);
  int32_t a = 0, b = 0, c = 0;
  char *pa = nullptr, *pb = nullptr, *pc = nullptr;
  // "a" takes blocks 0 and 1 and "b" takes block 2. Block 3 is then the last free one, so "c",
  // which asks for two neighbouring blocks, is refused although the pool is not full.
  ASSERT_EQ(vopen(path("a"), {sql_vf_write, sql_vf_text, 0, 1, 2}, &a, &pa).result, 0);
  ASSERT_EQ(vopen(path("b"), {sql_vf_write, sql_vf_text, 0, 1, 1}, &b, &pb).result, 0);
  EXPECT_EQ(pa, free_table[0].address);
  EXPECT_EQ(pb, free_table[2].address);
  Status s = vopen(path("c"), {sql_vf_write, sql_vf_text, 0, 1, 2}, &c, &pc);
  EXPECT_EQ(s.text, "No more space within buf pool");
  EXPECT_EQ(pc, nullptr);
  // The blocks go back only when the caller names the reservation.
  EXPECT_EQ(vclose(a, 0, 1, pa).result, 0);
  // The close named one block where two were reserved, so block 0 stays taken, and block 1 with
  // it. Closing the file without a pool later does not free them either.
  EXPECT_EQ(free_table[0].state, 1);
  ASSERT_EQ(vopen(path("a"), {sql_vf_append, sql_vf_text, 0}, &a).result, 0);
  EXPECT_EQ(vclose(a).result, 0);
  EXPECT_EQ(vclose(b, 0, 1, pb).result, 0);
  EXPECT_EQ(free_table[2].state, 0);
  ASSERT_EQ(vopen(path("c"), {sql_vf_write, sql_vf_text, 0, 1, 2}, &c, &pc).result, 0);
  // Blocks 0 and 1 are still taken and "b" has given back block 2, so the first free pair is 2 and
  // 3.
  EXPECT_EQ(pc, free_table[2].address);
  EXPECT_EQ(vclose(c, 0, 2, pc).result, 0);

  // A failed open gives its blocks back and no address to the caller.
  s = vopen(path("missing"), {sql_vf_read, sql_vf_binary, 0, 1, 2}, &c, &pc);
  EXPECT_EQ(s.text, "Open ERROR");
  // The open reserves its blocks before the file turns out to be missing, and must undo this on
  // the way out; the loop below finds blocks 2 and 3 free again.
  EXPECT_EQ(pc, nullptr);
  // Blocks 0 and 1 stay with the close that did not name them.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(free_table[i].state, i < 2 ? 1 : 0) << i;

  // A file holding more than 9 blocks lowers the maximum of open files.
  prepare(16);
  int32_t big = 0;
  char* pbig = nullptr;
  ASSERT_EQ(vopen(path("big"), {sql_vf_write, sql_vf_text, 0, 1, 12}, &big, &pbig).result, 0);
  // The 12 blocks lower the maximum from 8 to 5. "big" counts as one of the five, so four more
  // files fit and the next one is refused.
  EXPECT_EQ(file_cnt.max, 5);
  std::vector<int32_t> others;
  for (int i = 0; i < 4; ++i) {
    int32_t no = 0;
    ASSERT_EQ(vopen(path("o" + std::to_string(i)), {sql_vf_write, sql_vf_text, 0}, &no).result, 0);
    others.push_back(no);
  }
  int32_t no = 0;
  EXPECT_EQ(vopen(path("o9"), {sql_vf_write, sql_vf_text, 0}, &no).text,
            "No more file descriptor allowed");
  EXPECT_EQ(vclose(big, 0, 12, pbig).result, 0);
  // Closing the file that asked for 12 blocks brings the maximum back while the four others are
  // still open.
  EXPECT_EQ(file_cnt.max, 8);
  for (int32_t n : others) EXPECT_EQ(vclose(n).result, 0);
}

// The lowered maximum holds exactly while a file that asked for more than 9
// blocks is open, whatever counts the other opens and closes pass.
TEST_F(VirtualFiles, MaximumOfOpenFilesFollowsTheFilesAskingForManyBlocks) {
  // Asks for `blocks` pool blocks without a pool being there. Nothing is reserved, but the number
  // asked for still counts for the maximum.
  auto open_text = [&](const std::string& name, int16_t blocks, int32_t* no) {
    return vopen(path(name), {sql_vf_write, sql_vf_text, 0, 1, blocks}, no);
  };
  int32_t a = 0, b = 0, c = 0;
  ASSERT_EQ(open_text("a", 12, &a).result, 0);  // no pool: nothing is reserved
  EXPECT_EQ(file_cnt.max, 5);
  ASSERT_EQ(open_text("b", 11, &b).result, 0);
  EXPECT_EQ(file_cnt.max, 5);
  // This close passes a count above 9, which must not restore the maximum by itself, because "a"
  // still holds it down.
  EXPECT_EQ(vclose(b, 0, 11).result, 0);
  EXPECT_EQ(file_cnt.max, 5);  // "a" is still open

  // A refused open that would lower it further leaves it as it was.
  std::vector<int32_t> others;
  for (int i = 0; i < 3; ++i) {
    int32_t no = 0;
    ASSERT_EQ(open_text("o" + std::to_string(i), 0, &no).result, 0);
    others.push_back(no);
  }
  // Four files are open, so with a maximum of 5 one more would fit. The refusal comes from the 14
  // blocks, which would lower the maximum further; "d", opened next without blocks, still gets the
  // fifth place.
  EXPECT_EQ(open_text("c", 14, &c).text, "No more file descriptor allowed");
  EXPECT_EQ(file_cnt.max, 5);
  EXPECT_EQ(open_text("d", 0, &c).result, 0);
  others.push_back(c);
  EXPECT_EQ(open_text("e", 0, &c).text, "No more file descriptor allowed");
  // These files asked for no blocks, yet their closes pass 10. The maximum must follow what was
  // asked at the open, not what the close says.
  for (int32_t n : others) EXPECT_EQ(vclose(n, 0, 10).result, 0);
  EXPECT_EQ(file_cnt.max, 5);

  // Closing "a" restores 8 also when the close passes no block count.
  EXPECT_EQ(vclose(a).result, 0);
  EXPECT_EQ(file_cnt.max, 8);
  EXPECT_EQ(file_cnt.open, 0);
}

TEST_F(VirtualFiles, TraceLikeFilesAreWrittenLineByLine) {
  // A value of 0 in `blocked` means written line by line. That needs one of the name parts in one
  // case throughout, so "run.Prt" does not count, and the part may stand in the middle, as in
  // "a.prot.x". Format 1 or a record length of 8 makes even "run.prt" a blocked file.
  struct Case {
    const char* name;
    uint8_t format;
    int32_t reclen;
    uint8_t blocked;
  };
  const Case cases[] = {
      {"run.prt", 0, 0, 0}, {"RUN.PRT", 0, 0, 0}, {"a.prot.x", 3, 0, 0}, {"x.pct", 4, 0, 0},
      {"x.pcl", 0, 0, 0},   {"run.Prt", 0, 0, 1}, {"run.prt", 1, 0, 1},  {"run.prt", 0, 8, 1},
      {"plain.txt", 0, 0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sql06_blocked_file(c.name, c.format, c.reclen), c.blocked) << c.name;
  }
  int32_t t = 0, p = 0;
  ASSERT_EQ(vopen(path("trace.prt"), {sql_vf_write, sql_vf_text, 0}, &t).result, 0);
  ASSERT_EQ(vopen(path("trace.txt"), {sql_vf_write, sql_vf_text, 0}, &p).result, 0);
  for (int32_t no : {t, p}) {
    ASSERT_EQ(vwrite(no, "one").result, 0);
    ASSERT_EQ(vwrite(no, "two").result, 0);
  }
  // Both files are still open here. The lines of the trace are already on disk, while those of the
  // plain file wait in the buffer until the close.
  EXPECT_EQ(read_file(path("trace.prt")), "one\ntwo\n");
  EXPECT_EQ(read_file(path("trace.txt")), "");
  EXPECT_EQ(vclose(t).result, 0);
  EXPECT_EQ(vclose(p).result, 0);
  EXPECT_EQ(read_file(path("trace.txt")), "one\ntwo\n");
}

TEST_F(VirtualFiles, WriteLockOnWholeFile) {
  int32_t no = 0;
  ASSERT_EQ(vopen(path("lock.txt"), {sql_vf_append, sql_vf_text, 0}, &no).result, 0);
  sql06_vf_entry* vf = &real_files[no - 1];
  // The process that holds the lock may ask again with another length and is not refused by its
  // own lock; a refusal needs the second process below.
  EXPECT_EQ(sql06_fcntl(vf, 100), 0);
  EXPECT_EQ(sql06_fcntl(vf, 8192), 0);
  std::string name = path("lock.txt");
  auto child = lorva_test::run_in_child([&]() -> int {
    // The child starts with a copy of the parent's tables, in which "lock.txt" is already open. It
    // finishes them and prepares its own layer, or its open would be refused as "already in use".
    sqlffinish();
    int32_t indicator = 0;
    uint8_t ok = 0;
    sqlfinit(0, &indicator, &ok);
    int32_t other = 0;
    if (vopen(name, {sql_vf_append, sql_vf_text, 0}, &other).result != 0) return 10;
    sql06_vf_entry* mine = &real_files[other - 1];
    // The two results are packed into one exit code: 1 * 2 + 0 = 2 means that 4096 was refused and
    // 0 returned at once. A lock wrongly granted would give 0 for the first part.
    return sql06_fcntl(mine, 4096) * 2 + sql06_fcntl(mine, 0);
  });
  EXPECT_EQ(child.exit_code, 2);  // refused for 4096, not tried for 0
  EXPECT_EQ(vclose(no).result, 0);
}

TEST_F(VirtualFiles, WritingToAFifoWithoutReaderIsAnErrorNotASignal) {
  std::string fifo = path("pipe.prt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct sigaction before {};
  sigaction(SIGPIPE, nullptr, &before);
  // The reader comes first and does not block: opening a fifo for reading would otherwise wait for
  // a writer, and the layer's open for a reader.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  int32_t no = 0;
  ASSERT_EQ(vopen(fifo, {sql_vf_write, sql_vf_text, 0}, &no).result, 0);
  EXPECT_EQ(vwrite(no, "seen").result, 0);
  char got[16] = {};
  // The name ends in .prt, so the line goes out at the write itself, 5 bytes with its newline, and
  // can be read before the close.
  EXPECT_EQ(read(reader, got, sizeof got), 5);
  EXPECT_STREQ(got, "seen\n");
  // From here on the fifo has no reader, and a write to it would by default end the process with
  // SIGPIPE; the test must get an error instead.
  close(reader);
  Status s = vwrite(no, "lost");
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(s.text, "Writing ERROR");
  EXPECT_EQ(vwrite(no, "dropped").result, 0);  // a failed file takes no more records
  std::string r;
  EXPECT_EQ(vf_test::vseek(no, 1).text, "Seeking not supported on this file");
  EXPECT_EQ(vclose(no).result, 0);
  struct sigaction after {};
  sigaction(SIGPIPE, nullptr, &after);
  // The layer has to leave the handler of SIGPIPE as it found it, since the setting belongs to the
  // whole process.
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(VirtualFiles, NullRecordAndTinyBuffersAreRefused) {
  dir_.write("r.txt", "abc\n");
  int32_t no = 0;
  ASSERT_EQ(vopen(path("r.txt"), {}, &no).result, 0);
  int32_t length = 5;
  uint8_t result = 0;
  char errtext[40];
  char one[1];
  // Refused reads must also set the length to 0, or a caller would take the old 5 for the number
  // of bytes delivered.
  sqlfread(&no, one, 0, &length, &result, errtext);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(length, 0);
  sqlfread(&no, nullptr, 10, &length, &result, errtext);
  EXPECT_EQ(result, 1);
  std::string joined, piece;
  for (int i = 0; i < 3; ++i) {  // a one-byte buffer still gets every byte
    ASSERT_EQ(vread(no, &piece, 1).result, 0);
    joined += piece;
  }
  EXPECT_EQ(joined, "abc");
  // The three pieces "a", "b" and "c" have filled the buffer without reaching the newline. The
  // fourth read finds it and returns an empty rest, and the fifth reports the end of the file.
  ASSERT_EQ(vread(no, &piece, 1).result, 0);
  EXPECT_EQ(piece, "");
  EXPECT_EQ(vread(no, &piece, 1).result, 2);
  EXPECT_EQ(vclose(no).result, 0);
}

TEST_F(VirtualFiles, FailedTransfersReportTheSystemsText) {
  // A device takes text lines; the close fills the last block with newlines.
  int32_t no = 0;
  ASSERT_EQ(vopen("/dev/null", {sql_vf_write, sql_vf_text, 0}, &no).result, 0);
  EXPECT_EQ(real_files[no - 1].kind, sql_vf_kind_device);
  EXPECT_EQ(vwrite(no, "discarded").result, 0);
  EXPECT_EQ(vclose(no).result, 0);

  // A write that the device refuses is reported at the close.
  ASSERT_EQ(vopen("/dev/full", {sql_vf_write, sql_vf_text, 0}, &no).result, 0);
  // The record fits into the buffer, so the write succeeds; the device refuses the block when the
  // close writes it out. A caller has to check the result of the close as well.
  EXPECT_EQ(vwrite(no, "kept in the buffer").result, 0);
  Status s = vclose(no);
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(s.text, "Writing ERROR");
  EXPECT_EQ(file_cnt.open, 0);

  // A read that fails: the system's text, state failed, a diagnostic line.
  dir_.write("r.txt", "line\n");
  ASSERT_EQ(vopen(path("r.txt"), {sql_vf_read, sql_vf_unformatted, 0}, &no).result, 0);
  int write_only = open(path("w.txt").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(write_only, 0);
  // Puts a write-only descriptor under the layer's own number, so the next read fails in the
  // system with "Bad file descriptor" while the table entry still looks in order.
  ASSERT_GE(dup2(write_only, real_files[no - 1].fd), 0);
  close(write_only);
  std::string r;
  s = vread(no, &r);
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(s.text, "Bad file descriptor");
  // After the failed read the entry is marked failed and takes no further reads, but it can still
  // be closed without an error.
  EXPECT_EQ(vread(no, &r).text, "Illegal UNIX-file description");
  EXPECT_EQ(vclose(no).result, 0);
  EXPECT_NE(
      diag_text().find(" -11555 sql06_pread1: (2) returning with error: Bad file descriptor\n"),
      std::string::npos)
      << diag_text();

  // A header that cannot be right is written to the diagnostic file too.
  std::string header(4096, '\0');
  // The header claims a record length of 5, which is below the smallest accepted one, so the open
  // is refused although the block has its full 4096 bytes.
  header[3] = 5;
  dir_.write("bad.dat", header);
  EXPECT_EQ(vopen(path("bad.dat"), {}, &no).text, "Illegal file specification");
  EXPECT_NE(diag_text().find(" -11000 vf_get_desc: len wanted: 5 len given: 4096 \n"),
            std::string::npos)
      << diag_text();
  // An ordinary error: the diagnostic file only, nothing on standard error.
  std::string bad = path("bad.dat");
  auto child = lorva_test::run_in_child([&]() -> int {
    int32_t other = 0;
    return vopen(bad, {}, &other).result;
  });
  EXPECT_EQ(child.exit_code, 1);
  EXPECT_EQ(child.err, "");

  // A positioning that the system refuses: the file's descriptor has become
  // a pipe behind the layer's back.
  ASSERT_EQ(vopen(path("fixed.dat"), {sql_vf_write, sql_vf_binary, 8}, &no).result, 0);
  ASSERT_EQ(vwrite(no, "12345678").result, 0);
  ASSERT_EQ(vclose(no).result, 0);
  ASSERT_EQ(vopen(path("fixed.dat"), {sql_vf_read, sql_vf_any, 0}, &no).result, 0);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  // A pipe has no position, so the seek fails in the system although the layer still takes the
  // file for a regular one.
  ASSERT_GE(dup2(pipe_ends[0], real_files[no - 1].fd), 0);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  s = vf_test::vseek(no, 1);
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(s.field, vf_test::padded("Seeking ERROR", 40));
  EXPECT_EQ(vread(no, &r).text, "Illegal UNIX-file description");
  EXPECT_EQ(vclose(no).result, 0);

  // A close that the system refuses: the descriptor was closed behind the
  // layer's back. The entry is freed all the same.
  ASSERT_EQ(vopen(path("fixed.dat"), {sql_vf_read, sql_vf_any, 0}, &no).result, 0);
  // The layer's own close then meets a descriptor that no longer exists. It reports the error but
  // frees the entry, so the place in the table is not lost.
  ASSERT_EQ(close(real_files[no - 1].fd), 0);
  s = vclose(no);
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(s.field, "Close ERROR " + std::string(28, ' '));
  EXPECT_EQ(file_cnt.open, 0);
  EXPECT_EQ(vclose(no).text, "Invalid file number");
}

// Input that arrives in small pieces (a pipe, a socket) comes together in
// the record, also while the pieces leave it off a 4-byte boundary; a read
// that fails there is reported with its own diagnostic line.
TEST_F(VirtualFiles, ShortReadsComeTogetherWithoutLoss) {
  std::string bytes(5000, '\0');
  // The pattern repeats after 251 bytes and neighbouring bytes differ, so a lost, doubled or
  // shifted piece shows up in the comparison.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31 % 251);
  // The file needs some contents to be opened, as an empty one is reported as not found; its bytes
  // are not read, because the socket takes over the descriptor.
  dir_.write("raw", "placeholder");
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failing" : "whole");
    int32_t no = 0;
    ASSERT_EQ(vopen(path("raw"), {sql_vf_read, sql_vf_unformatted, 0}, &no).result, 0);
    int ends[2];
    // A SOCK_SEQPACKET socket keeps the packets apart, so one read cannot join two of them as it
    // could on a pipe.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    ASSERT_GE(dup2(ends[0], real_files[no - 1].fd), 0);
    close(ends[0]);
    // Each packet is one read: 3 bytes leave the record off its boundary.
    size_t sent = 0;
    // The first four pieces make 3 + 6 + 1000 + 3087 = 4096 bytes, exactly one record, and the
    // last 904 make the second; together they are the 5000 bytes. The failing round sends just 3,
    // so its read breaks off in the middle of a record.
    for (size_t piece :
         fail ? std::vector<size_t>{3} : std::vector<size_t>{3, 6, 1000, 3087, 904}) {
      ASSERT_EQ(write(ends[1], bytes.data() + sent, piece), ssize_t(piece));
      sent += piece;
    }
    if (fail) {
      // Sets a limit of 50 milliseconds. The sending end stays open, so without the limit the read
      // would wait for more input and the test would hang.
      struct timeval wait = {0, 50000};
      ASSERT_EQ(setsockopt(real_files[no - 1].fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait), 0);
      std::string r;
      Status s = vread(no, &r, 4096);
      EXPECT_EQ(s.result, 1);
      EXPECT_EQ(s.text, "Resource temporarily unavailable");
      EXPECT_NE(diag_text().find(" -11555 sql06_pread1: (1) returning with error: "
                                 "Resource temporarily unavailable\n"),
                std::string::npos)
          << diag_text();
    } else {
      close(ends[1]);
      // Marks the end as closed, so that the clean-up below does not close the number a second
      // time.
      ends[1] = -1;
      EXPECT_EQ(read_all(no, 4096),
                (std::vector<std::string>{bytes.substr(0, 4096), bytes.substr(4096)}));
    }
    if (ends[1] >= 0) close(ends[1]);
    EXPECT_EQ(vclose(no).result, 0);
  }
}

// A terminal cannot be positioned, yet takes text lines; the close fills
// the last block with newline bytes and writes it whole.
TEST_F(VirtualFiles, TextOnATerminalIsWrittenInWholeBlocks) {
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string terminal = ptsname(master);
  int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  struct termios raw {};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  cfmakeraw(&raw);  // the bytes as written, no line-end translation
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);

  int32_t no = 0;
  Status s = vopen(terminal, {sql_vf_write, sql_vf_text, 0}, &no);
  ASSERT_EQ(s.result, 0) << s.text;
  EXPECT_EQ(real_files[no - 1].kind, sql_vf_kind_device);
  ASSERT_EQ(vwrite(no, "first").result, 0);
  ASSERT_EQ(vwrite(no, "second").result, 0);
  ASSERT_EQ(vclose(no).result, 0);

  std::string got;
  char chunk[8192];
  // The block may arrive in several pieces, so they are collected until 4096 bytes are there. The
  // limit of 2 seconds in poll ends the loop when less was written.
  while (got.size() < 4096) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 2000) != 1) break;
    ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, size_t(n));
  }
  close(slave);
  close(master);
  std::string expected = "first\nsecond\n";
  // The two lines take 6 + 7 = 13 bytes, so the close has to add 4083 newlines to fill the block
  // of 4096.
  expected.resize(4096, '\n');
  EXPECT_EQ(got, expected);
}

TEST_F(VirtualFiles, CloseForNextTapeClosesAndSaysSo) {
  int32_t no = 0;
  ASSERT_EQ(vopen(path("tape.txt"), {sql_vf_write, sql_vf_text, 0}, &no).result, 0);
  ASSERT_EQ(vwrite(no, "end of tape").result, 0);
  // The start values 9 and 0 differ from the expected 0 and 1, so both have to be set by the call.
  uint8_t result = 9, next = 0;
  char errtext[40];
  int32_t indicator = 0;
  sqlfclose_next_tape(&no, 0, &indicator, 0, nullptr, &result, &next, errtext);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(next, 1);
  EXPECT_EQ(read_file(path("tape.txt")), "end of tape\n");
  EXPECT_EQ(file_cnt.open, 0);
}

TEST_F(VirtualFiles, ProcessFinishFinishesTheFiles) {
  std::string name = path("finish.txt");
  auto child = lorva_test::run_in_child([&]() -> int {
    int32_t no = 0;
    if (vopen(name, {sql_vf_write, sql_vf_text, 0}, &no).result != 0) return 10;
    if (vwrite(no, "written at the finish").result != 0) return 11;
    // The child neither closes the file nor calls sqlffinish. The finish of the process has to do
    // both jobs: write out the buffered line and bring the count of open files, returned as exit
    // code, to 0.
    sqlfinish(0);
    return file_cnt.open;
  });
  EXPECT_EQ(child.exit_code, 0);
  EXPECT_EQ(read_file(name), "written at the finish\n");
}

}  // namespace
