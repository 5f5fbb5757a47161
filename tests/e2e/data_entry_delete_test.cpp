// The data-entry delete end to end: the CGI program run as an HTTP server
// runs it (a POST body in the CGI environment), through the gateway, the
// ODBC driver, the SQL runtime and the runtime environment, against the
// stand-in kernel over local IPC and over TCP, on forms registered by the
// fixture program through the gateway's own layer. Each case starts from
// fresh fixtures and looks at the page, the exit code, the DEADM rows, the
// collection tables, the form files, the kernel's orders and what is left
// of the IPC objects; no page, log or trace holds the password or its
// scrambled form.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/support/password_scramble.h"
#include "tests/e2e/data_entry_fixture.h"

namespace {

using data_entry_fixture::DeaTree;
using data_entry_fixture::FailurePage;
using data_entry_fixture::kEnd;
using data_entry_fixture::kHead;
using data_entry_fixture::kSuccessPage;
using data_entry_fixture::Login;
using lorva_test::ChildResult;
using lorva_test::file_exists;

// The orders of a whole delete with a drop, in their order.
const std::vector<std::string> kDropOrders = {
    "CONNECT",
    "SET FORMAT ANSI",
    "SELECT DISTINCT TABLENAME FROM DEADM",
    "DROP TABLE COLL1",
    "DELETE FROM DEADM WHERE ((DOCUMENTURL = ?) AND (SERVERNODE = ?)",
    "COMMIT WORK",
    "ROLLBACK WORK",
    "ROLLBACK WORK",
    "COMMIT WORK RELEASE"};

// The rows of f.htm and g.htm as DeaTree::register_standard makes them.
std::vector<std::string> StandardRows(const Login& login = Login{}) {
  // Tests compare this list with DeaTree::rows() element by element, so order counts: the rows of
  // f.htm stand before those of g.htm.
  std::vector<std::string> rows = DeaTree::rows_of("f.htm", "COLL1", login);
  for (const std::string& r : DeaTree::rows_of("g.htm", "COLL2", login)) rows.push_back(r);
  return rows;
}

// The plain successful case. The rows and COLL1 are checked before the request as well as after
// it, since a registration that had failed would make the later checks for absence pass for the
// wrong reason.
TEST(DeaDelE2e, ADropOverLocalIpcRemovesTheWholeApplication) {
  DeaTree t;
  t.start();
  t.register_standard();
  ASSERT_EQ(StandardRows(), t.rows());
  ASSERT_TRUE(t.table_exists("COLL1"));
  ChildResult r = t.post("FormUrl=f.htm&WhatTable=drop");
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(0, r.exit_code) << r.err;
  EXPECT_EQ(kSuccessPage, r.out);
  EXPECT_EQ("", r.err);
  t.expect_in_order(kDropOrders);
  t.expect_nothing_left(r.pid);
  // The other URL's rows, table and file stay.
  EXPECT_EQ(DeaTree::rows_of("g.htm", "COLL2"), t.rows());
  EXPECT_FALSE(t.table_exists("COLL1"));
  EXPECT_TRUE(t.table_exists("COLL2"));
  EXPECT_FALSE(file_exists(t.form_file("f.htm")));
  EXPECT_TRUE(file_exists(t.form_file("g.htm")));
}

// One case of the table: how the tree is made, the request, and what it
// leaves.
struct Case {
  const char* what;
  // May register forms, change the parameters in t.ini, or stop or restart the kernel, since it
  // runs before the request is posted.
  std::function<void(DeaTree&)> prepare;  // after the kernel's start
  std::string body;
  // A function of the tree, because an expected page can hold a path inside the tree's own
  // directory.
  std::function<std::string(DeaTree&)> page;
  // A failure shown on a page still exits with 0; the one case that expects 1 is the one without
  // MaxSessions.
  int exit_code;
  // Left empty, the comparison of the rows is skipped, as in the case without a kernel.
  std::function<std::vector<std::string>()> rows;
  bool coll1;                                              // COLL1 still there
  bool f_file;                                             // f.htm's form file still there
  std::function<void(DeaTree&, const ChildResult&)> more;  // further checks
};

// The closure holds its own copy of the text, since it is called long after the argument, often a
// temporary, is gone.
std::function<std::string(DeaTree&)> Page(const std::string& page) {
  return [page](DeaTree&) { return page; };
}

void Standard(DeaTree& t) { t.register_standard(); }

// Runs a table of requests, each on a tree of its own, so no case sees what another one left. A
// case gives the preparation, the request and the expected page, exit code, rows, table and form
// file; the loop at the end does the common checks and then calls the case's own.
TEST(DeaDelE2e, FailuresAndEdgeCasesOnFreshFixtures) {
  const Login other{"", "DB1", "OTHER", "other"};
  // Both names are exactly 18 characters long and so fill the 18-byte password field used by
  // Cryptnames without padding blanks.
  const Login long_names{"", "DB1", "ABCDEFGHIJKLMNOPQR", "Password18CharsXYZ"};
  auto none_after_connect = [](DeaTree& t, const ChildResult&) {
    for (const std::string& o : t.run_texts()) {
      // A position of 0 means that the order starts with CONNECT; the word further inside another
      // order would not do.
      EXPECT_EQ(0u, o.find("CONNECT")) << "nothing but the refused connect: " << o;
    }
  };
  // Where the text belongs on a failure page differs by request: for an unregistered URL it is
  // expected in FailurePage's second argument with a drop, and in the first without one.
  const Case cases[] = {
      {"unregistered URL with drop", Standard, "FormUrl=none.htm&WhatTable=drop",
       Page(FailurePage("", "SQL : No Data Found")), 0, [] { return StandardRows(); }, true, true,
       nullptr},
      {"unregistered URL without drop", Standard, "FormUrl=none.htm",
       Page(FailurePage("SQL : No Data Found", "")), 0, [] { return StandardRows(); }, true, true,
       nullptr},
      {"f.htm registered only for another login: the drop is rolled back",
       [&](DeaTree& t) {
         // f.htm has rows, but none for the login in the parameters. The table name is therefore
         // found and COLL1 dropped before the DELETE finds no row.
         t.must_fixture(t.registration("f.htm", "COLL1", other, true) +
                        t.registration("g.htm", "COLL2", Login{}, true));
       },
       "FormUrl=f.htm&WhatTable=drop", Page(FailurePage("SQL : No Data Found", "")), 0,
       [&] {
         std::vector<std::string> rows = DeaTree::rows_of("f.htm", "COLL1", other);
         for (const std::string& r : DeaTree::rows_of("g.htm", "COLL2")) rows.push_back(r);
         return rows;
       },
       true, true,
       [](DeaTree& t, const ChildResult&) {
         // Shows that COLL1 is still there because the rollback brought it back, not because the
         // drop was never sent.
         t.expect_in_order({"DROP TABLE COLL1", "DELETE FROM DEADM", "ROLLBACK WORK"});
       }},
      {"wrong depassword: nothing but the connect is sent",
       [](DeaTree& t) {
         // The forms are registered under the right password first; only the later request sees
         // the wrong one.
         t.register_standard();
         t.ini["depassword"] = "wrong";
       },
       "FormUrl=f.htm&WhatTable=drop",
       Page(FailurePage("28000  [NORDAXIS][ZUREZIZ A][CORVAN]Invalid authorization "
                        "specification;-4008 UNKNOWN USER NAME/PASSWORD COMBINATION.",
                        "")),
       0, [] { return StandardRows(); }, true, true, none_after_connect},
      {"no kernel",
       [](DeaTree& t) {
         // Registering needs a running kernel, so the stop comes second. The loop starts the
         // kernel again before it looks at the tables.
         t.register_standard();
         t.kernel.stop();
       },
       "FormUrl=f.htm&WhatTable=drop",
       Page(FailurePage("08001  [NORDAXIS][ZUREZIZ A][CORVAN]Unable to connect to data source;-813 "
                        "SERVERDB MUST BE RESTARTED.",
                        "")),
       0, nullptr, true, true, nullptr},
      {"COMMIT WORK answered with an error",
       [](DeaTree& t) {
         // Registered before the restart, so that the fixture's own work does not meet the fault
         // meant for the request.
         t.register_standard();
         t.restart({"--fault-text", "COMMIT WORK", "--fault-code", "-9000"});
       },
       "FormUrl=f.htm&WhatTable=drop",
       Page(FailurePage(
           "S1000  [NORDAXIS][ZUREZIZ A][CORVAN]General error;-9000 SQL ERROR: fault switch.", "")),
       0, [] { return StandardRows(); }, true, true,
       [](DeaTree& t, const ChildResult&) {
         // An entry with a bar asks for the order's text together with the code it was answered
         // with. Three rollbacks are expected here, one more than in kDropOrders.
         t.expect_in_order({"DROP TABLE COLL1", "DELETE FROM DEADM", "COMMIT WORK|-9000",
                            "ROLLBACK WORK", "ROLLBACK WORK", "ROLLBACK WORK",
                            "COMMIT WORK RELEASE"});
       }},
      {"COMMIT WORK answered with the time-out",
       [](DeaTree& t) {
         t.register_standard();
         // A positive code, yet the request must end in a failure page with state S1T00 and leave
         // everything as it was.
         t.restart({"--fault-text", "COMMIT WORK", "--fault-code", "700"});
       },
       "FormUrl=f.htm&WhatTable=drop",
       Page(FailurePage("S1T00  [NORDAXIS][ZUREZIZ A][CORVAN]Timeout expired;700 COMMAND "
                        "INACTIVITY TIMEOUT (WORK ROLLED BACK).",
                        "")),
       0, [] { return StandardRows(); }, true, true,
       [](DeaTree& t, const ChildResult&) {
         // The driver's reconnect after the time-out: the work of the first
         // session is gone with it, the new one only rolls back.
         t.expect_in_order({"DELETE FROM DEADM", "COMMIT WORK|700", "CONNECT", "ROLLBACK WORK",
                            "COMMIT WORK RELEASE"});
       }},
      {"registered a<b>&\".htm without a file: the message escaped",
       [](DeaTree& t) {
         t.register_standard();
         // The name holds the four characters that HTML must escape, and the request sends them
         // percent-encoded. The last argument leaves out the form file, so that the message quotes
         // the name within a path.
         t.must_fixture(t.registration("a<b>&\".htm", "COLL3", Login{}, false));
       },
       "FormUrl=a%3Cb%3E%26%22.htm",
       [](DeaTree& t) {
         return FailurePage("Invalid form location, (No such file or directory," +
                                t.dir.file("www") + "/dea/a&lt;b&gt;&amp;&quot;.htm)",
                            "");
       },
       0,
       [] {
         // These rows are expected ahead of the standard ones, as the name sorts before f.htm.
         std::vector<std::string> rows = DeaTree::rows_of("a<b>&\".htm", "COLL3");
         for (const std::string& r : StandardRows()) rows.push_back(r);
         return rows;
       },
       true, true, nullptr},
      {"registered ../x.htm with its file: refused, kept",
       [](DeaTree& t) {
         t.register_standard();
         t.must_fixture(t.registration("../x.htm", "COLL3", Login{}, false));
         // Forms lie in www/dea, so ../x.htm leads to www/x.htm. The file really exists there, so
         // the refusal can't come from a missing file.
         t.dir.write("www/x.htm", "<FORM></FORM>\n");
       },
       "FormUrl=..%2Fx.htm&WhatTable=drop", Page(FailurePage("Invalid form location", "")), 0,
       [] {
         std::vector<std::string> rows = DeaTree::rows_of("../x.htm", "COLL3");
         for (const std::string& r : StandardRows()) rows.push_back(r);
         return rows;
       },
       true, true,
       [](DeaTree& t, const ChildResult&) {
         // Neither the file outside the form directory nor the collection table may be touched,
         // although the request asked for a drop.
         EXPECT_TRUE(file_exists(t.dir.file("www/x.htm")));
         EXPECT_TRUE(t.table_exists("COLL3"));
       }},
      {"an 18-character user and password",
       [&](DeaTree& t) {
         t.must_fixture(t.registration("f.htm", "COLL1", long_names, true) +
                        t.registration("g.htm", "COLL2", Login{}, true));
         // The request has to log in as the user f.htm was registered for, or the DELETE would
         // find no row, as in the case of the other login.
         t.ini["deuser"] = long_names.user;
         t.ini["depassword"] = long_names.password;
       },
       "FormUrl=f.htm&WhatTable=drop", Page(kSuccessPage), 0,
       [] { return DeaTree::rows_of("g.htm", "COLL2"); }, false, false, nullptr},
      {"WhatTable other than drop: the table stays", Standard, "FormUrl=f.htm&WhatTable=Drop",
       Page(kSuccessPage), 0, [] { return DeaTree::rows_of("g.htm", "COLL2"); }, true, false,
       nullptr},
      {"no MaxSessions: no output, the log line",
       [](DeaTree& t) {
         t.register_standard();
         t.ini.erase("MaxSessions");
       },
       "FormUrl=f.htm&WhatTable=drop", Page(""), 1, [] { return StandardRows(); }, true, true,
       [](DeaTree& t, const ChildResult&) {
         EXPECT_NE(std::string::npos,
                   lorva_test::read_file(t.dir.file("gw.log"))
                       .find("LORVA CGI: lorva-deadel: CmdInit failed (Parameter not found "
                             "(retrieving `MaxSessions').)\n"));
         // The program gives up before it connects, so the kernel sees no order from it.
         EXPECT_TRUE(t.run_orders().empty());
       }},
      {"an empty request", Standard, "",
       Page(kHead + "<H3> Initialization error.<H3> Wrong paramaters </H3> </H3>\n" + kEnd), 0,
       [] { return StandardRows(); }, true, true,
       [](DeaTree& t, const ChildResult&) { EXPECT_TRUE(t.run_orders().empty()); }},
      {"no FormUrl", Standard, "WhatTable=drop",
       Page(kHead + "<H3> <H3> Wrong paramaters </H3>No form values were specified.  </H3>\n" +
            kEnd),
       0, [] { return StandardRows(); }, true, true, nullptr},
      {"no httproot",
       [](DeaTree& t) {
         t.register_standard();
         // Unlike a missing MaxSessions, a missing httproot is reported on a page, with exit code
         // 0.
         t.ini.erase("httproot");
       },
       "FormUrl=f.htm&WhatTable=drop",
       Page(kHead +
            "<H3> Initialization error.Parameter not found (retrieving `httproot'). </H3>\n" +
            kEnd),
       0, [] { return StandardRows(); }, true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeaTree t;
    // Joins the kernel's logins before the start; the case of the 18-character names connects with
    // it.
    t.logins += long_names.user + " " + long_names.password + "\n";
    t.start();
    c.prepare(t);
    ChildResult r = t.post(c.body);
    // A fatal check: it ends the whole test, and the remaining cases are not run. The checks that
    // follow it let the loop go on.
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(c.exit_code, r.exit_code) << r.err;
    EXPECT_EQ(c.page(t), r.out);
    EXPECT_EQ("", r.err);
    t.expect_nothing_left(r.pid);
    // The case without a kernel leaves it stopped, and the table checks below need one to answer
    // them.
    if (!t.kernel.running()) t.start();
    if (c.rows) {
      EXPECT_EQ(c.rows(), t.rows());
    }
    // Table and form file are checked apart, as they can differ: WhatTable=Drop, with a capital
    // letter, removes the rows and the file of f.htm but keeps COLL1.
    EXPECT_EQ(c.coll1, t.table_exists("COLL1"));
    // COLL2 and g.htm must survive every case, so they are checked here and have no field in Case.
    EXPECT_TRUE(t.table_exists("COLL2"));
    EXPECT_EQ(c.f_file, file_exists(t.form_file("f.htm")));
    EXPECT_TRUE(file_exists(t.form_file("g.htm")));
    if (c.more) c.more(t, r);
  }
}

TEST(DeaDelE2e, OverTcp) {
  // The node is part of the registration, and the DELETE selects by SERVERNODE too. It must
  // therefore equal the deservernode set below, or no row would match.
  const Login tcp_login{"localhost", "DB1", "DEUSER", "secret"};
  {
    SCOPED_TRACE("a drop");
    DeaTree t;
    t.start({}, true);
    t.ini["deservernode"] = "localhost";
    t.register_standard(tcp_login);
    ChildResult r = t.post("FormUrl=f.htm&WhatTable=drop");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ(kSuccessPage, r.out);
    t.expect_in_order(kDropOrders);
    t.expect_nothing_left(r.pid);
    // The program's session came over TCP, none over local IPC.
    const std::string log = lorva_test::read_file(t.dir.file("kernel.log"));
    // The blank after the number keeps a pid such as 123 from being found in a line about 1234.
    EXPECT_EQ(std::string::npos, log.find("open for pid " + std::to_string(r.pid) + " "));
    EXPECT_NE(std::string::npos, log.find("tcp: session"));
    EXPECT_EQ(DeaTree::rows_of("g.htm", "COLL2", tcp_login), t.rows());
    EXPECT_FALSE(t.table_exists("COLL1"));
    EXPECT_FALSE(file_exists(t.form_file("f.htm")));
    EXPECT_TRUE(file_exists(t.form_file("g.htm")));
  }
  {
    SCOPED_TRACE("a wrong password");
    DeaTree t;
    t.start({}, true);
    t.ini["deservernode"] = "localhost";
    t.register_standard(tcp_login);
    // Changed after the registration, so the rows hold the right password and only the connect of
    // the request is refused.
    t.ini["depassword"] = "wrong";
    ChildResult r = t.post("FormUrl=f.htm&WhatTable=drop");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ(FailurePage("28000  [NORDAXIS][ZUREZIZ A][CORVAN]Invalid authorization "
                          "specification;-4008 UNKNOWN USER NAME/PASSWORD COMBINATION.",
                          ""),
              r.out);
    // Exactly one order: the refused connect is not tried again. The check is fatal because the
    // next line reads the first element.
    ASSERT_EQ(1u, t.run_texts().size());
    EXPECT_EQ("CONNECT -4008", t.run_texts()[0]);
    t.expect_nothing_left(r.pid);
    EXPECT_EQ(StandardRows(tcp_login), t.rows());
    EXPECT_TRUE(file_exists(t.form_file("f.htm")));
  }
}

// The password's scrambled forms: as DEADM stores it, and as the runtime
// sends it in its CONNECT (upper case).
std::vector<std::string> Cryptnames(const std::string& password) {
  std::vector<std::string> forms;
  // Gives two forms, first with the password as written, then in upper case.
  for (bool upper : {false, true}) {
    // Padded with blanks and not zero-terminated. The password may have at most 18 characters:
    // "secret" fills 6 bytes and leaves 12 blanks.
    char field[18];
    std::memset(field, ' ', sizeof field);
    for (size_t i = 0; i < password.size(); ++i) {
      // The cast to unsigned char is needed because toupper is undefined for negative values,
      // which a plain char can have.
      field[i] = upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(password[i])))
                       : password[i];
    }
    unsigned char cryptname[24];
    s02encrypt(field, cryptname);
    // Built with an explicit length, since the scrambled bytes may include a zero, which would cut
    // the string short.
    forms.emplace_back(reinterpret_cast<char*>(cryptname), sizeof cryptname);
  }
  return forms;
}

