// The stand-in kernel's order handler on SQLite, run as the real program and
// fed hand-built order packets over both transports: the replies the client
// needs for each order, the state of the SQLite database after them,
// malformed orders, logins, isolation and locks between sessions, sessions
// that end without release, the kernel's stop, the fault switches and the
// log line of each order.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kernel/tests/order_client.h"
#include "kernel/tests/sql_kernel_fixture.h"
#include "testing/kernel_process.h"
#include "testing/test_support.h"

namespace {

using lorva_test::KernelProcess;
using lorva_test::TempDir;

// Each test starts a kernel process through the fixture, sends it orders through one or more
// sessions, and then judges the replies, the database file and the log. start() has to come first,
// for it fills in the port that TCP sessions need. session() gives a session that has sent
// nothing, while connected() has already used two orders, CONNECT and SET FORMAT, which matters
// wherever a fault switch names an order by number. Look-ups go past the kernel to the database
// file, so they see committed work alone. The suite runs once for each transport.
class SqlKernel : public SqlKernelFixture {};

// ---- The replies of each order and the database after it -----------------------------

TEST_P(SqlKernel, EachOrderGivesTheReplyTheClientNeedsAndChangesTheDatabase) {
  start();
  auto s = session();
  ASSERT_TRUE(s->open());
  const Bytes none;
  // Row counts as the replies carry them: C1 10 goes with one row, C1 20 with two in the table
  // below, and 80 with none.
  const Bytes one = count_part({0xC1, 0x10});
  const Bytes zero = count_part({0x80});
  // The rows form one script for a single session, so their order matters: each starts from the
  // tables and open work that the rows before it left. The answer "1,2,4" near the end, for
  // example, needs row 3 undone by SUBTRANS ROLLBACK, row 4 inserted after it, and the earlier
  // DELETE and DROP TABLE undone by ROLLBACK WORK. A new row that changes T1 shifts the later
  // counts.
  struct Case {
    const char* name;
    Bytes order;
    int16_t code;
    const char* text;  // nullptr: not compared
    Bytes var;
    const char* look;  // a query on the database file afterwards, and its answer
    const char* seen;
  } cases[] = {
      {"connect", connect_order("DEUSER", scrambled("SECRET")), 0, nullptr, none, nullptr, nullptr},
      {"set format", make_order(23, "SET FORMAT  ANSI    "), 0, "", none, nullptr, nullptr},
      {"create", statement("CREATE TABLE T1 (ID INTEGER PRIMARY KEY, NAME CHAR(10) NOT NULL)"), 0,
       "", none, nullptr, nullptr},
      {"insert", statement("INSERT INTO T1 VALUES (1, 'a')"), 0, "", one, nullptr, nullptr},
      {"insert 2", statement("INSERT INTO T1 VALUES (2, 'b')"), 0, "", one,
       "SELECT COUNT(*) FROM sqlite_master WHERE name = 'T1'", "0"},  // not committed yet
      {"commit", statement("COMMIT WORK"), 0, "", none, "SELECT COUNT(*) FROM T1", "2"},
      {"update none", statement("UPDATE T1 SET NAME = 'c' WHERE ID = 5"), 100, "ROW NOT FOUND",
       zero, nullptr, nullptr},
      {"update", statement("UPDATE T1 SET NAME = 'c' WHERE ID >= 1"), 0, "",
       count_part({0xC1, 0x20}), nullptr, nullptr},
      {"char compare", statement("SELECT * FROM T1 WHERE NAME = 'c        '"), 0, "",
       count_part({0xC1, 0x20}), nullptr, nullptr},
      {"select none", statement("SELECT * FROM T1 WHERE ID = 9"), 100, "ROW NOT FOUND", zero,
       nullptr, nullptr},
      {"delete", statement("DELETE FROM T1 WHERE ID = 2"), 0, "", one, nullptr, nullptr},
      {"rollback", statement("ROLLBACK WORK"), 0, "", none, "SELECT COUNT(*) FROM T1", "2"},
      {"drop", statement("DROP TABLE T1"), 0, "", none, nullptr, nullptr},
      {"ddl rolls back", statement("ROLLBACK WORK"), 0, "", none,
       "SELECT COUNT(*) FROM T1", "2"},
      {"subtrans begin", statement("SUBTRANS BEGIN"), 0, "", none, nullptr, nullptr},
      {"insert in subtrans", statement("INSERT INTO T1 VALUES (3, 'x')"), 0, "", one, nullptr,
       nullptr},
      {"subtrans rollback", statement("SUBTRANS ROLLBACK"), 0, "", none, nullptr, nullptr},
      {"subtrans end unopened", statement("SUBTRANS END"), -7065, nullptr, none, nullptr, nullptr},
      {"insert after subtrans", statement("INSERT INTO T1 VALUES (4, 'y')"), 0, "", one, nullptr,
       nullptr},
      {"commit after subtrans", statement("COMMIT WORK"), 0, "", none,
       "SELECT GROUP_CONCAT(ID) FROM T1", "1,2,4"},
      {"drop parseid", make_order(0, "DROP PARSEID        ", Bytes(12, 7)), 0, "", none, nullptr,
       nullptr},
      // An error at a place in the statement names it first; one that
      // SQLite places nowhere does not.
      {"unknown table", statement("SELECT * FROM NOTHERE"), -4004, "POS(15) UNKNOWN TABLE NAME: NOTHERE",
       none, nullptr, nullptr},
      {"unknown column", statement("SELECT NOCOL FROM T1"), -4005, "POS(8) UNKNOWN COLUMN NAME: NOCOL",
       none, nullptr, nullptr},
      {"syntax", statement("SELECT * FROM T1 WHERE"), -3008, "SYNTAX ERROR: incomplete input",
       none, nullptr, nullptr},
      {"duplicate key", statement("INSERT INTO T1 VALUES (1, 'z')"), -250, nullptr, none, nullptr,
       nullptr},
      {"constraint", statement("INSERT INTO T1 VALUES (8, NULL)"), -350, nullptr, none, nullptr,
       nullptr},
      {"table exists", statement("CREATE TABLE t1 (X INTEGER)"), -6000, nullptr, none, nullptr,
       nullptr},
      {"two statements", statement("DELETE FROM T1; DELETE FROM T1"), -3008,
       "POS(17) SYNTAX ERROR: one statement per order", none, nullptr, nullptr},
      {"attach refused", statement("ATTACH DATABASE 'x.db' AS X"), -5001, nullptr, none, nullptr,
       nullptr},
      {"pragma refused", statement("PRAGMA journal_mode = DELETE"), -5001, nullptr, none, nullptr,
       nullptr},
      {"begin refused", statement("BEGIN"), -5001, nullptr, none, nullptr, nullptr},
      {"errors left the work", statement("COMMIT WORK"), 0, "", none,
       "SELECT GROUP_CONCAT(ID) FROM T1", "1,2,4"},
      {"put value without a statement", make_order(28, "", Bytes(2, 0)), -3005,
       "INVALID ORDER: no statement waits for LONG values", none, nullptr, nullptr},
      {"second connect", connect_order("DEUSER", scrambled("secret")), -3003, nullptr, none,
       nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reply r = s->order(c.order);
    // Without a reply the session is gone and the remaining rows would mean nothing, so the test
    // stops here instead of going on.
    ASSERT_TRUE(r.ok);
    // A failed statement is still a successful exchange: its error stands in the code of the
    // order, and the transport's own code stays 0.
    EXPECT_EQ(r.transport_code, 0);
    EXPECT_EQ(r.swap_kind, 2);
    EXPECT_EQ(r.type, static_cast<int16_t>(get16(&c.order[2], false)));  // echoed
    // The reply is exactly its 20-byte header, its text and its variable part, with no padding.
    // The unknown-table error has 35 text bytes and no variable part, so its size must be 55.
    EXPECT_EQ(r.size, 20u + static_cast<size_t>(r.text_len) + static_cast<size_t>(r.var_len));
    EXPECT_EQ(r.code, c.code) << r.text;
    if (c.text != nullptr) {
      EXPECT_EQ(r.text, c.text);
    }
    // Code 100 counts as an answer here, not as an error, so it has position 0 like a success.
    // Negative codes must have a position of at least 1, even those such as the duplicate key
    // whose text names no place.
    if (c.code >= 0) {
      EXPECT_EQ(r.pos, 0);  // warning set, or no position for "row not found"
    } else {
      EXPECT_GE(r.pos, 1);  // error position
      EXPECT_LE(r.text.size(), 70u) << r.text;
    }
    // Rows that expect an error also expect an empty variable part, so a failed order must not
    // carry a row count.
    EXPECT_EQ(r.var, c.var);
    if (c.look != nullptr) {
      // The look-up is a second, read-only connection to the file. That is why the table shows as
      // absent after "insert 2", although the session itself has already filled it, and appears
      // after COMMIT WORK.
      EXPECT_EQ(look(c.look), c.seen) << c.look;
    }
  }
  // The CONNECT reply: 28 text bytes whose bytes 26 and 27 are 0.
  {
    // This needs a fresh session, since the first one is connected and would refuse another
    // CONNECT with -3003, as the last row of the table shows.
    auto t = session();
    ASSERT_TRUE(t->open());
    Reply r = t->order(connect_order("DEUSER", scrambled("secret")));
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.text.size(), 28u);
    EXPECT_EQ(r.text[26], '\0');
    EXPECT_EQ(r.text[27], '\0');
    EXPECT_TRUE(r.var.empty());
    EXPECT_EQ(r.pos, 0);
  }
  // Error positions are 1-based in the text as sent.
  Reply r = s->order(statement("SELECT * FROM NOTHERE"));
  // "SELECT * FROM " takes 14 characters, so the unknown name begins at 15.
  EXPECT_EQ(r.pos, 15);
  r = s->order(statement("CREATE TABLE T2 (A CHAR(4), B BOGUS((1)"));
  EXPECT_EQ(r.code, -3008);
  // The position is that of the second opening parenthesis after BOGUS: the text up to and
  // including the first "(" of the statement is 17 characters, B stands at 29, BOGUS at 31 to 35
  // and the two parentheses at 36 and 37.
  EXPECT_EQ(r.pos, 37) << r.text;
  // COMMIT WORK RELEASE commits, answers and ends the session.
  ASSERT_EQ(s->order(statement("INSERT INTO T1 VALUES (5, 'w')")).code, 0);
  r = s->order(statement("COMMIT WORK RELEASE"));
  EXPECT_EQ(r.code, 0);
  // Rows 1, 2 and 4 were committed by the script and row 5 by this order, which makes four. The
  // next order on the session must then find it ended, while the kernel itself goes on running.
  EXPECT_EQ(look("SELECT COUNT(*) FROM T1"), "4");
  EXPECT_FALSE(s->order(statement("SELECT * FROM T1")).ok);
  EXPECT_TRUE(kernel_.running());
}

// ---- Malformed orders -----------------------------------------------------------------

TEST_P(SqlKernel, MalformedOrdersGetAnErrorReplyOrAClosedSessionNeverACrash) {
  start();
  struct Case {
    const char* name;
    Bytes order;
    int16_t code;  // 0: the session is closed instead
    const char* text;
  };
  Bytes swapped = statement("COMMIT WORK");
  // Byte 1 of an order holds its swap kind. The rest of the order stays valid, so the refusal can
  // come from this byte alone.
  swapped[1] = 1;
  Bytes connect_cut = connect_order("DEUSER", scrambled("secret"));
  // Dropping 34 of the 44 announced bytes leaves 10, while the length in the order still says 44.
  connect_cut.resize(connect_cut.size() - 34);  // the variable part announces 44 bytes
  // None of these orders comes from a connected session, which shows which check comes first: a
  // malformed order gets -3005 although nobody is logged in, and a well-formed statement gets
  // -3002. The lengths sit at the edges: 8241 is one past the limit, 0xfff0 is -16 as a signed
  // 16-bit number, and a length of 6 for the 11 bytes of "COMMIT WORK" leaves 5 bytes that belong
  // to nothing. "CONNECT" has 7 characters, so the missing name is reported at 8, just past the
  // end.
  const Case before_connect[] = {
      {"statement before connect", statement("SELECT 1"), -3002, "SESSION NOT CONNECTED"},
      {"commit before connect", statement("COMMIT WORK"), -3002, nullptr},
      {"parse before connect", make_order(1, "SELECT 1 "), -3002, nullptr},
      {"connect before nothing", statement("CONNECT"), -3008, "POS(8) SYNTAX ERROR: user name missing"},
      {"connect with an unknown option", make_order(0, "CONNECT \"DEUSER\" WHATEVER 1"), -3008,
       nullptr},
      {"connect variable part truncated", connect_cut, -3005,
       "INVALID ORDER: lengths beyond the message"},
      {"connect without password field",
       make_order(23, "CONNECT \"" + blank_field("DEUSER") + "\" IDENTIFIED BY :A", Bytes(10, 0)),
       -3005, "INVALID ORDER: CONNECT without its password field"},
      {"text beyond the message", make_order(0, "COMMIT", {}, 200), -3005, nullptr},
      {"text past 8240", make_order(0, "COMMIT", {}, 8241), -3005,
       "INVALID ORDER: text and variable part beyond 8240 bytes"},
      {"variable part beyond", make_order(0, "COMMIT", {1}, -1, 3000), -3005, nullptr},
      {"negative length", make_order(0, "COMMIT", {}, 0xfff0), -3005, nullptr},
      {"bytes beyond the lengths", make_order(0, "COMMIT WORK", {}, 6), -3005, nullptr},
      {"swap kind 1", swapped, -3005, "INVALID ORDER: unknown swap kind"},
      {"message type 3", make_order(3, "COMMIT WORK"), -3005,
       "INVALID ORDER: unknown message type 3"},
      {"message type 11", make_order(11, "COMMIT WORK"), -3005, nullptr},
      {"message type 18", make_order(18, "COMMIT WORK"), -3005, nullptr},
      {"message type -1", make_order(-1, ""), -3005, nullptr},
  };
  // All the bad orders go through this one session, so each refusal must also leave it able to
  // answer the next order.
  auto s = session();
  ASSERT_TRUE(s->open());
  for (const Case& c : before_connect) {
    SCOPED_TRACE(c.name);
    Reply r = s->order(c.order);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.code, c.code);
    if (c.text != nullptr) {
      EXPECT_EQ(r.text, c.text);
    }
    EXPECT_GE(r.pos, 1);
  }
  // The session is still sound: it connects and serves.
  ASSERT_EQ(s->order(connect_order("DEUSER", scrambled("secret"))).code, 0);
  // An unknown message type is refused after the login as well, and the statements that follow
  // show that it costs the session nothing.
  EXPECT_EQ(s->order(make_order(3, "x")).code, -3005);
  EXPECT_EQ(s->order(statement("CREATE TABLE OK (A INTEGER)")).code, 0);
  EXPECT_EQ(s->order(statement("COMMIT WORK")).code, 0);
  // An order too short for its header cannot be answered: its session ends.
  for (size_t n : {size_t{0}, size_t{5}, size_t{19}}) {
    SCOPED_TRACE(n);
    // Each length needs its own session because the short order ends it. The longest, 19 bytes, is
    // one short of the 20-byte header.
    auto t = connected();
    Bytes cut = statement("COMMIT WORK");
    cut.resize(n);
    EXPECT_FALSE(t->order(cut).ok);
  }
  EXPECT_TRUE(wait_for_log("has no header, session closed"));
  EXPECT_TRUE(kernel_.running());
  auto t = connected();
  // Code 100 means that the table was found and is empty; a table lost with the broken sessions
  // would give -4004 instead.
  EXPECT_EQ(t->order(statement("SELECT * FROM OK")).code, 100);
}

