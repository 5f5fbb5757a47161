// bench-deadel: data-entry deletes per second. N forms, each with its
// collection table, two DEADM rows and its form file, are registered
// through the fixture program; then the CGI program deletes them one after
// another, one process per request as an HTTP server runs it, against the
// stand-in kernel over local IPC. Beside it a minimal C CGI program built
// with the same flags runs the same statements on SQLite directly (a copy
// of the same database), removes the same files and writes the same page.
// Every page is checked. Printed: both rates, their ratio and the kernel's
// orders per request. Not a test.
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_kernel.h"

extern char** environ;

namespace {

constexpr int kForms = 200;

const char kSuccessPage[] =
    "Content-type: text/html\r\n\r\n"
    "<HTML><HEAD><TITLE> Corvan D LorVA, deael </TITLE><HEAD><BODY> <H1> <img "
    "src=/lorva/html/icons/lorvalog.gif border=0 height=85 width=69 align=center>Corvan D LorVA "
    "</H1> <CENTER><H2> Data Entry Application, Delete </H2> </CENTER><HR>"
    "<H3> Drop data entry form successful. </H3>\n"
    "Dropping the form and table was successful.<BR>\n"
    "\n</BODY></HTML>\n";

bool write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  return out.good() && chmod(path.c_str(), mode) == 0;
}

std::string form_name(int i) { return "f" + std::to_string(i) + ".htm"; }

// Runs `program` with the environment `vars` (added to this one's) and
// `input` on standard input; its standard output, or "" with *ok false
// when it did not exit with 0.
std::string run(const char* program, const std::vector<std::string>& vars, const std::string& input,
                bool* ok) {
  *ok = false;
  std::vector<std::string> all(vars);
  for (char** e = environ; *e != nullptr; ++e) all.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& v : all) envp.push_back(v.data());
  envp.push_back(nullptr);
  int in[2], out[2];
  if (pipe(in) != 0) return std::string();
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return std::string();
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid;
  const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    return std::string();
  }
  // The inputs here are far below a pipe's capacity.
  const bool sent = write(in[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(in[1]);
  std::string output;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) output.append(buf, n);
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  *ok = sent && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return output;
}

// Seconds for deleting every form with `program` (each page checked), or
// a negative value.
double delete_all(const char* program, const std::vector<std::string>& settings) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kForms; ++i) {
    const std::string body = "FormUrl=" + form_name(i) + "&WhatTable=drop";
    std::vector<std::string> vars(settings);
    vars.insert(vars.end(),
                {"REQUEST_METHOD=POST", "CONTENT_TYPE=application/x-www-form-urlencoded",
                 "CONTENT_LENGTH=" + std::to_string(body.size())});
    bool ok = false;
    const std::string page = run(program, vars, body, &ok);
    if (!ok || page != kSuccessPage) {
      fprintf(stderr, "bench-deadel: %s, form %d: %s\n", program, i, page.c_str());
      return -1;
    }
  }
  return bench::seconds_since(start);
}

