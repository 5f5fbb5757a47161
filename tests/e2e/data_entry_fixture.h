// Fixtures of the data-entry delete's end-to-end tests: a private tree with
// the parameter file, the MIME types, a document root with the data-entry
// directory, the spool root with the driver's profile and the kernel's
// logins; the stand-in kernel over local IPC or TCP; forms registered and
// listed through the fixture program (the gateway's own layer); the CGI
// program run as an HTTP server runs it; and the kernel's orders of one run.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/kernel_process.h"
#include "testing/rte_support.h"
#include "testing/test_support.h"

namespace data_entry_fixture {

using lorva_test::ChildEnv;
using lorva_test::ChildResult;

inline const std::string kHead =
    "Content-type: text/html\r\n\r\n"
    "<HTML><HEAD><TITLE> Corvan D LorVA, deael </TITLE><HEAD><BODY> <H1> <img "
    "src=/lorva/html/icons/lorvalog.gif border=0 height=85 width=69 align=center>Corvan D LorVA "
    "</H1> <CENTER><H2> Data Entry Application, Delete </H2> </CENTER><HR>";
inline const std::string kEnd = "\n</BODY></HTML>\n";
inline const std::string kSuccessPage = kHead +
                                        "<H3> Drop data entry form successful. </H3>\n"
                                        "Dropping the form and table was successful.<BR>\n" +
                                        kEnd;

// The page of a failed delete with its two messages.
inline std::string FailurePage(const std::string& message, const std::string& table_message) {
  return kHead + "<H3> Drop data entry form failed. " + message + " " + table_message + " </H3>\n" +
         kEnd;
}

// The login of the data-entry database in the tests.
struct Login {
  std::string node;  // "" for none
  std::string db = "DB1";
  std::string user = "DEUSER";
  std::string password = "secret";
  // As the fixture program's commands take it.
  std::string words() const {
    return (node.empty() ? "-" : node) + " " + db + " " + user + " " + password;
  }
};

// One private tree with its kernel; every case of a table gets its own.
class DeaTree {
 public:
  DeaTree() {
    mkdir(dir.file("www").c_str(), 0755);
    mkdir(dir.file("www/dea").c_str(), 0755);
    dir.write("mime.types", "text/html html htm\n");
    ini = {{"mimetypefile", dir.file("mime.types")},
           {"LorVaLog", dir.file("gw.log")},
           {"lorvaroot", "lorva"},
           {"httproot", dir.file("www")},
           {"dearoot", "dea"},
           {"deserverdb", "DB1"},
           {"deuser", "DEUSER"},
           {"depassword", "secret"},
           {"MaxSessions", "2"},
           {"MaxKeepDefaultSessions", "1"}};
  }
  ~DeaTree() {
    if (kernel.running()) kernel.stop();
  }
  DeaTree(const DeaTree&) = delete;
  DeaTree& operator=(const DeaTree&) = delete;

  // Starts the kernel (over TCP too when `tcp`), with the fault switches of
  // `extra`, on the data directory of the tree.
  void start(const std::vector<std::string>& extra = {}, bool tcp = false) {
    tcp_ = tcp;
    dir.write("logins", logins);
    chmod(dir.file("logins").c_str(), 0600);
    std::vector<std::string> args = {
        "--data", dir.file("data"),       "--logins",          dir.file("logins"),
        "--log",  dir.file("kernel.log"), "--lock-timeout-ms", "60000"};
    if (tcp) args.insert(args.end(), {"--tcp-port", "0", "--tcp-port-file", dir.file("port")});
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("DB1");
    ASSERT_TRUE(kernel.start(spool, args));
    mkdir((spool + "config").c_str(), 0700);
    dir.write("spool/config/odbc.ini", "[lorva]\nServerDB = DB1\n");
    if (tcp) {
      port = lorva_test::read_file(dir.file("port"));
      while (!port.empty() && port.back() == '\n') port.pop_back();
    }
  }
  // The kernel stopped and started again on the same data with `extra`.
  void restart(const std::vector<std::string>& extra) {
    kernel.stop();
    start(extra, tcp_);
  }

  // The environment of every program: nothing of the test's own but the
  // sanitizers' options.
  ChildEnv env() const {
    ChildEnv e;
    e.clear_env = true;
    e.set = {{"LORVAINI", dir.path()},
             {"DBSPOOL", spool},
             {"DBROOT", dir.path()},
             {"HOME", dir.path()},
             {"SQLADIAG", dir.file("diag")}};
    if (tcp_) {
      e.set["DBPORT"] = port;
      e.set["DBSOCKETS"] = "1";
    }
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (const char* v = std::getenv(name)) e.set[name] = v;
    }
    for (const auto& [name, value] : more_env) e.set[name] = value;
    return e;
  }

  void write_ini() {
    std::string text = "[lorva]\n";
    for (const auto& [key, value] : ini) text += key + "=" + value + "\n";
    dir.write("lorva.ini", text);
  }

  // The CGI program with `body` as a POST request.
  ChildResult post(const std::string& body) { return cgi(lorva_test::bin_path("lorva-deadel"), body); }
  // The CGI program at `program` with `body` as a POST request.
  ChildResult cgi(const std::string& program, const std::string& body) {
    write_ini();
    ChildEnv e = env();
    e.set["REQUEST_METHOD"] = "POST";
    e.set["CONTENT_TYPE"] = "application/x-www-form-urlencoded";
    e.set["CONTENT_LENGTH"] = std::to_string(body.size());
    const size_t mark = orders().size();
    ChildResult r = lorva_test::run_program({program}, e, body);
    // The kernel logs an order before it answers it: the program's are all
    // there once it has ended.
    const std::vector<std::string> all = orders();
    run_orders_.assign(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end());
    return r;
  }

