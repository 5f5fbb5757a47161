// Named sessions and results of the page generator against the stand-in
// kernel through the session pools: the tags of one page as a table of
// their exact output and their log lines (a result read in pieces, start
// rows, maxrows, duplicate and unknown names, names equal in their first 100
// characters, a query without result name), transactions kept open across
// tags (committed by SQL_CLOSE, rolled back at the end of the page, a
// refused commit), closes that leave other sessions' results usable, and
// the default pool taken by a named session.
#include "gateway/commands/named_sessions.h"
#include "tests/e2e/page_generator_fixture.h"

namespace {

using page_fixture::PageGenerator;

// One tag of a page: what it writes and the line it adds to the log ("" for
// none).
struct Step {
  int32_t command;
  std::string text;
  std::string page;
  std::string log;
};

class NamedSessions : public PageGenerator {
 protected:
  void Tables() {
    std::vector<std::string> statements = {"CREATE TABLE R (ID INTEGER)",
                                           "CREATE TABLE T (ID INTEGER, NAME VARCHAR(10))"};
    for (int i = 1; i <= 8; ++i) statements.push_back("INSERT INTO R VALUES (" + std::to_string(i) + ")");
    Sql(statements);
    Option(kGpgSqlOnerror, "E[$SQL_MSG]");
    Option(kGpgSqlOnsuccess, "ok");
  }
  void Run(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      const size_t before = LogLines().size();
      page_fixture::TagRun run = Tag(s.command, s.text);
      EXPECT_EQ(1, run.result) << s.text;
      EXPECT_EQ(s.page, run.page) << s.text;
      const std::vector<std::string> lines = LogLines();
      const std::vector<std::string> added(lines.begin() + static_cast<long>(before), lines.end());
      if (s.log.empty()) {
        EXPECT_TRUE(added.empty()) << s.text << ": " << (added.empty() ? "" : added[0]);
      } else {
        EXPECT_EQ(std::vector<std::string>{"LORVA CGI: " + s.log}, added) << s.text;
      }
    }
  }
};