// ---- Logins ----------------------------------------------------------------------------

TEST_P(SqlKernel, LoginsAreCheckedAgainstTheScrambleOfTheKernelsPasswords) {
  start();
  // The logins file holds DEUSER with "secret" and mixed with "Pw". Both the password as written
  // and its upper-case form are accepted, and the user name MIXED finds the entry "mixed". A wrong
  // password and an unknown user give the same code and text, so the reply does not tell which of
  // the two was at fault.
  struct Case {
    const char* name;
    const char* user;
    Bytes cryptname;
    int16_t code;
  } cases[] = {
      {"as given", "DEUSER", scrambled("secret"), 0},
      {"upper-cased by the driver", "DEUSER", scrambled("SECRET"), 0},
      {"wrong password", "DEUSER", scrambled("wrong"), -4008},
      {"unknown user", "NOBODY", scrambled("secret"), -4008},
      {"user upper-cased by the driver", "MIXED", scrambled("PW"), 0},
      {"blank password, unscrambled", "NOPASS", Bytes(24, 0), 0},
      {"blank password, scrambled", "NOPASS", scrambled(""), 0},
      {"a password where none is", "NOPASS", scrambled("x"), -4008},
      {"no password where one is", "DEUSER", Bytes(24, 0), -4008},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session for each case, since one that has logged in refuses a second CONNECT and would
    // spoil the case after it.
    auto s = session();
    ASSERT_TRUE(s->open());
    Reply r = s->order(connect_order(c.user, c.cryptname));
    EXPECT_EQ(r.code, c.code);
    if (c.code != 0) {
      EXPECT_EQ(r.text, "UNKNOWN USER NAME/PASSWORD COMBINATION");
      // Refused: the session serves nothing but another CONNECT.
      EXPECT_EQ(s->order(statement("SELECT 1")).code, -3002);
    } else {
      EXPECT_EQ(s->order(statement("SELECT 1")).code, 0);
    }
    s->release();
  }
  // Every piece of the CONNECT text the runtime may send; a user field
  // that holds a quote.
  {
    // The options differ in their spacing on purpose of the check: the kernel has to read past
    // runs of blanks and accept every option in one CONNECT.
    const std::string text = "CONNECT \"" + blank_field("DEUSER") +
                             "\" IDENTIFIED BY :A   SQLMODE ANSI        ISOLATION LEVEL 15 "
                             " TIMEOUT   300          CACHELIMIT  2000         TERMCHAR SET " +
                             blank_field("ISO 8859-1");
    auto s = session();
    ASSERT_TRUE(s->open());
    EXPECT_EQ(s->order(make_order(23, text, connect_var(scrambled("secret").data()))).code, 0);
    auto q = session();
    ASSERT_TRUE(q->open());
    Reply r = q->order(connect_order("DE\"USER", scrambled("secret")));
    EXPECT_EQ(r.code, -4008);  // read as the user DE"USER, who is unknown
  }
  // An unknown server database is refused by the transport before any order.
  if (GetParam() == Transport::kTcp) {
    // The refusal comes while the connection is being set up, before an order could be sent, so
    // the packet is built by hand instead of going through an order session.
    Client c(port_);
    ASSERT_TRUE(c.send_bytes(conpkt(1, 7, 0, 8280, "DB2")));
    Bytes r = c.recv_once();
    // A connect reply is the bare 44-byte packet. The request was 51 bytes long, as a request adds
    // a 7-byte argument to those 44.
    ASSERT_EQ(r.size(), 44u);
    EXPECT_EQ(get16(&r[16], false), 5);  // database not running
  } else {
    // The key is derived from the inode of the database's file in the spool directory. With no
    // such file stat fails and the key is -1, so a local client has no queue to send a connect
    // message to.
    EXPECT_EQ(RawLocalClient::server_key(spool_, "DB2"), -1);  // no kernel queue for it
  }
  std::string text = log();
  EXPECT_NE(text.find("login of user 'DEUSER' refused"), std::string::npos) << text;
  EXPECT_NE(text.find("login of user 'NOBODY' refused"), std::string::npos) << text;
  EXPECT_NE(text.find("login of user 'DE\"USER' refused"), std::string::npos) << text;
}

