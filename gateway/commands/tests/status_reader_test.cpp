// Tests of reading the status variables by name: which names are readable
// and which entry each reaches, the text forms, and the two messages.
#include "gateway/commands/status_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gateway/base/status.h"
#include "gateway/base/tests/uctext_fixture.h"

namespace {

using uctext::Guarded;
using uctext::S;
using uctext::U;

// The status table is shared by the whole process, so it is cleared on both sides of each test; a
// value left by one test would otherwise break the "not set" checks of another.
class StatusReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { LorVaStatReset(); }
  void TearDown() override { LorVaStatReset(); }

  // Reads `name` into an 80-byte buffer; returns the result and sets text/msg.
  int read(const std::string& name, size_t errmax = 200) {
    std::vector<UCString> n = U(name);
    UCString out[80];
    // A failed read has to leave this marker in place, which is how the tests tell "not written"
    // from "written as empty".
    uc_ascstrcpy(out, "(before)");
    UCString err[200];
    uc_ascstrcpy(err, "");
    // Sizes are passed in bytes and a UCString takes two, so sizeof out is 160 here, room for 79
    // characters and the zero.
    int r = CmdLorVAStatus(n.data(), sizeof out, out, errmax, err);
    text = S(out);
    msg = S(err);
    return r;
  }
  std::string text, msg;
};

TEST_F(StatusReaderTest, EachReadableNameReachesItsEntry) {
  // A distinct value per entry shows that every name finds its own.
  for (int i = 0; i < kLorVaStatCount; ++i) LorVaStatSet(i, 100 + i);
  // The mode is read as a name, not as a number, so the 100 + i of the loop would make this entry
  // fail.
  LorVaStatSet(kStatLorVAMode, kLorVaModeCgi);
  struct Case {
    const char* name;
    const char* want;
  };
  // The wanted number less 100 is the entry's index: MaxSessions reads "103", entry 3. The last
  // two rows show that case is ignored.
  const Case cases[] = {
      {"DefaultSessions", "100"},       {"Sessions", "101"},
      {"MaxSessions", "103"},           {"MaxDefaultSessions", "102"},
      {"WaitCountOnSession", "104"},    {"WaitCountOnDefSession", "105"},
      {"MaxWaitCountOnSession", "106"}, {"MaxWaitCountOnDefSession", "107"},
      {"HttpRequests", "108"},          {"MaxHttpRequests", "109"},
      {"LorVAMode", "LORVA CGI"},       {"maxsessions", "103"},
      {"LORVAMODE", "LORVA CGI"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(c.name), 1) << c.name;
    EXPECT_EQ(text, c.want) << c.name;
  }
}

TEST_F(StatusReaderTest, EntriesKeptForTheDumpAreUnknownByName) {
  // With every entry set, a 0 can only come from the name itself, not from a missing value.
  for (int i = 0; i < kLorVaStatCount; ++i) LorVaStatSet(i, 1);
  for (const char* name : {"TotWaitCount", "MaxWaitCountOnOthSession", "MaxNoOfDefSessions",
                           "MaxWaitTimeOnDefSession", "Session", ""}) {
    EXPECT_EQ(read(name), 0) << name;
    EXPECT_EQ(msg, std::string("Unknown LorVa status variable (") + name + ")");
    EXPECT_EQ(text, "(before)");  // out untouched
  }
}

TEST_F(StatusReaderTest, UnsetEntriesAndTextForms) {
  // The message repeats the name in the caller's spelling, here with a small h.
  EXPECT_EQ(read("httpRequests"), 0);
  EXPECT_EQ(msg, "LorVa status variable (httpRequests) not set");
  EXPECT_EQ(text, "(before)");
  EXPECT_EQ(read("LorVAMode"), 0);
  EXPECT_EQ(msg, "LorVa status variable (LorVAMode) not set");

  const struct {
    uint32_t mode;
    const char* want;
  } modes[] = {{1, "LORVA CGI"}, {2, "LORVA NSAPI"}, {3, "LORVA ISAPI"}};
  for (const auto& m : modes) {
    LorVaStatSet(kStatLorVAMode, m.mode);
    EXPECT_EQ(read("LorVAMode"), 1);
    EXPECT_EQ(text, m.want);
  }
  LorVaStatSet(kStatLorVAMode, 9);  // no such front end
  EXPECT_EQ(read("LorVAMode"), 0);

  // The same 32 bits print as -1 here and as 4294967295 for Sessions below, so signedness belongs
  // to the entry.
  LorVaStatSet(kStatHttpRequests, 0xFFFFFFFFu);  // the request counters are signed
  EXPECT_EQ(read("HttpRequests"), 1);
  EXPECT_EQ(text, "-1");
  LorVaStatSet(kStatSessions, 0xFFFFFFFFu);
  EXPECT_EQ(read("Sessions"), 1);
  EXPECT_EQ(text, "4294967295");

  EXPECT_EQ(read("ProcessId"), 1);  // always answers
  EXPECT_EQ(text, std::to_string(getpid()));
}

TEST_F(StatusReaderTest, MessagesAndOutputKeepTheirBounds) {
  std::vector<UCString> n = U("NoSuchVariable");
  EXPECT_EQ(CmdLorVAStatus(n.data(), 80, nullptr, 0, nullptr), 0);  // no message wanted
  Guarded err(20);
  UCString out[8];
  EXPECT_EQ(CmdLorVAStatus(n.data(), sizeof out, out, 20, err.data()), 0);
  // 20 / 2 - 1 = 9 characters, and the guard shows that nothing was written behind them.
  EXPECT_EQ(S(err.data()), "Unknown L");  // size/2 - 1 characters
  EXPECT_TRUE(err.guard_intact());

  LorVaStatSet(kStatSessions, 123456);
  Guarded small(6);
  std::vector<UCString> s = U("Sessions");
  EXPECT_EQ(CmdLorVAStatus(s.data(), 6, small.data(), 0, nullptr), 1);
  // Six bytes hold two digits and the zero. The cut value still counts as success.
  EXPECT_EQ(S(small.data()), "12");
  EXPECT_TRUE(small.guard_intact());
}

}  // namespace