TEST_F(NamedSessions, ResultsInPiecesAndTheFailureTable) {
  Start();
  Tables();
  const std::string a100(100, 'a');
  const std::string query = "statement=\"SELECT ID FROM R ORDER BY ID\"";
  Run({
      {kGpgSqlConnect, "session=s1", "ok", ""},
      {kGpgSqlExec, "session=s1 result=r1 maxrows=10 " + query, "", ""},
      {kGpgSqlResult, "result=r1 count=3 format=\"$ID,\"", "1,2,3,", ""},
      {kGpgSqlResult, "result=r1 count=3 format=\"$ID,\" lead=\"<\" trail=\">\"", "<4,5,6,>", ""},
      // The row read last once more; an earlier one cannot be had.
      {kGpgSqlResult, "result=r1 startrow=6 count=1 format=\"$ID,\"", "6,", ""},
      {kGpgSqlResult, "result=r1 startrow=5 format=\"$ID,\"", "E[Illegal startrow value]", ""},
      // Without a format the values one after another.
      {kGpgSqlResult, "result=r1 count=1", "7", ""},
      // maxrows bounds all rows together.
      {kGpgSqlExec, "session=s1 result=r2 maxrows=5 " + query, "", ""},
      {kGpgSqlResult, "result=r2 count=3 format=\"$ID,\"", "1,2,3,", ""},
      {kGpgSqlResult, "result=r2 count=3 format=\"$ID,\" trail=\"|\"",
       "4,5,|E[Internal Error : Specified Number Of Rows Exceeded]", ""},
      // startrow of SQL_EXEC: its first row is row 1 of the result; to the
      // end of the data.
      {kGpgSqlExec, "session=s1 result=r3 startrow=7 " + query, "", ""},
      {kGpgSqlResult, "result=r3 format=\"$ID,\"", "7,8,", ""},
      {kGpgSqlResult, "result=r3 format=\"$ID,\"", "SQL : No Data Found", ""},
      // The failures, logged or not as their table says.
      {kGpgSqlConnect, "session=s1", "E[Session (s1) already exists]",
       "Session (s1) already exists"},
      {kGpgSqlExec, "session=s1 result=r1 " + query, "E[Result (r1) already exists]",
       "Result (r1) already exists"},
      {kGpgSqlExec, "result=r9 " + query, "E[Sessionname not specified]",
       "Sessionname not specified"},
      {kGpgSqlExec, "session=s9 result=r9 " + query, "E[Session (s9) does not exist]",
       "Session (s9) does not exist"},
      {kGpgSqlExec, "session=s1 " + query, "E[Resultname not specified]", ""},
      {kGpgSqlResult, "result=r9 count=1", "E[Result (r9) does not exist]",
       "Result (r9) does not exist"},
      {kGpgSqlResult, "count=1", "E[Resultname not specified]", "Resultname not specified"},
      {kGpgSqlClose, "session=s9", "E[Session (s9) does not exist]",
       "Session (s9) does not exist"},
      {kGpgSqlClose, "session=s1 result=r9", "E[Result (r9) does not exist]",
       "Result (r9) does not exist"},
      // A statement without result columns in the session: its success.
      {kGpgSqlExec, "session=s1 statement=\"UPDATE R SET ID = ID WHERE ID = 1\"", "ok", ""},
      // The session is still open and its results usable.
      {kGpgSqlResult, "result=r1 count=1", "8", ""},
      // Names equal in their first 100 characters are one name.
      {kGpgSqlConnect, "session=" + a100 + "x", "ok", ""},
      {kGpgSqlConnect, "session=" + a100 + "y", "E[Session (" + a100 + "y) already exists]",
       "Session (" + a100 + "y) already exists"},
      {kGpgSqlExec, "session=" + a100 + "z result=" + a100 + "1 " + query, "", ""},
      {kGpgSqlResult, "result=" + a100 + "2 count=2 format=\"$ID,\"", "1,2,", ""},
      {kGpgSqlClose, "result=" + a100, "", ""},
      {kGpgSqlResult, "result=" + a100 + "2 count=2", "E[Result (" + a100 + "2) does not exist]",
       "Result (" + a100 + "2) does not exist"},
      // A failing open is logged.
      {kGpgSqlExec, "session=s1 result=bad statement=\"SELECT X FROM NOPE\"",
       "E[S0002  [NORDAXIS][ZUREZIZ A][CORVAN]Base table not found;-4004 POS(52) UNKNOWN TABLE "
       "NAME: NOPE.]",
       "S0002  [NORDAXIS][ZUREZIZ A][CORVAN]Base table not found;-4004 POS(52) UNKNOWN TABLE "
       "NAME: NOPE."},
      // With neither name SQL_CLOSE does nothing.
      {kGpgSqlClose, "", "", ""},
      {kGpgSqlClose, "session=s1", "", ""},
      {kGpgSqlResult, "result=r1", "E[Result (r1) does not exist]", "Result (r1) does not exist"},
  });
  EXPECT_EQ(nullptr, GetGpgSession(&state, recording_output::uc_text("s1").data()));
}

TEST_F(NamedSessions, ConnectFailureIsLogged) {
  Start();
  Tables();
  const std::string text =
      "28000  [NORDAXIS][ZUREZIZ A][CORVAN]Invalid authorization specification;-4008 UNKNOWN "
      "USER NAME/PASSWORD COMBINATION.";
  Run({{kGpgSqlConnect,
        std::string("session=o user=") + page_fixture::kOtherUser + " password=wrong",
        "E[" + text + "]", text},
       {kGpgSqlConnect,
        std::string("session=o user=") + page_fixture::kOtherUser + " password=" +
            page_fixture::kOtherPassword,
        "ok", ""},
       {kGpgSqlExec, "session=o result=x statement=\"SELECT ID FROM R WHERE ID = 2\"", "", ""},
       {kGpgSqlResult, "result=x", "2", ""}});
}