// This runs the program directly, without the fixture or a session, because each run is expected
// to end by itself. It also separates the exit codes: 1 for a logins file that is refused, 2 for
// options that do not fit together, and 0 for the help text, which goes to standard output and not
// to standard error.
TEST(SqlKernelCommandLine, TheLoginsFileMustBeTheOwnersAlone) {
  TempDir dir;
  dir.write("logins", kLogins);
  const std::string kernel = lorva_test::bin_path("standin-kernel");
  lorva_test::ChildEnv env{{{"DBSPOOL", dir.file("spool")}}, {}, false};
  // Mode 0644 lets the group and others read the file, which is enough for a refusal. The fixture
  // sets 0600 on its own file for the same reason.
  chmod(dir.file("logins").c_str(), 0644);
  auto r = lorva_test::run_program(
      {kernel, "--data", dir.file("data"), "--logins", dir.file("logins"), "DB1"}, env);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("may be read or written by others: it must have mode 0600"),
            std::string::npos)
      << r.err;
  r = lorva_test::run_program({kernel, "--data", dir.file("data"), "DB1"}, env);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("--data needs --logins"), std::string::npos) << r.err;
  r = lorva_test::run_program({kernel, "--help"}, env);
  EXPECT_EQ(r.exit_code, 0);
  for (const char* part : {"--fault-order N", "--fault-type T", "--fault-code C",
                           "--fault-lengths", "--fault-delay-ms MS", "--fault-transport-code C",
                           "--fault-text TEXT", "--lock-timeout-ms", "--logins",
                           "dispatched by message type"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  }
}

