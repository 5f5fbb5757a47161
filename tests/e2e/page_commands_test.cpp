// The page generator's tag commands against the stand-in kernel through
// the session pools, as exact bytes on a recording output handle: tables
// with and without the header row and with a table option, plain values,
// lists with format, lead and trail, the start row kept by later lists,
// NULL values in every form, the event texts with their placeholder, CVN
// texts, raw bytes; the transactions of one-shot statements in the
// kernel's state (an UPDATE committed, a failing statement rolled back, a
// refused COMMIT WORK, a fetch failing after two rows); the debug comment
// without a password anywhere; the escape switch of the web query.
#include <filesystem>

#include "gateway/base/log.h"
#include "tests/e2e/page_generator_fixture.h"

namespace {

using page_fixture::PageGenerator;
using page_fixture::TagRun;

constexpr char kHeadRow[] = "<TR><TD>A</TD><TD>B</TD></TR>\n";
constexpr char kRows[] = "<TR><TD>1</TD><TD>one</TD></TR>\n<TR><TD>2</TD><TD>two</TD></TR>\n";

class TagCommands : public PageGenerator {
 protected:
  void Tables() {
    Sql({"CREATE TABLE T2 (A INTEGER, B VARCHAR(20))", "INSERT INTO T2 VALUES (1, 'one')",
         "INSERT INTO T2 VALUES (2, 'two')", "CREATE TABLE N (ID INTEGER, NAME VARCHAR(10), "
         "NOTE VARCHAR(10))",
         "INSERT INTO N VALUES (1, NULL, 'n1')", "INSERT INTO N VALUES (2, 'b', NULL)",
         "CREATE TABLE R (ID INTEGER)", "INSERT INTO R VALUES (1)", "INSERT INTO R VALUES (2)",
         "INSERT INTO R VALUES (3)", "INSERT INTO R VALUES (4)", "INSERT INTO R VALUES (5)"});
  }
};

TEST_F(TagCommands, TablesWithAndWithoutHeaderRowAndTheirOption) {
  Start();
  Tables();
  const std::string query = "SELECT A, B FROM T2 ORDER BY A";
  EXPECT_EQ(std::string("<TABLE BORDER>") + kHeadRow + kRows + "</TABLE>",
            Page(kGpgSqlTab, query));
  Option(kGpgSqlTabNohead, "");
  EXPECT_EQ(std::string("<TABLE BORDER>") + kRows + "</TABLE>", Page(kGpgSqlTab, query));
  Option(kGpgSqlTabHead, "");
  Option(kGpgSqlTabOption, "CELLPADDING=2 BORDER=0");
  EXPECT_EQ(std::string("<TABLE CELLPADDING=2 BORDER=0>") + kHeadRow + kRows + "</TABLE>",
            Page(kGpgSqlTab, query));
  // An empty option text removes it.
  Option(kGpgSqlTabOption, "");
  EXPECT_EQ(std::string("<TABLE BORDER>") + kHeadRow + kRows + "</TABLE>",
            Page(kGpgSqlTab, query));
  // Text form: the values one after another, nothing between them.
  EXPECT_EQ("onetwo", Page(kGpgSqlTxt, "SELECT B FROM T2 ORDER BY A"));
  EXPECT_EQ("1one2two", Page(kGpgSqlTxt, query));
  // The row limit bounds a table; 0 is no limit.
  EXPECT_EQ(std::string("<TABLE BORDER>") + kHeadRow + "<TR><TD>1</TD><TD>one</TD></TR>\n" +
                "</TABLE>",
            Page(kGpgSqlTab, query, 1));
  EXPECT_EQ("12345", Page(kGpgSqlTxt, "SELECT ID FROM R ORDER BY ID", 0));
}

TEST_F(TagCommands, ListsWithFormatLeadAndTrail) {
  Start();
  Tables();
  // Two columns named in any case, "$$", an unknown name, a "$" before no
  // name and one at the end.
  Option(kGpgSqlListFormat, "[$A:$b]$$ $nope.$-$");
  Option(kGpgSqlListLead, "<UL>");
  Option(kGpgSqlListTrail, "</UL>");
  EXPECT_EQ("<UL>[1:one]$ .-[2:two]$ .-</UL>", Page(kGpgSqlList, "SELECT A, B FROM T2 ORDER BY A"));
  // No rows: neither lead nor trail, but ON-NOTFOUND with the fetch's
  // message, or the message alone.
  EXPECT_EQ("SQL : No Data Found", Page(kGpgSqlList, "SELECT A, B FROM T2 WHERE A = 9"));
  Option(kGpgSqlOnnotfound, "<I>none: $SQL_MSG</I>");
  EXPECT_EQ("<I>none: SQL : No Data Found</I>", Page(kGpgSqlList, "SELECT A, B FROM T2 WHERE A = 9"));
  // The same through a CVN text of the default login's values.
  EXPECT_EQ("<UL>[1:one]$ .-</UL>",
            Page(kGpgSqlListCvn, std::string(" : : ") + page_fixture::kUser + " : " +
                                     page_fixture::kPassword + " :SELECT A, B FROM T2 WHERE A = 1"));
}

TEST_F(TagCommands, ListStartRowIsKeptByLaterLists) {
  Start();
  Tables();
  Option(kGpgSqlListFormat, "$ID,");
  Option(kGpgSqlListStartrow, "3");
  const std::string query = "SELECT ID FROM R ORDER BY ID";
  EXPECT_EQ("3,4,5,", Page(kGpgSqlList, query));
  EXPECT_EQ(3u, state.list_start_row);
  EXPECT_EQ(100u, state.list_row_limit);  // the first list took the row limit
  EXPECT_EQ("3,4,5,", Page(kGpgSqlList, query));
  Option(kGpgSqlListMaxrows, "2");
  EXPECT_EQ("3,4,", Page(kGpgSqlList, query));
  Option(kGpgSqlListStartrow, "");
  EXPECT_EQ("1,2,", Page(kGpgSqlList, query));
}

TEST_F(TagCommands, NullShowsAsQuestionMarkInEveryForm) {
  Start();
  Tables();
  const std::string query = "SELECT NAME, NOTE FROM N ORDER BY ID";
  EXPECT_EQ(
      "<TABLE BORDER><TR><TD>NAME</TD><TD>NOTE</TD></TR>\n<TR><TD>?</TD><TD>n1</TD></TR>\n"
      "<TR><TD>b</TD><TD>?</TD></TR>\n</TABLE>",
      Page(kGpgSqlTab, query));
  EXPECT_EQ("?n1b?", Page(kGpgSqlTxt, query));
  Option(kGpgSqlListFormat, "$NAME/$NOTE;");
  EXPECT_EQ("?/n1;b/?;", Page(kGpgSqlList, query));
}

TEST_F(TagCommands, EventTextsAndTheirPlaceholder) {
  Start();
  Tables();
  const std::string failing = "SELECT A FROM NOPE";
  // Without an ON-ERROR text the message alone.
  const std::string message = Page(kGpgSqlTab, failing);
  EXPECT_EQ(0u, message.rfind("S0002  ", 0)) << message;
  EXPECT_NE(std::string::npos, message.find("UNKNOWN TABLE NAME: NOPE")) << message;
  Option(kGpgSqlOnerror, "<B>E[$SQL_MSG|$sql_msg]</B>");
  EXPECT_EQ("<B>E[" + message + "|" + message + "]</B>", Page(kGpgSqlTab, failing));
  // "$$" is one "$"; the placeholder followed by a letter is none, and the
  // "$" in front of it is dropped; so is one in front of the placeholder,
  // whose letters then appear; a "$" at the end is dropped.
  Option(kGpgSqlOnerror, "$$ $SQL_MSGX $$SQL_MSG $SQL_MSG. $");
  EXPECT_EQ("$ SQL_MSGX $SQL_MSG " + message + ". ", Page(kGpgSqlTab, failing));
  // ON-SUCCESS has no message.
  Option(kGpgSqlOnsuccess, "ok[$SQL_MSG]");
  EXPECT_EQ("ok[]", Page(kGpgSqlTxt, "UPDATE T2 SET B = 'uno' WHERE A = 1"));
  // Messages are data: escaped, in the placeholder and alone; the event
  // text stays as written.
  Option(kGpgSqlOnerror, "<I>$SQL_MSG</I>");
  const std::string escaped = Page(kGpgSqlTxt, "SELECT 'a<b>&\"c FROM T2");
  EXPECT_EQ(0u, escaped.rfind("<I>37000  ", 0)) << escaped;
  EXPECT_NE(std::string::npos, escaped.find("&quot;'a&lt;b&gt;&amp;&quot;c FROM T2")) << escaped;
  EXPECT_EQ(std::string::npos, escaped.find("'a<b>")) << escaped;
  Option(kGpgSqlOnerror, "");
  const std::string alone = Page(kGpgSqlTxt, "SELECT 'a<b>&\"c FROM T2");
  EXPECT_EQ("<I>" + alone + "</I>", escaped);
}

TEST_F(TagCommands, CvnTexts) {
  Start();
  Tables();
  // Three colons: no command, GenStmt's message.
  TagRun run = Tag(kGpgSqlTabCvn, "a:b:c SELECT A FROM T2");
  EXPECT_EQ(0, run.result);
  EXPECT_EQ("Command argument has invalid format", run.message);
  EXPECT_EQ("", run.page);
  // Further colons belong to the statement; the fields are trimmed.
  EXPECT_EQ("x:y", Page(kGpgSqlTxtCvn, std::string(" : : ") + page_fixture::kOtherUser + " : " +
                                           page_fixture::kOtherPassword +
                                           " : SELECT 'x:y' FROM T2 WHERE A = 1"));
  // A wrong password: the driver's text, escaped, in ON-ERROR and in the log.
  Option(kGpgSqlOnerror, "E: $SQL_MSG");
  run = Tag(kGpgSqlTabCvn, std::string("::") + page_fixture::kOtherUser + ":wrong:SELECT A FROM T2");
  EXPECT_EQ(1, run.result);
  const std::string text =
      "28000  [NORDAXIS][ZUREZIZ A][CORVAN]Invalid authorization specification;-4008 UNKNOWN "
      "USER NAME/PASSWORD COMBINATION.";
  EXPECT_EQ("E: " + text, run.page);
  ASSERT_FALSE(LogLines().empty());
  EXPECT_EQ("LORVA CGI: " + text, LogLines().back());
}

TEST_F(TagCommands, RawBytes) {
  Start();
  Tables();
  EXPECT_EQ("one", Page(kGpgSqlByte, "SELECT B FROM T2 WHERE A = 1"));
  // Only the first column of the first row.
  EXPECT_EQ("one", Page(kGpgSqlByte, "SELECT B, A FROM T2 ORDER BY A"));
  Option(kGpgSqlOnerror, "E[$SQL_MSG]");
  Option(kGpgSqlOnnotfound, "NF[$SQL_MSG]");
  EXPECT_EQ("E[]", Page(kGpgSqlByte, "SELECT NAME FROM N WHERE ID = 1"));
  EXPECT_EQ("NF[SQL : No Data Found]", Page(kGpgSqlByte, "SELECT B FROM T2 WHERE A = 9"));
  EXPECT_EQ("one", Page(kGpgSqlByteCvn, std::string("::") + page_fixture::kUser + ":" +
                                            page_fixture::kPassword +
                                            ":SELECT B FROM T2 WHERE A = 1"));
}

TEST_F(TagCommands, OneShotStatementsEndTheirTransactions) {
  Start();
  Tables();
  Option(kGpgSqlOnsuccess, "ok");
  Option(kGpgSqlOnerror, "failed");
  EXPECT_EQ("ok", Page(kGpgSqlTxt, "UPDATE T2 SET B = 'uno' WHERE A = 1"));
  EXPECT_EQ(std::vector<std::string>{"uno"}, Rows("SELECT B FROM T2 WHERE A = 1"));
  std::vector<std::string> orders = Orders();
  ASSERT_GE(orders.size(), 3u);
  EXPECT_EQ("COMMIT WORK 0", orders[orders.size() - 2]);
  // A failing statement is rolled back, never committed.
  EXPECT_EQ("failed", Page(kGpgSqlTxt, "INSERT INTO T2 (A, NOPE) VALUES (3, 'x')"));
  orders = Orders();
  ASSERT_GE(orders.size(), 2u);
  EXPECT_EQ(0u, orders[orders.size() - 2].rfind("INSERT INTO T2 (A, NOPE)", 0));
  EXPECT_EQ("ROLLBACK WORK 0", orders.back());
  EXPECT_EQ(std::vector<std::string>{"2"}, Rows("SELECT COUNT(*) FROM T2"));
}

TEST_F(TagCommands, RefusedCommitGivesErrorAndNoSuccess) {
  // The second COMMIT WORK (the first is the fixture's) is refused.
  Start({"--fault-text", "COMMIT WORK", "--fault-order", "2", "--fault-code", "-9001"});
  Tables();
  Option(kGpgSqlOnsuccess, "ok");
  Option(kGpgSqlOnerror, "E[$SQL_MSG]");
  EXPECT_EQ("E[S1000  [NORDAXIS][ZUREZIZ A][CORVAN]General error;-9001 ERROR -9001: fault switch.]",
            Page(kGpgSqlTxt, "INSERT INTO T2 VALUES (3, 'three')"));
  const std::vector<std::string> orders = Orders();
  ASSERT_GE(orders.size(), 2u);
  EXPECT_EQ("COMMIT WORK -9001", orders[orders.size() - 2]);
  EXPECT_EQ("ROLLBACK WORK 0", orders.back());
  EXPECT_EQ(std::vector<std::string>{"2"}, Rows("SELECT COUNT(*) FROM T2"));
}

// The number of the kernel's order (counted from 1) that executes the n-th
// mass fetch of the last query logged.
int FetchOrder(const std::string& log, int n) {
  std::istringstream in(log);
  int found = 0;
  int number = 0;
  bool in_fetch = false;
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(": order ");
    if (at == std::string::npos) continue;
    const int order = std::atoi(line.c_str() + at + 8);
    if (line.find("\"MFETCH ") != std::string::npos) {
      in_fetch = true;
      found = 0;
    } else if (in_fetch && line.find(" type 2 ") != std::string::npos) {
      if (++found == n) number = order;
    } else {
      in_fetch = false;
    }
  }
  return number;
}