// Turns on every trace the request can write, posts three requests, gathers their output and all
// written files in one list, and searches each text for each form of the password. Checks that the
// traces hold something come along the way, as an empty trace would pass the search without
// proving anything.
TEST(DeaDelE2e, NoPageLogOrTraceHoldsThePasswordOrItsScrambledForm) {
  DeaTree t;
  t.start();
  t.register_standard();
  t.ini["tracelevel"] = "9";
  t.ini["LorVaTrace"] = t.dir.file("gw.trace");
  t.ini["debug"] = "yes";
  t.more_env["APITRACE"] = t.dir.file("api.trace");
  std::vector<std::string> shown;
  // A delete, one that fails, and a request that names a password field.
  for (const char* body : {"FormUrl=f.htm&WhatTable=drop", "FormUrl=none.htm&WhatTable=drop",
                           "FormUrl=g.htm&depassword=secret&password=secret"}) {
    ChildResult r = t.post(body);
    EXPECT_EQ(0, r.exit_code) << body << r.err;
    // Each request adds three texts: its page, its error output and its API trace. The pages thus
    // stand at 0, 3 and 6. The trace must be read within the loop, before the next program begins
    // it anew.
    shown.push_back(r.out);
    shown.push_back(r.err);
    // The API trace is begun anew by every program.
    shown.push_back(lorva_test::read_file(t.dir.file("api.trace")));
    EXPECT_NE(std::string::npos, shown.back().find("SQLDriverConnect")) << "the trace was on";
  }
  // Only the head and the success sentence are compared here, not the whole page as in the other
  // tests, because this request runs with debug on.
  EXPECT_EQ(kSuccessPage.substr(0, kHead.size()), shown[0].substr(0, kHead.size()));
  EXPECT_NE(std::string::npos, shown[0].find("Drop data entry form successful."));
  // Text 6 is the page of the third request. It may name the field depassword, but the search
  // below must not find the value sent with it.
  EXPECT_NE(std::string::npos, shown[6].find("depassword")) << "the fields were listed";
  // Every file the programs and the kernel wrote: logs, traces, the
  // diagnostic files; not the files that hold the password on purpose (the
  // parameter file, the kernel's logins, the database).
  std::vector<std::string> files = {"gw.log", "gw.trace", "kernel.log"};
  // The names of the diagnostic files are taken from the directory, so that whatever was written
  // there is searched.
  for (const std::string& name : lorva_test::directory_entries(t.dir.file("diag"))) {
    files.push_back("diag/" + name);
  }
  for (const std::string& name : files) {
    ASSERT_TRUE(file_exists(t.dir.file(name))) << name;
    shown.push_back(lorva_test::read_file(t.dir.file(name)));
  }
  // The files were added last and in order, so size minus count is the place of gw.log and one
  // more that of gw.trace. With 9 texts from the requests that is 10. gw.trace must stay second in
  // the list.
  EXPECT_FALSE(shown[shown.size() - files.size() + 1].empty()) << "the gateway's trace was on";
  std::vector<std::string> secrets = {"secret", "SECRET"};
  for (const std::string& c : Cryptnames("secret")) {
    secrets.push_back(c);
    // The first 8 bytes are searched for as well, to catch a form that was cut short. With the two
    // clear spellings this makes six secrets.
    secrets.push_back(c.substr(0, 8));
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    for (const std::string& s : secrets) {
      EXPECT_EQ(std::string::npos, shown[i].find(s)) << "text " << i << " holds " << s;
    }
  }
}

}  // namespace