  // The fixture program with the commands of `script`, connected first as
  // the standard login (or `as`).
  ChildResult fixture(const std::string& script, const Login& as = Login{}) const {
    return lorva_test::run_program({lorva_test::bin_path("lorva-dea-fixture")}, env(),
                                   "connect " + as.words() + "\n" + script);
  }
  void must_fixture(const std::string& script, const Login& as = Login{}) const {
    ChildResult r = fixture(script, as);
    ASSERT_EQ(0, r.exit_code) << script << r.err;
  }

  // The commands that register the form `url` with `table` for `login`,
  // the table made, the form file installed when `file`.
  std::string registration(const std::string& url, const std::string& table, const Login& login,
                           bool file) const {
    std::string s =
        "deadm\ntable " + table + "\nregister " + url + " " + table + " " + login.words() + "\n";
    if (file) s += "form " + dir.file("www") + " dea " + url + "\n";
    return s;
  }
  // f.htm with COLL1 and g.htm with COLL2, both for the standard login.
  void register_standard(const Login& login = Login{}) {
    must_fixture(
        registration("f.htm", "COLL1", login, true) + registration("g.htm", "COLL2", login, true),
        login);
  }

  // The DEADM rows: URL|field|table|node|database|user, ordered.
  std::vector<std::string> rows() const {
    ChildResult r = fixture(
        "query SELECT DocumentURL, FormFieldName, TableName, Servernode, ServerDb, Username "
        "FROM DEADM ORDER BY DocumentURL, FormFieldName\n");
    EXPECT_EQ(0, r.exit_code) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The rows that registration() makes for a form, as rows() lists them.
  static std::vector<std::string> rows_of(const std::string& url, const std::string& table,
                                          const Login& login = Login{}) {
    const std::string tail = "|" + table + "|" + login.node + "|" + login.db + "|" + login.user;
    return {url + "|age" + tail, url + "|name" + tail};
  }
  bool table_exists(const std::string& table) const {
    return fixture("query SELECT COUNT(*) FROM " + table + "\n").exit_code == 0;
  }
  std::string form_file(const std::string& name) const { return dir.file("www/dea/" + name); }

  // The kernel's orders so far, each as its text with single blanks
  // ("CONNECT" for a CONNECT) and its return code; orders without a text
  // (executes, fetches) as "#<type>" and their code.
  std::vector<std::string> orders() const {
    std::vector<std::string> seen;
    if (!lorva_test::file_exists(dir.file("kernel.log"))) return seen;
    std::istringstream in(lorva_test::read_file(dir.file("kernel.log")));
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find(": order ");
      const size_t open = line.find('"');
      const size_t close = line.rfind('"');
      const size_t rc = line.rfind(" rc ");
      if (at == std::string::npos || open == std::string::npos || close <= open ||
          rc == std::string::npos) {
        continue;
      }
      std::istringstream words(line.substr(open + 1, close - open - 1));
      std::string word, text;
      while (words >> word) text += (text.empty() ? "" : " ") + word;
      if (text.rfind("CONNECT ", 0) == 0) text = "CONNECT";
      if (text.empty()) {
        const size_t type = line.find(" type ", at);
        text = "#" + line.substr(type + 6, line.find(' ', type + 6) - type - 6);
      }
      seen.push_back(text + " " + line.substr(rc + 4));
    }
    return seen;
  }
  // The orders of the last post().
  const std::vector<std::string>& run_orders() const { return run_orders_; }
  // The run's orders that have a text, in their order.
  std::vector<std::string> run_texts() const {
    std::vector<std::string> texts;
    for (const std::string& o : run_orders()) {
      if (o[0] != '#') texts.push_back(o);
    }
    return texts;
  }

  // Each expected text is found in a later order with a text of the last
  // run than the one before it, with return code 0, or with the code
  // written behind a '|' ("COMMIT WORK|-9000").
  void expect_in_order(const std::vector<std::string>& expected) const {
    const std::vector<std::string> texts = run_texts();
    size_t at = 0;
    for (const std::string& item : expected) {
      const size_t bar = item.find('|');
      const std::string want = item.substr(0, bar);
      const std::string code = bar == std::string::npos ? "0" : item.substr(bar + 1);
      while (at < texts.size() && texts[at].find(want) == std::string::npos) ++at;
      ASSERT_LT(at, texts.size()) << "no order \"" << want << "\" in its place among\n"
                                  << joined(texts);
      EXPECT_EQ(" " + code, texts[at].substr(texts[at].rfind(' '))) << texts[at];
      ++at;
    }
  }
  static std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
  }

  // No System V object of the process `pid` and no id file below the spool
  // root is left.
  void expect_nothing_left(pid_t pid) const {
    for (const char* kind : {"sem", "shm", "msg"}) {
      EXPECT_TRUE(lorva_test::leftovers_of(pid, kind).empty()) << kind;
    }
    EXPECT_TRUE(lorva_test::directory_entries(spool + "ipc/us:DB1").empty());
  }

  lorva_test::TempDir dir;
  std::string spool = dir.path() + "/spool/";
  lorva_test::KernelProcess kernel;
  std::string logins = "DEUSER secret\nOTHER other\n";
  std::map<std::string, std::string> ini;
  std::map<std::string, std::string> more_env;
  std::string port;

 private:
  bool tcp_ = false;
  std::vector<std::string> run_orders_;
};

}  // namespace data_entry_fixture