TEST_F(TagCommands, FetchFailingAfterTwoRows) {
  // Rows of 3000 characters: two come with each mass fetch, so the second
  // fetch order brings rows 3 and 4. A first run finds its number, a
  // second run on a fresh kernel has it refused.
  const std::vector<std::string> table = {
      "CREATE TABLE W (A INTEGER, B CHAR(3000))", "INSERT INTO W VALUES (1, 'one')",
      "INSERT INTO W VALUES (2, 'two')", "INSERT INTO W VALUES (3, 'three')",
      "INSERT INTO W VALUES (4, 'four')"};
  const std::string query = "SELECT A, B FROM W ORDER BY A";
  Start();
  Sql(table);
  ASSERT_EQ("1one2two3three4four", Page(kGpgSqlTxt, query));
  const int order = FetchOrder(lorva_test::read_file(dir.file("kernel.log")), 2);
  ASSERT_GT(order, 0);
  Stop();
  std::filesystem::remove_all(dir.file("data"));
  std::filesystem::remove(dir.file("kernel.log"));

  Start({"--fault-order", std::to_string(order), "--fault-code", "-9002"});
  Sql(table);
  Option(kGpgSqlOnerror, "E[$SQL_MSG]");
  Option(kGpgSqlListLead, "<UL>");
  Option(kGpgSqlListTrail, "</UL>");
  Option(kGpgSqlListFormat, "<LI>$A");
  EXPECT_EQ(
      "<UL><LI>1<LI>2</UL>E[S1000  [NORDAXIS][ZUREZIZ A][CORVAN]General error;-9002 ERROR -9002: "
      "fault switch.]",
      Page(kGpgSqlList, query));
}

