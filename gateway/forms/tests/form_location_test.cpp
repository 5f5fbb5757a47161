// Form locations in a temporary document root: the check, the installation
// with its rewritten ACTION, the removal in two steps, the names and paths
// refused, the system's reasons in the messages, and the analysis of an
// installed form's query string.
#include "gateway/forms/form_location.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gateway/base/tests/uctext_fixture.h"
#include "testing/test_support.h"

namespace {

using lorva_test::file_exists;
using lorva_test::read_file;
using uctext::S;
using uctext::U;

constexpr uint16_t kErr = 1002;

class FormLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tmp.path() + "/www";
    ASSERT_EQ(0, mkdir(root.c_str(), 0755));
    ASSERT_EQ(0, mkdir((root + "/dea").c_str(), 0755));
    outside = tmp.path() + "/outside";
    ASSERT_EQ(0, mkdir(outside.c_str(), 0755));
    tmp.write("outside/secret.htm", "keep me");
  }

  // Runs the check with a URL buffer of max + 1 bytes; sets url and msg.
  int Check(const std::string& name, uint16_t max = 1000, const char* dir = "dea") {
    std::vector<char> buffer(max + 1, 'X');
    UCString err[kErr] = {0};
    int r = CheckFormLocation(root.c_str(), dir, name.c_str(), max, buffer.data(), kErr, err);
    url = buffer.data();
    msg = S(err);
    return r;
  }
  int Install(const std::string& name, const std::vector<UCString>& form, uint32_t offset,
              uint32_t length, const char* cgi = "gw") {
    char buffer[1001] = "X";
    UCString err[kErr] = {0};
    int r = InstallFormLocation(root.c_str(), cgi, 1, "dea", name.c_str(), form.data(),
                                static_cast<uint32_t>(uc_strlen(form.data())),
                                "cgi-bin/deaconv.exe", offset, length, 1000, buffer, kErr, err);
    url = buffer;
    msg = S(err);
    return r;
  }
  int Delete(const std::string& name, const char* dir = "dea") {
    UCString err[kErr] = {0};
    int r = DeleteFormLocation(root.c_str(), dir, name.c_str(), kErr, err);
    msg = S(err);
    return r;
  }
  std::string Path(const std::string& name) const { return root + "/dea/" + name; }

  lorva_test::TempDir tmp;
  std::string root, outside, url, msg;
};

// The form of the installation example: its ACTION value "old.cgi" with its
// two quotes (9 characters) at offset 20.
const std::string kFormHead = "<FORM name=x ACTION=";
const std::string kFormTail = ">\n<INPUT NAME=a></FORM>\n";
const std::string kForm = kFormHead + "\"old.cgi\"" + kFormTail;

