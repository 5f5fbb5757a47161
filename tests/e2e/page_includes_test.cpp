// The page generator's includes against the stand-in kernel: SQL_OSFILE
// names below the template directory and the document root with the names
// that never leave their root (".." in either slash, links out, anything but
// a regular file, names too long or beyond 8-bit text), empty and missing
// files; SQL_DBFILE on the default database's file system: files put in by
// the file system's calls, whole, an empty one, a missing path, a directory
// and a path with "..".
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "gateway/commands/page_includes.h"
#include "gateway/db/file_system.h"
#include "testing/file_system_tables.h"
#include "tests/e2e/page_generator_fixture.h"

namespace {

using page_fixture::PageGenerator;
using page_fixture::TagRun;

class Includes : public PageGenerator {
 protected:
  void Files() {
    dir.write("templates/inc.html", "<p>inc</p>\n");
    dir.write("templates/empty.html", "");
    dir.write("templates/sub/x.html", "sub x");
    dir.write("www/root.html", "root page");
    dir.write("secret.txt", "secret");
    ASSERT_EQ(0, symlink("../secret.txt", dir.file("templates/out.html").c_str()));
    ASSERT_EQ(0, symlink("inc.html", dir.file("templates/in.html").c_str()));
    ASSERT_EQ(0, mkfifo(dir.file("templates/fifo").c_str(), 0600));
  }
};

TEST_F(Includes, FilesOfTheFileSystem) {
  Start();
  Files();
  Option(kGpgSqlOnerror, "E[$SQL_MSG]");
  Option(kGpgSqlOnsuccess, "empty!");
  struct Case {
    std::string name;
    std::string page;
  };
  const std::string big(10240 * 2 + 17, 'b');
  dir.write("templates/big.bin", big);
  const Case cases[] = {
      {"inc.html", "<p>inc</p>\n"},
      {" \tinc.html \n", "<p>inc</p>\n"},
      {"/root.html", "root page"},
      {"sub\\x.html", "sub x"},
      {"in.html", "<p>inc</p>\n"},  // a link that stays inside the root
      {"big.bin", big},
      {"empty.html", "empty!"},
      {"missing.html", "E[Error on file-open  (missing.html), No such file or directory]"},
      {"<x>.html", "E[Error on file-open  (&lt;x&gt;.html), No such file or directory]"},
      {"../secret.txt", "E[Error on file-open  (../secret.txt), Permission denied]"},
      {"..\\secret.txt", "E[Error on file-open  (..\\secret.txt), Permission denied]"},
      {"sub/../inc.html", "E[Error on file-open  (sub/../inc.html), Permission denied]"},
      {"/../secret.txt", "E[Error on file-open  (/../secret.txt), Permission denied]"},
      {"out.html", "E[Error on file-open  (out.html), Permission denied]"},
      {"sub", "E[Error on file-open  (sub), Permission denied]"},
      {"fifo", "E[Error on file-open  (fifo), Permission denied]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.page, Page(kGpgSqlOsfile, c.name)) << c.name;
  }
  // Without an ON-ERROR text the message alone, with its two blanks.
  Option(kGpgSqlOnerror, "");
  EXPECT_EQ("Error on file-open  (missing.html), No such file or directory",
            Page(kGpgSqlOsfile, "missing.html"));
}

TEST_F(Includes, NamesThatCannotBeKeptWholeAreRefused) {
  Start();
  Files();
  Option(kGpgSqlOnerror, "E[$SQL_MSG]");
  // A long name is a name; one of more than 1023 characters is refused,
  // never cut (here to "sub/x.h" short of its end; the message itself is
  // cut to what its buffer holds).
  EXPECT_EQ("root page", Page(kGpgSqlOsfile, std::string(900, '/') + "root.html"));
  dir.write("templates/sub/x.h", "cut");
  const std::string long_name = "sub/" + std::string(1024 - 10, '/') + "x.html";
  ASSERT_EQ(1024u, long_name.size());
  const std::string refused = Page(kGpgSqlOsfile, long_name);
  EXPECT_EQ(0u, refused.rfind("E[Error on file-open  (sub///", 0)) << refused;
  EXPECT_EQ(std::string::npos, refused.find("cut"));
  // A unit beyond 8-bit text would cut the name at a zero byte.
  std::vector<UCString> name = recording_output::uc_units({'i', 'n', 'c', 0x100, '.', 'h'});
  UCString err[page_fixture::kErr] = {0};
  EXPECT_EQ(1, GenStmt(kGpgSqlOsfile, name.data(), dir.file("templates").c_str(), 0, 100, &state,
                       sizeof err, err));
  EXPECT_EQ("E[Error on file-open  (inc?.h), Permission denied]", out.take());
  // An empty name is GenStmt's failure.
  TagRun run = Tag(kGpgSqlOsfile, "  \t ");
  EXPECT_EQ(0, run.result);
  EXPECT_EQ("Include file not specified.", run.message);
  EXPECT_EQ("<b>Include file not specified.</b>", run.page);
  run = Tag(kGpgSqlDbfile, "");
  EXPECT_EQ(0, run.result);
  EXPECT_EQ("<b>Include file not specified.</b>", run.page);
}

TEST_F(Includes, DocumentRootMissing) {
  pars.erase("httproot");
  Start();
  Files();
  Option(kGpgSqlOnerror, "E[$SQL_MSG]");
  EXPECT_EQ("E[Parameter not found (retrieving `httproot').]", Page(kGpgSqlOsfile, "/root.html"));
  EXPECT_EQ("<p>inc</p>\n", Page(kGpgSqlOsfile, "inc.html"));
}

// The database file system's tables with a directory and two files, put
// in as the file commands' copy does: created, written in blocks of 4096
// bytes, closed (which commits).
class DatabaseFiles : public Includes {
 protected:
  std::string page;

  void FileSystem() {
    for (int i = 0; i < 3000; ++i) page += "<p>line " + std::to_string(i) + "</p>\n";
    Connection* connection = nullptr;
    UCString err[page_fixture::kErr] = {0};
    ASSERT_EQ(1, CmdConnect(&connection, nullptr, nullptr, nullptr, nullptr, nullptr, sizeof err,
                            err));
    std::string error;
    ASSERT_TRUE(lorva_test::CreateFileSystemTables(MyEnv.henv, connection->hdbc, &error)) << error;
    ASSERT_EQ(0, db_mkdir(connection, "/docs", 0));
    Put(connection, "/docs/page.html", page);
    Put(connection, "/docs/empty.txt", "");
    CmdDisconnect(connection);
  }
  static void Put(Connection* connection, const char* path, const std::string& bytes) {
    const int fd = db_creat(connection, path, 0644);
    ASSERT_GE(fd, 0) << path;
    for (size_t at = 0; at < bytes.size(); at += 4096) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(4096, bytes.size() - at));
      ASSERT_EQ(static_cast<int32_t>(n), db_write(fd, bytes.data() + at, n)) << path;
    }
    ASSERT_EQ(0, db_close(fd)) << path;
  }
};