// ---- Sessions side by side -------------------------------------------------------------

TEST_P(SqlKernel, SixtyFourReadThenWriteTransactionsAllSucceed) {
  start();
  {
    // The table must be committed before the other sessions start, or they would not see it.
    auto s = connected();
    ASSERT_EQ(s->order(statement("CREATE TABLE T (ID INTEGER PRIMARY KEY, N INTEGER)")).code, 0);
    ASSERT_EQ(s->order(statement("COMMIT WORK")).code, 0);
  }
  constexpr int kSessions = 64;
  constexpr int kRounds = 3;
  std::vector<std::unique_ptr<OrderSession>> sessions;
  // All sessions are opened here, before a thread runs, so that the logins are over and the
  // threads compete with their transactions alone.
  for (int i = 0; i < kSessions; ++i) sessions.push_back(connected());
  std::atomic<int> failures{0};
  // One slot for each session, and a thread writes only to its own, so the strings need no lock.
  // The counter is shared by all the threads and is therefore atomic.
  std::vector<std::string> first_failure(kSessions);
  std::vector<std::thread> threads;
  for (int i = 0; i < kSessions; ++i) {
    threads.emplace_back([&, i] {
      OrderSession& s = *sessions[static_cast<size_t>(i)];
      const std::string id = std::to_string(i);
      for (int round = 0; round < kRounds; ++round) {
        // Read, then write on what was read: insert the row when it is
        // missing, delete it when it is there.
        Reply r = s.order(statement("SELECT N FROM T WHERE ID = " + id));
        // The hard case is a transaction that begins with a read and then writes. SQLite can
        // refuse that step when another connection has written in between, yet here no session may
        // see such an error.
        Reply w = r.code == 100
                      ? s.order(statement("INSERT INTO T VALUES (" + id + ", " + id + ")"))
                      : s.order(statement("DELETE FROM T WHERE ID = " + id));
        // The commit is sent even when the write failed, so that a session does not carry open
        // work into its next round.
        Reply c = s.order(statement("COMMIT WORK"));
        if (!(r.code == 0 || r.code == 100) || w.code != 0 || c.code != 0) {
          // The increment stands on the left of the test so that it runs for each failure, while
          // the text is kept for the first failure of a session and not overwritten by later ones.
          if (failures++ == 0 || first_failure[static_cast<size_t>(i)].empty()) {
            first_failure[static_cast<size_t>(i)] =
                std::to_string(r.code) + " " + std::to_string(w.code) + " " + w.text;
          }
        }
      }
    });
  }
  // The threads must have ended before the slots are read below.
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  for (int i = 0; i < kSessions; ++i)
    EXPECT_TRUE(first_failure[static_cast<size_t>(i)].empty())
        << i << ": " << first_failure[static_cast<size_t>(i)];
  // Three rounds: inserted, deleted, inserted.
  EXPECT_EQ(look("SELECT COUNT(*) FROM T"), std::to_string(kSessions));
}