TEST_F(FormLocationTest, CheckInstallCheckDeleteDelete) {
  ASSERT_EQ(20u, kFormHead.size());
  EXPECT_EQ(1, Check("f.htm")) << msg;
  EXPECT_EQ("/dea/f.htm", url);
  EXPECT_FALSE(file_exists(Path("f.htm")));  // the probe is gone again

  ASSERT_EQ(1, Install("f.htm", U(kForm), 20, 9)) << msg;
  EXPECT_EQ("(" + std::to_string(kForm.size()) + ")InstallFormLocation `" + Path("f.htm") +
                "' Ok",
            msg);
  EXPECT_EQ("/dea/f.htm", url);
  EXPECT_EQ(kFormHead + "\"/gw/cgi-bin/deaconv.exe?f.htm+1\"" + kFormTail,
            read_file(Path("f.htm")));
  struct stat st;
  ASSERT_EQ(0, lstat(Path("f.htm").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(0644u & ~static_cast<unsigned>(mask), st.st_mode & 0777u);

  EXPECT_EQ(0, Check("f.htm"));
  EXPECT_EQ("FormLocation already exists", msg);
  EXPECT_EQ("/dea/f.htm", url);
  EXPECT_EQ(0, Install("f.htm", U("other"), 0, 0));
  EXPECT_EQ("FormLocation already exists", msg);
  EXPECT_EQ(kFormHead + "\"/gw/cgi-bin/deaconv.exe?f.htm+1\"" + kFormTail,
            read_file(Path("f.htm")));

  EXPECT_EQ(1, Delete("f.htm")) << msg;
  EXPECT_FALSE(file_exists(Path("f.htm")));
  EXPECT_EQ(0, Delete("f.htm"));
  EXPECT_EQ("Invalid form location, (" + std::string(strerror(ENOENT)) + "," + Path("f.htm") +
                ")",
            msg);
}

TEST_F(FormLocationTest, TheActionValueAndTheFormBytes) {
  // Backslashes of the CGI path become slashes; the name is escaped for the
  // attribute; units of 256 and above become zero bytes.
  std::vector<UCString> form = U("<FORM ACTION=x>" + std::string("\x01") + "<\x7F");
  form[2 * 15] = 0x41;
  form[2 * 15 + 1] = 0x01;  // the unit 0x141
  ASSERT_EQ(1, Install("a&b\"<c>.htm", form, 13, 1, "cgi\\dir")) << msg;
  EXPECT_EQ(std::string("<FORM ACTION=\"/cgi/dir/cgi-bin/deaconv.exe?a&amp;b&quot;&lt;c&gt;.htm+1\">") +
                std::string(1, '\0') + "<\x7F",
            read_file(Path("a&b\"<c>.htm")));
  // An ACTION length of 0 copies the form unchanged.
  ASSERT_EQ(1, Install("g.htm", U(kForm), 20, 0)) << msg;
  EXPECT_EQ(kForm, read_file(Path("g.htm")));
  // An ACTION at the very end, and an empty form.
  ASSERT_EQ(1, Install("h.htm", U("ab"), 2, 0)) << msg;
  EXPECT_EQ("ab", read_file(Path("h.htm")));
  ASSERT_EQ(1, Install("i.htm", U("ab\"q\""), 2, 3)) << msg;
  EXPECT_EQ("ab\"/gw/cgi-bin/deaconv.exe?i.htm+1\"", read_file(Path("i.htm")));
  ASSERT_EQ(1, Install("j.htm", U(""), 0, 0)) << msg;
  EXPECT_EQ("(0)InstallFormLocation `" + Path("j.htm") + "' Ok", msg);
  EXPECT_EQ("", read_file(Path("j.htm")));
}

TEST_F(FormLocationTest, AnActionOutsideTheFormIsRefusedBeforeAnythingIsWritten) {
  for (auto [offset, length] : {std::pair<uint32_t, uint32_t>{20, 40}, {60, 1}, {0xFFFFFFFFu, 2}}) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(0, Install("f.htm", U(kForm), offset, length));
    EXPECT_EQ("InstallFormLocation failed, (" + std::string(strerror(EINVAL)) + ")", msg);
    EXPECT_FALSE(file_exists(Path("f.htm")));
  }
}

TEST_F(FormLocationTest, AFailedWriteRemovesThePartialFile) {
  // A file-size limit of 16 bytes: the write of the rest of the form fails.
  auto child = lorva_test::run_in_child([&]() -> int {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {16, 16};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 9;
    int r = Install("f.htm", U(kForm + std::string(5000, 'z')), 20, 9);
    std::printf("%s", msg.c_str());
    return r;
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(0, child.exit_code);
  EXPECT_EQ("InstallFormLocation failed, (" + std::string(strerror(EFBIG)) + ")", child.out);
  EXPECT_FALSE(file_exists(Path("f.htm")));
}

TEST_F(FormLocationTest, RefusedLocations) {
  ASSERT_EQ(0, symlink((outside + "/secret.htm").c_str(), Path("out.htm").c_str()));
  ASSERT_EQ(0, symlink(outside.c_str(), Path("outdir").c_str()));
  ASSERT_EQ(0, mkdir(Path("sub").c_str(), 0755));
  tmp.write("www/dea/sub/in.htm", "inside");
  tmp.write("www/x.htm", "above the form directory");
  const std::string refused = "Invalid form location";
  struct Case {
    std::string name;
    int check;  // result of the check, and of the installation
    std::string check_message;
    std::string delete_message;
  };
  const std::string long_check(1000 - 5, 'n');  // URL of 1000, path longer than 999
  const std::string long_delete(251, 'n');      // URL of 256
  const std::vector<Case> cases = {
      {"../x.htm", 0, refused, refused},
      {"..\\x.htm", 0, refused, refused},
      {"a/../b", 0, refused, refused},
      {"sub/..", 0, refused, refused},
      {"..", 0, refused, refused},
      {"/etc/passwd", 0, refused, refused},
      {"\\etc\\passwd", 0, refused, refused},
      {"", 0, refused, refused},
      {"sub/", 0, refused, refused},
      {"out.htm", 0, refused, refused},         // a link out of the root
      {"outdir/secret.htm", 0, refused, refused},  // through a link out of it
      {"outdir/new.htm", 0, refused, refused},
      {long_check, 0, refused, refused},
      {long_delete, 1, "", refused},  // installed, but too long to remove
      {"sub", 0, "FormLocation already exists",
       "Invalid form location, (" + std::string(strerror(EISDIR)) + "," + Path("sub") + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    EXPECT_EQ(c.check, Check(c.name));
    EXPECT_EQ(c.check_message, msg);
    if (c.check_message == refused) {
      EXPECT_EQ("", url);
    }
    EXPECT_EQ(c.check, Install(c.name, U(kForm), 0, 0));
    if (c.check == 0) {
      EXPECT_EQ(c.check_message, msg);
    }
    EXPECT_EQ(0, Delete(c.name));
    EXPECT_EQ(c.delete_message, msg);
  }
  // Nothing outside the form directory was touched.
  EXPECT_EQ("keep me", read_file(outside + "/secret.htm"));
  EXPECT_EQ("above the form directory", read_file(root + "/x.htm"));
  EXPECT_FALSE(file_exists(outside + "/new.htm"));
  // A subdirectory inside is a location like any other.
  EXPECT_EQ(0, Check("sub/in.htm"));
  EXPECT_EQ("FormLocation already exists", msg);
  EXPECT_EQ(1, Delete("sub/in.htm")) << msg;
  // The caller's URL maximum refuses a longer URL instead of cutting it.
  std::string name(20, 'm');
  EXPECT_EQ(0, Check(name, 24));  // "/dea/" + 20 = 25 characters
  EXPECT_EQ(refused, msg);
  EXPECT_EQ(1, Check(name, 25)) << msg;
  EXPECT_EQ("/dea/" + name, url);
}

TEST_F(FormLocationTest, ALocationThatCannotBeCreatedNamesThePathAndTheReason) {
  EXPECT_EQ(0, Check("f.htm", 1000, "missing"));
  EXPECT_EQ("Invalid form location `" + root + "/missing/f.htm\xB4, (" +
                std::string(strerror(ENOENT)) + ")",
            msg);
  EXPECT_EQ("/missing/f.htm", url);
  EXPECT_EQ(0, Check("nodir/f.htm"));
  EXPECT_EQ("Invalid form location `" + Path("nodir/f.htm") + "\xB4, (" +
                std::string(strerror(ENOENT)) + ")",
            msg);
}

TEST_F(FormLocationTest, AnUnwritableDirectoryNamesThePathAndTheReason) {
  tmp.write("www/dea/g.htm", "x");
  // In a child that cannot write the form directory: the superuser gives
  // its rights up, anyone else finds the directory read-only.
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  auto child = lorva_test::run_in_child([&]() -> int {
    if (geteuid() == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) return 9;
    } else if (chmod((root + "/dea").c_str(), 0555) != 0) {
      return 9;
    }
    int created = Check("f.htm");
    std::printf("%s\n", msg.c_str());
    UCString err[kErr] = {0};
    int removable = CheckFormLocationRemoval(root.c_str(), "dea", "g.htm", kErr, err);
    std::printf("%s\n", S(err).c_str());
    return created * 2 + removable;
  });
  chmod((root + "/dea").c_str(), 0755);
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(0, child.exit_code);
  EXPECT_EQ("Invalid form location `" + Path("f.htm") + "\xB4, (" +
                std::string(strerror(EACCES)) + ")\n" + "Invalid form location, (" +
                std::string(strerror(EACCES)) + "," + Path("g.htm") + ")\n",
            child.out);
  EXPECT_TRUE(file_exists(Path("g.htm")));
}

TEST_F(FormLocationTest, RemovalChecksFirstAndRemovesLater) {
  tmp.write("www/dea/f.htm", "installed");
  UCString err[kErr] = {0};
  ASSERT_EQ(1, CheckFormLocationRemoval(root.c_str(), "dea", "f.htm", kErr, err)) << S(err);
  EXPECT_EQ("installed", read_file(Path("f.htm")));  // the check removes nothing
  ASSERT_EQ(1, RemoveFormLocation(root.c_str(), "dea", "f.htm", kErr, err)) << S(err);
  EXPECT_FALSE(file_exists(Path("f.htm")));
  // The removal applies the rules again: a link put in the file's place
  // between the two steps is not followed and not removed.
  tmp.write("www/dea/g.htm", "installed");
  ASSERT_EQ(1, CheckFormLocationRemoval(root.c_str(), "dea", "g.htm", kErr, err)) << S(err);
  ASSERT_EQ(0, unlink(Path("g.htm").c_str()));
  ASSERT_EQ(0, symlink((outside + "/secret.htm").c_str(), Path("g.htm").c_str()));
  EXPECT_EQ(0, RemoveFormLocation(root.c_str(), "dea", "g.htm", kErr, err));
  EXPECT_EQ("Invalid form location", S(err));
  EXPECT_EQ("keep me", read_file(outside + "/secret.htm"));
  EXPECT_EQ(0, RemoveFormLocation(root.c_str(), "dea", "none.htm", kErr, err));
  EXPECT_EQ("Invalid form location, (" + std::string(strerror(ENOENT)) + "," + Path("none.htm") +
                ")",
            S(err));
}

// An entry list as the form decoder builds it: named fields, then the query
// string's entry without a name.
struct EntryList {
  uint32_t count = 0;
  Entry* entries = nullptr;
  ~EntryList() { DeleteEntries(count, entries); }
  void add(const std::string& name, const std::string& value) {
    UCString err[100];
    ascSetEntryWert(&count, &entries, static_cast<uint32_t>(name.size()), name.c_str(),
                    static_cast<uint32_t>(value.size()), value.c_str(), sizeof err, err);
  }
};

TEST(AnalyseFormLocationStringTest, NameAndActionNumberFromTheQueryString) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> entries;
    uint16_t max;
    int result;
    std::string name;
    int action;
  };
  const std::vector<Case> cases = {
      {{{"a", "1"}, {"b", "2"}, {"", "f.htm 1"}}, 100, 1, "f.htm", 1},
      {{{"", "f.htm 12"}, {"", "g.htm 2"}}, 100, 1, "f.htm", 12},
      {{{"a", "1"}, {"", "f.htm"}}, 100, 0, "", -7},   // no number
      {{{"a", "1"}, {"", " 1"}}, 100, 0, "", -7},      // nothing before the blank
      {{{"a", "1"}, {"", ""}}, 100, 0, "", -7},        // no value
      {{{"a", "1"}, {"b", "f.htm 1"}}, 100, 0, "", -7},  // no entry without a name
      {{}, 100, 0, "", -7},
      {{{"", "f.htm x"}}, 100, 1, "f.htm", 0},
      {{{"", "f.htm -3"}}, 100, 1, "f.htm", -3},
      {{{"", "abcdef 5"}}, 3, 1, "abc", 5},
      {{{"", "a b c"}}, 100, 1, "a", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries.empty() ? "" : c.entries.back().second);
    EntryList list;
    for (const auto& [n, v] : c.entries) list.add(n, v);
    uctext::Guarded name(2 * (c.max + 1));
    int action = -7;
    EXPECT_EQ(c.result, AnalyseFormLocationString(list.count, list.entries, c.max, name.data(),
                                                  &action));
    if (c.result) {
      EXPECT_EQ(c.name, S(name.data()));
    }
    EXPECT_EQ(c.action, action);
    EXPECT_TRUE(name.guard_intact());
  }
  EXPECT_EQ(0, AnalyseFormLocationString(3, nullptr, 10, nullptr, nullptr));
}

TEST(FormFileNameTest, OnlyPlainNamesOfHtmlFiles) {
  struct Case {
    const char* name;
    bool ok;
  };
  const Case cases[] = {
      {"f.htm", true},      {"f.html", true},     {"A-b_9.htm", true},  {"f.HTM", false},
      {"f.htmx", false},    {"f.htmll", false},   {".htm", false},      {"f", false},
      {"", false},          {"../x.htm", false},  {"x.php", false},     {".htaccess", false},
      {"a\"b.htm", false},  {"a b.htm", false},   {"a/b.htm", false},   {"a\\b.htm", false},
      {"f.htm ", false},    {"f..htm", false},    {"f.ht", false},      {"f.html.htm", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.ok, IsFormFileName(c.name)) << c.name;
    EXPECT_EQ(c.ok, uc_IsFormFileName(U(c.name).data())) << c.name;
  }
  const std::string stem(64, 'a');
  EXPECT_TRUE(IsFormFileName((stem + ".html").c_str()));
  EXPECT_FALSE(IsFormFileName((stem + "a.html").c_str()));
  EXPECT_FALSE(IsFormFileName(nullptr));
  EXPECT_FALSE(uc_IsFormFileName(nullptr));
  // A unit beyond 8 bits is no letter, whatever its low byte.
  EXPECT_FALSE(uc_IsFormFileName(uctext::Units({0x161, '.', 'h', 't', 'm'}).data()));
}

}  // namespace