TEST_F(NamedSessions, TransactionsAcrossTags) {
  Start();
  Tables();
  // (One writer at a time: the kernel's database takes one.)
  Run({{kGpgSqlConnect, "session=keep", "ok", ""},
       {kGpgSqlConnect, "session=lose", "ok", ""},
       {kGpgSqlExec, "session=keep statement=\"INSERT INTO T VALUES (1, 'kept')\"", "ok", ""}});
  // In its open transaction until SQL_CLOSE commits it.
  EXPECT_TRUE(Rows("SELECT NAME FROM T").empty());
  Run({{kGpgSqlClose, "session=keep", "", ""},
       {kGpgSqlExec, "session=lose statement=\"INSERT INTO T VALUES (2, 'lost')\"", "ok", ""}});
  EXPECT_EQ(std::vector<std::string>{"kept"}, Rows("SELECT NAME FROM T"));
  // The end of the page rolls the other back.
  GenPgEndPage(&state);
  EXPECT_EQ(nullptr, state.sessions);
  EXPECT_EQ(std::vector<std::string>{"kept"}, Rows("SELECT NAME FROM T"));
  const std::vector<std::string> orders = Orders();
  ASSERT_GE(orders.size(), 1u);
  EXPECT_EQ("ROLLBACK WORK 0", orders.back());
}

TEST_F(NamedSessions, RefusedCommitOfCloseKeepsTheSessionOpen) {
  // The second COMMIT WORK (the first is the fixture's) is refused.
  Start({"--fault-text", "COMMIT WORK", "--fault-order", "2", "--fault-code", "-9001"});
  Tables();
  Run({{kGpgSqlConnect, "session=s", "ok", ""},
       {kGpgSqlExec, "session=s statement=\"INSERT INTO T VALUES (1, 'x')\"", "ok", ""},
       {kGpgSqlClose, "session=s", "E[Internal Error]", "Internal Error"}});
  ASSERT_NE(nullptr, GetGpgSession(&state, recording_output::uc_text("s").data()));
  // Still open: a second close commits.
  Run({{kGpgSqlClose, "session=s", "", ""}});
  EXPECT_EQ(std::vector<std::string>{"x"}, Rows("SELECT NAME FROM T"));
}

TEST_F(NamedSessions, CloseOfASessionLeavesOtherSessionsResults) {
  Start();
  Tables();
  const std::string query = "statement=\"SELECT ID FROM R ORDER BY ID\"";
  Run({{kGpgSqlConnect, "session=s1", "ok", ""},
       {kGpgSqlConnect, "session=s2", "ok", ""},
       {kGpgSqlExec, "session=s1 result=r1 " + query, "", ""},
       {kGpgSqlExec, "session=s2 result=r2 " + query, "", ""},
       {kGpgSqlExec, "session=s1 result=r3 " + query, "", ""},
       {kGpgSqlResult, "result=r2 count=2 format=\"$ID,\"", "1,2,", ""},
       {kGpgSqlClose, "session=s1", "", ""},
       {kGpgSqlResult, "result=r1 count=1", "E[Result (r1) does not exist]",
        "Result (r1) does not exist"},
       {kGpgSqlResult, "result=r3 count=1", "E[Result (r3) does not exist]",
        "Result (r3) does not exist"},
       {kGpgSqlResult, "result=r2 count=2 format=\"$ID,\"", "3,4,", ""}});
  // A result closed by name leaves its session open.
  Run({{kGpgSqlClose, "result=r2", "", ""},
       {kGpgSqlExec, "session=s2 result=r2 " + query, "", ""},
       {kGpgSqlResult, "result=r2 count=1", "1", ""}});
}

TEST_F(NamedSessions, NamedSessionTakesTheOnlyDefaultSession) {
  pars["MaxKeepDefaultSessions"] = "1";
  Start();
  Tables();
  Run({{kGpgSqlConnect, "session=d", "ok", ""},
       {kGpgSqlTab, "SELECT ID FROM R", "E[No more default sessions available]",
        "No more default sessions available"},
       {kGpgSqlClose, "session=d", "", ""},
       {kGpgSqlTxt, "SELECT ID FROM R WHERE ID = 3", "3", ""}});
}

}  // namespace