TEST_P(SqlKernel, UncommittedWorkIsInvisibleAndALockWaitIsBounded) {
  // A short lock time-out keeps the test quick, since b's first INSERT has to wait for all of it.
  start({"--lock-timeout-ms", "300"});
  auto a = connected();
  // The second session takes the other transport, so the test also shows that locks and visibility
  // hold between a local and a TCP client.
  auto b = connected(GetParam() == Transport::kLocal ? Transport::kTcp : Transport::kLocal);
  ASSERT_EQ(a->order(statement("CREATE TABLE T (ID INTEGER)")).code, 0);
  ASSERT_EQ(a->order(statement("COMMIT WORK")).code, 0);
  ASSERT_EQ(a->order(statement("INSERT INTO T VALUES (1)")).code, 0);
  // b reads the committed state without waiting for a.
  EXPECT_EQ(b->order(statement("SELECT * FROM T")).code, 100);
  // b's write waits for a's lock, and gives up after the lock time-out.
  Reply r = b->order(statement("INSERT INTO T VALUES (2)"));
  EXPECT_EQ(r.code, -51);
  EXPECT_EQ(r.text, "LOCK REQUEST TIMEOUT: database is locked");
  // b has read the empty table and failed to write before this commit. Its next SELECT must still
  // find the row, so neither step may leave b tied to the old state, and b must be able to write
  // without a new login.
  ASSERT_EQ(a->order(statement("COMMIT WORK")).code, 0);
  r = b->order(statement("SELECT * FROM T"));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.var, count_part({0xC1, 0x10}));
  EXPECT_EQ(b->order(statement("INSERT INTO T VALUES (2)")).code, 0);
  EXPECT_EQ(b->order(statement("COMMIT WORK")).code, 0);
  EXPECT_EQ(look("SELECT GROUP_CONCAT(ID) FROM T"), "1,2");
}