TEST_F(DatabaseFiles, FilesOfTheDatabaseFileSystem) {
  Start();
  FileSystem();
  Option(kGpgSqlOnsuccess, "empty!");
  Option(kGpgSqlOnerror, "E[$SQL_MSG]");
  EXPECT_TRUE(page == Page(kGpgSqlDbfile, "/docs/page.html"));
  EXPECT_TRUE(page == Page(kGpgSqlDbfile, " \\docs\\page.html "));
  EXPECT_EQ("empty!", Page(kGpgSqlDbfile, "/docs/empty.txt"));
  // The open's message with the file system's text.
  EXPECT_EQ("E[Include file not found in database. (/docs/none.txt), Could not open file in "
            "db(SQL : No Data Found)]",
            Page(kGpgSqlDbfile, "/docs/none.txt"));
  // A directory is no file.
  EXPECT_EQ("E[Include file not found in database. (/docs), Could not open file in db]",
            Page(kGpgSqlDbfile, "/docs"));
  // A ".." component is refused before any connect.
  const size_t orders = Orders().size();
  EXPECT_EQ("E[Include file not found in database. (/docs\\..\\x), Could not open file in db]",
            Page(kGpgSqlDbfile, "/docs\\..\\x"));
  EXPECT_EQ(orders, Orders().size());
}

}  // namespace