// Copies the kernel's database for the peer (in WAL mode, as the kernel
// keeps its own) and reads the stored password of the login; false when
// that fails.
bool copy_database(const std::string& from, const std::string& to, std::string* cryptname) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(from.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
  sqlite3_busy_timeout(db, 5000);
  const std::string vacuum = "VACUUM INTO '" + to + "'";
  ok = ok && sqlite3_exec(db, vacuum.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* st = nullptr;
  ok =
      ok &&
      sqlite3_prepare_v2(db, "SELECT Password FROM DEADM LIMIT 1", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW;
  if (ok) *cryptname = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  // In the journal mode of the kernel's databases.
  db = nullptr;
  ok = ok && sqlite3_open_v2(to.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
       sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

int bench_in(const std::string& root) {
  const std::string spool = root + "/spool/";
  const std::string log = root + "/kernel.log";
  setenv("DBSPOOL", spool.c_str(), 1);
  setenv("DBROOT", root.c_str(), 1);
  setenv("HOME", root.c_str(), 1);
  setenv("SQLADIAG", (root + "/appldiag").c_str(), 1);
  setenv("LORVAINI", root.c_str(), 1);
  for (const char* name : {"SQLOPT", "DBSOCKETS", "DBPORT", "APITRACE", "SERVERDB", "DBNAME"}) {
    unsetenv(name);
  }
  if (!write_file(root + "/logins", "DEUSER secret\n", 0600) ||
      !write_file(root + "/mime.types", "text/html html htm\n") ||
      !write_file(root + "/lorva.ini",
                  "[lorva]\nmimetypefile=" + root +
                      "/mime.types\nlorvaroot=lorva\nhttproot=" + root +
                      "/www\ndearoot=dea\ndeserverdb=DB1\ndeuser=DEUSER\n"
                      "depassword=secret\nMaxSessions=2\nMaxKeepDefaultSessions=1\n") ||
      mkdir((root + "/www").c_str(), 0755) != 0 || mkdir((root + "/www/dea").c_str(), 0755) != 0 ||
      mkdir((root + "/peer").c_str(), 0755) != 0 ||
      mkdir((root + "/peer/dea").c_str(), 0755) != 0) {
    perror("bench-deadel: the fixture files");
    return 1;
  }
  const pid_t kernel =
      bench::start_kernel(STANDIN_KERNEL, {"--spool", spool, "--data", root + "/data", "--logins",
                                           root + "/logins", "--log", log, "DB1"});
  if (kernel < 0) {
    fprintf(stderr, "bench-deadel: the stand-in kernel did not start\n");
    return 1;
  }
  int rc = 1;
  std::string script = "connect - DB1 DEUSER secret\ndeadm\n";
  for (int i = 0; i < kForms; ++i) {
    const std::string table = "COLL" + std::to_string(i);
    script += "table " + table + "\nregister " + form_name(i) + " " + table +
              " - DB1 DEUSER secret\nform " + root + "/www dea " + form_name(i) + "\n";
  }
  bool ok = write_file(spool + "config/odbc.ini", "[lorva]\nServerDB = DB1\n");
  std::string cryptname;
  if (ok) run(FIXTURE_PROGRAM, {}, script, &ok);
  ok = ok && copy_database(root + "/data/DB1.db", root + "/peer.db", &cryptname);
  for (int i = 0; ok && i < kForms; ++i) {
    ok = write_file(root + "/peer/dea/" + form_name(i), "<FORM></FORM>\n");
  }
  if (!ok) {
    fprintf(stderr, "bench-deadel: the forms could not be registered\n");
  } else {
    const size_t before = bench::orders_logged(log);
    const double gateway = delete_all(LORVA_PROGRAM, {});
    const size_t orders = bench::orders_logged(log) - before;
    const double peer =
        gateway < 0 ? -1
                    : delete_all(PEER_PROGRAM, {"PEER_DATABASE=" + root + "/peer.db",
                                                "PEER_HTTPROOT=" + root + "/peer",
                                                "PEER_DEAROOT=dea", "PEER_NODE=", "PEER_DB=DB1",
                                                "PEER_USER=DEUSER", "PEER_CRYPTNAME=" + cryptname});
    if (gateway > 0 && peer > 0) {
      printf("%-64s %8.1f deletes/s\n", "lorva-deadel over local IPC to the stand-in kernel",
             kForms / gateway);
      printf("%-64s %8.1f deletes/s\n", "minimal C CGI on SQLite directly", kForms / peer);
      printf("%-64s %8.2f\n", "ratio of the rates (gateway / minimal)", peer / gateway);
      printf("%-64s %8.1f\n", "kernel orders per request", static_cast<double>(orders) / kForms);
      rc = 0;
    }
  }
  bench::stop_kernel(kernel);
  return rc;
}

}  // namespace

int main() {
  const std::string root = bench::make_temp_dir("bench-deadel");
  if (root.empty()) {
    perror("mkdtemp");
    return 1;
  }
  const int rc = bench_in(root);
  bench::remove_tree(root);
  return rc;
}