TEST_P(SqlKernel, ACancelEndsALockWait) {
  // The time-out of a minute is far longer than the test should take, so that b's wait ends
  // through the cancel and not with the time-out code -51.
  start({"--lock-timeout-ms", "60000"});
  auto a = connected(Transport::kLocal);
  auto b = connected();
  // Left uncommitted on purpose: this is what holds the lock that b then runs into.
  ASSERT_EQ(a->order(statement("CREATE TABLE T (ID INTEGER)")).code, 0);
  std::thread canceller([&] {
    // The cancel must not come before b is really waiting, and the log line is the sign of that.
    // It comes from a second thread because the main one is blocked inside order() until the reply
    // arrives.
    ASSERT_TRUE(wait_for_log("waits for another session's lock"));
    b->cancel();
  });
  Reply r = b->order(statement("CREATE TABLE U (ID INTEGER)"));
  canceller.join();
  EXPECT_EQ(r.code, -102);
  EXPECT_EQ(r.text, "COMMAND CANCELLED");
  ASSERT_EQ(a->order(statement("COMMIT WORK")).code, 0);
  // The same statement now succeeds. Had the cancelled one left its table behind, this would fail
  // with -6000.
  EXPECT_EQ(b->order(statement("CREATE TABLE U (ID INTEGER)")).code, 0);
}

// ---- Sessions that end without release -----------------------------------------------

TEST_P(SqlKernel, ASessionEndedWithoutReleaseIsRolledBack) {
  start();
  {
    auto s = connected();
    ASSERT_EQ(s->order(statement("CREATE TABLE T (ID INTEGER)")).code, 0);
    ASSERT_EQ(s->order(statement("COMMIT WORK")).code, 0);
  }
  // A client that releases its transport without COMMIT WORK RELEASE.
  auto s = connected();
  ASSERT_EQ(s->order(statement("INSERT INTO T VALUES (1)")).code, 0);
  s->release();
  // A client that is killed with work open.
  int ready[2];
  // The pipe lets the child report that its INSERT has been answered, so that it is not killed
  // before it has open work.
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    auto c = connected();
    Reply r = c->order(statement("INSERT INTO T VALUES (2)"));
    char ok = r.code == 0 ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    // Keeps the session and its open transaction alive until the kill. The _exit after it would
    // end the child without running the test program's own clean-up a second time.
    pause();
    _exit(0);
  }
  // The parent gives up its copy of the write end, so that a child that dies early makes the read
  // return 0 and the test fail, rather than wait forever.
  close(ready[1]);
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  EXPECT_EQ(ok, 'y');
  // SIGKILL cannot be caught, so the client has no chance to release anything and the kernel must
  // notice the loss by itself.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // Once the kernel has rolled both back, another session writes at once.
  ASSERT_TRUE(wait_for_log("open work rolled back"));
  auto t = connected();
  EXPECT_EQ(t->order(statement("INSERT INTO T VALUES (3)")).code, 0);
  EXPECT_EQ(t->order(statement("COMMIT WORK")).code, 0);
  // Neither row 1 of the released session nor row 2 of the killed one may be left.
  EXPECT_EQ(look("SELECT GROUP_CONCAT(ID) FROM T"), "3");
}