TEST_F(TagCommands, DebugCommentHidesPasswords) {
  lorva_test::ScopedEnv api_trace{"APITRACE", dir.file("api.trace")};
  pars["LorVaTrace"] = dir.file("gw.trace");
  pars["tracelevel"] = "9";
  Start();
  UCString err[page_fixture::kErr] = {0};
  LorVaTraceInit(0, sizeof err, err);
  Tables();
  const std::string cvn = std::string(" : : ") + page_fixture::kOtherUser + " : " +
                          page_fixture::kOtherPassword + " : SELECT A FROM T2 WHERE A = 1";
  TagRun run = Tag(kGpgSqlTxtCvn, cvn, 100, 1);
  EXPECT_EQ(std::string("<!-- GenPg Command=SQL_TXT_CVN\n Arg= : : ") + page_fixture::kOtherUser +
                " :?: SELECT A FROM T2 WHERE A = 1 \n-->\n1",
            run.page);
  run = Tag(kGpgSqlTxtCvn, std::string("::") + page_fixture::kOtherUser + ":wrong" +
                               page_fixture::kOtherPassword + ":SELECT A FROM T2", 100, 1);
  EXPECT_EQ(0u, run.page.rfind(std::string("<!-- GenPg Command=SQL_TXT_CVN\n Arg=::") +
                                   page_fixture::kOtherUser + ":?:SELECT A FROM T2 \n-->\n28000"))
      << run.page;
  const std::string connect = std::string("session=s1 user=") + page_fixture::kOtherUser +
                              " password=\"" + page_fixture::kOtherPassword + "\"";
  run = Tag(kGpgSqlConnect, connect, 100, 1);
  EXPECT_EQ(std::string("<!-- GenPg Command=SQL_CONNECT\n Arg=session=s1 user=") +
                page_fixture::kOtherUser + " password=? \n-->\n",
            run.page);
  run = Tag(kGpgSqlConnect, std::string("session=s2 password=wrong") + page_fixture::kPassword +
                                " user=" + page_fixture::kUser, 100, 1);
  EXPECT_EQ(0u, run.page.rfind(std::string("<!-- GenPg Command=SQL_CONNECT\n Arg=session=s2 "
                                           "password=? user=") + page_fixture::kUser + " \n-->\n28000"))
      << run.page;
  // A text that stops parsing is hidden from there on; the Arg is escaped.
  run = Tag(kGpgSqlConnect, "session=s3 password=\"open", 100, 1);
  EXPECT_EQ("<!-- GenPg Command=SQL_CONNECT\n Arg=session=s3? \n-->\n", run.page);
  run = Tag(kGpgSqlEcho, "<b>\"x\"&</b>-->", 100, 1);
  EXPECT_EQ(
      "<!-- GenPg Command=SQL_ECHO\n Arg=&lt;b&gt;&quot;x&quot;&amp;&lt;/b&gt;--&gt; \n-->\n"
      "<b>\"x\"&</b>-->",
      run.page);
  GenPgEndPage(&state);
  LorVaTraceExit();
  for (const char* file : {"gw.log", "gw.trace", "api.trace"}) {
    const std::string text = lorva_test::read_file(dir.file(file));
    EXPECT_EQ(std::string::npos, text.find(page_fixture::kOtherPassword)) << file;
    EXPECT_EQ(std::string::npos, text.find(page_fixture::kPassword)) << file;
  }
  EXPECT_FALSE(lorva_test::read_file(dir.file("api.trace")).empty());
}

TEST_F(TagCommands, EscapeSwitchOfTheWebQuery) {
  Start();
  Sql({"CREATE TABLE V (\"X<Y\" VARCHAR(20))", "INSERT INTO V VALUES ('a<b>&\"c')"});
  const std::string query = "SELECT * FROM V";
  // The template author's content: as stored.
  EXPECT_EQ("<TABLE BORDER><TR><TD>X<Y</TD></TR>\n<TR><TD>a<b>&\"c</TD></TR>\n</TABLE>",
            Page(kGpgSqlTab, query));
  state.escape_values = 1;
  EXPECT_EQ(
      "<TABLE BORDER><TR><TD>X&lt;Y</TD></TR>\n<TR><TD>a&lt;b&gt;&amp;&quot;c</TD></TR>\n"
      "</TABLE>",
      Page(kGpgSqlTab, query));
  Sql({"CREATE TABLE V2 (V VARCHAR(20))", "INSERT INTO V2 VALUES ('a<b>&\"c')"});
  Option(kGpgSqlListFormat, "<LI>$V");
  EXPECT_EQ("<LI>a&lt;b&gt;&amp;&quot;c", Page(kGpgSqlList, "SELECT V FROM V2"));
}

}  // namespace