TEST_P(SqlKernel, AStoppedKernelRollsBackAndBreaksEverySession) {
  // Orders are counted over all sessions, and each connected() takes two of the count. An order
  // added before the held one would move the fault to another statement, which is why the numbers
  // are noted beside the calls.
  start({"--fault-order", "10", "--fault-delay-ms", "60000"});
  {
    auto s = connected();  // orders 1, 2
    ASSERT_EQ(s->order(statement("CREATE TABLE T (ID INTEGER)")).code, 0);  // 3
    ASSERT_EQ(s->order(statement("COMMIT WORK")).code, 0);                  // 4
  }
  auto a = connected();                                                     // 5, 6
  ASSERT_EQ(a->order(statement("INSERT INTO T VALUES (1)")).code, 0);       // 7
  auto b = connected(GetParam() == Transport::kLocal ? Transport::kTcp : Transport::kLocal);  // 8, 9
  // b's next order is held for a minute when the kernel is told to stop:
  // the stop cuts it short.
  std::thread stopper([&] {
    // Waiting for this log line makes sure that the signal arrives while the order is being held,
    // not before it.
    ASSERT_TRUE(wait_for_log("order 10 held"));
    kill(kernel_.pid(), SIGTERM);
  });
  Reply r = b->order(statement("SELECT * FROM T"));  // 10, held
  stopper.join();
  EXPECT_FALSE(r.ok);  // broken, not answered
  const int status = kernel_.stop();
  // The kernel must end in order with status 0; death by the signal itself would fail the first
  // half of the check.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(a->order(statement("COMMIT WORK")).ok);
  // The file is read after the kernel has gone. The table committed by order 4 is still there, and
  // the row of order 7 is not.
  EXPECT_EQ(look("SELECT COUNT(*) FROM T"), "0");
  EXPECT_NE(log().find("open work rolled back"), std::string::npos);
}

// ---- Fault switches, cancel, the log ---------------------------------------------------

TEST_P(SqlKernel, OrderFaultSwitchesAnswerTheNthOrderAsTheySay) {
  struct Case {
    std::vector<std::string> args;
    int16_t code;
    int16_t transport_code;
    bool bad_lengths;
  } cases[] = {
      {{"--fault-code", "700"}, 700, 0, false},
      {{"--fault-code", "70"}, 70, 0, false},
      {{"--fault-code", "-8"}, -8, 0, false},
      {{"--fault-code", "-51"}, -51, 0, false},
      {{"--fault-lengths"}, 0, 0, true},
      {{"--fault-transport-code", "3"}, 0, 3, false},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    // Each run gets a data directory of its own, so that the table of the run before does not make
    // CREATE TABLE fail.
    data_ = dir_.path() + "/data" + std::to_string(++run);
    std::vector<std::string> args = {"--fault-order", "4", "--fault-count", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    start(args);
    auto s = connected();  // orders 1 and 2
    ASSERT_EQ(s->order(statement("CREATE TABLE T (A INTEGER)")).code, 0);  // 3
    // The fault begins at order 4 and covers two orders, so 4 and 5 are answered falsely and 6 is
    // served. All three are the same INSERT, which leaves a single row to be counted afterwards.
    for (int order = 4; order <= 6; ++order) {
      Reply r = s->order(statement("INSERT INTO T VALUES (1)"));
      ASSERT_TRUE(r.ok);
      const bool faulted = order != 6;
      EXPECT_EQ(r.code, faulted ? c.code : 0) << order;
      EXPECT_EQ(r.transport_code, faulted ? c.transport_code : 0) << order;
      if (faulted && c.bad_lengths) {
        // The announced text alone must already reach beyond the end of the reply, which is what a
        // client has to detect.
        EXPECT_GT(20u + static_cast<size_t>(r.text_len), r.size);
      } else {
        EXPECT_EQ(20u + static_cast<size_t>(r.text_len) + static_cast<size_t>(r.var_len), r.size);
      }
    }
    // The faulted orders were not run.
    EXPECT_EQ(s->order(statement("SELECT * FROM T")).var, count_part({0xC1, 0x10}));
    kernel_.stop();
  }
}

TEST_P(SqlKernel, AFaultTextCountsOnlyTheOrdersThatBeginWithIt) {
  struct Case {
    std::vector<std::string> args;
    // The four codes follow from how the matching orders are counted. With the text alone, the
    // first INSERT fails and three rows are left; with number 2 and count 2, the second and third
    // fail and two rows are left.
    std::vector<int16_t> codes;  // of the four INSERTs
    int rows;                    // left in T
  } cases[] = {
      // Alone: the first order that begins with the text, case aside.
      {{"--fault-text", "insert into", "--fault-code", "-9000"}, {-9000, 0, 0, 0}, 3},
      // With a number and a count: among those orders only.
      {{"--fault-text", "INSERT", "--fault-order", "2", "--fault-count", "2", "--fault-code",
        "700"},
       {0, 700, 700, 0},
       2},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(run);
    data_ = dir_.path() + "/text" + std::to_string(++run);
    start(c.args);
    auto s = connected();
    ASSERT_EQ(s->order(statement("CREATE TABLE T (A INTEGER)")).code, 0);
    ASSERT_EQ(s->order(statement("SELECT * FROM T")).code, 100);  // no row yet
    for (int16_t code : c.codes) {
      // The two leading blanks are part of the check: the text must match although the statement
      // does not begin with it at its first byte.
      Reply r = s->order(statement("  INSERT INTO T VALUES (1)"));
      ASSERT_TRUE(r.ok);
      EXPECT_EQ(r.code, code);
    }
    ASSERT_EQ(s->order(statement("COMMIT WORK")).code, 0);
    EXPECT_EQ(look("SELECT COUNT(*) FROM T"), std::to_string(c.rows));
    kernel_.stop();
  }
}

// With a message type the switches count only the orders of that type:
// the put-value order they name is answered with the code, the orders
// around it are served. A type alone names the first one.
TEST_P(SqlKernel, OrderFaultSwitchesOfAMessageTypeCountOnlyItsOrders) {
  struct Case {
    std::vector<std::string> args;
    int faulted;  // the put-value order, from 1
  } cases[] = {
      {{"--fault-type", "28", "--fault-order", "2", "--fault-code", "-9400"}, 2},
      {{"--fault-type", "28", "--fault-code", "-9400"}, 1},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faulted);
    data_ = dir_.path() + "/type" + std::to_string(++run);
    start(c.args);
    auto s = connected();
    ASSERT_EQ(s->order(statement("CREATE TABLE T (A INTEGER)")).code, 0);
    const Bytes put = {0, 0};  // no value: a count of 0
    for (int n = 1; n <= 3; ++n) {
      // These orders have type 0 and lie between the put-value orders. If they were counted too,
      // the fault would fall on the wrong one.
      ASSERT_EQ(s->order(statement("INSERT INTO T VALUES (1)")).code, 0);
      const int16_t code = s->order(make_order(28, "", put)).code;
      if (n == c.faulted) {
        EXPECT_EQ(code, -9400);
      } else {
        // The other put-value orders may well be answered with an error, as no statement waits for
        // a value; what matters is that it is not the code of the fault.
        EXPECT_NE(code, -9400);
      }
    }
    EXPECT_EQ(s->order(statement("SELECT * FROM T")).var, count_part({0xC1, 0x30}));
    kernel_.stop();
  }
}

TEST_P(SqlKernel, ACancelledOrderIsAnsweredWithTheCancelCode) {
  // connected() uses orders 1 and 2, so the hold falls on the CREATE TABLE below. Unlike a wait
  // for a lock, this delay comes before the statement has run, as the unknown table at the end
  // shows.
  start({"--fault-order", "3", "--fault-delay-ms", "30000"});
  auto s = connected();
  std::thread canceller([&] {
    ASSERT_TRUE(wait_for_log("order 3 held"));
    s->cancel();
  });
  Reply r = s->order(statement("CREATE TABLE T (A INTEGER)"));
  canceller.join();
  EXPECT_EQ(r.code, -102);
  EXPECT_EQ(r.text, "COMMAND CANCELLED");
  EXPECT_EQ(s->order(statement("SELECT * FROM T")).code, -4004);  // it did not run
}

TEST_P(SqlKernel, EachOrderHasALogLineWithoutPasswords) {
  start();
  auto s = session();
  ASSERT_TRUE(s->open());
  const Bytes cryptname = scrambled("secret");
  ASSERT_EQ(s->order(connect_order("DEUSER", cryptname)).code, 0);
  // The replies to this order and the next two are not checked, for the test is about how their
  // text is logged, whether they succeed or not.
  s->order(statement("ALTER PASSWORD secret TO other"));
  s->order(statement("CREATE USER x IDENTIFIED BY secret"));
  s->order(statement("INSERT INTO NOTHERE VALUES ('" + std::string(100, 'x') + "')"));
  // The log is read at once, without waiting, so the line of an order must be in the file by the
  // time its reply arrives.
  std::string text = log();
  EXPECT_NE(text.find(": order 1 type 23 \"CONNECT \"DEUSER            \" IDENTIFIED BY :A  "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\" rc 0\n"), std::string::npos);
  EXPECT_NE(text.find(": order 2 type 0 \"ALTER PASSWORD ?\" rc"), std::string::npos) << text;
  EXPECT_NE(text.find(": order 3 type 0 \"CREATE USER x IDENTIFIED BY ?\" rc"), std::string::npos)
      << text;
  // The log keeps the first 80 characters of a statement. The part before the x's is 29 long, and
  // 51 of the x's fill it up to 80; the quote added here is cut off again by substr.
  const std::string long_text = "INSERT INTO NOTHERE VALUES ('" + std::string(51, 'x') + "\"";
  EXPECT_NE(text.find(": order 4 type 0 \"" + long_text.substr(0, 80) + "\" rc -4004"),
            std::string::npos)
      << text;
  // The search covers the whole log, so the password may not appear in a line of any kind, and the
  // check after it does the same for its scrambled form.
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_EQ(text.find(std::string(cryptname.begin(), cryptname.end())), std::string::npos);
}

// Runs the suite over both transports and puts the transport's name into the test name, so that a
// failure shows which of them it came from.
INSTANTIATE_TEST_SUITE_P(Transports, SqlKernel,
                         ::testing::Values(Transport::kLocal, Transport::kTcp),
                         [](const auto& info) { return std::string(transport_name(info.param)); });

}  // namespace
