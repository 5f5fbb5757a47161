// lighttpd as a child process of a test, and a small HTTP client.
#include "testing/http_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "testing/test_support.h"

namespace lorva_test {

namespace {

constexpr char kLighttpd[] = "/usr/sbin/lighttpd";

// A lighttpd string literal: backslashes and double quotes escaped.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A port of 127.0.0.1 that nothing listens on right now.
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  // The port in the address is still 0, so the kernel picks an unused one and getsockname reads it
  // back. The socket never listens and is closed before returning; 0 means failure, and start()
  // skips it.
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  close(fd);
  return port;
}

// A connection to 127.0.0.1:port with receive and send limits, or -1.
int connect_to(int port, int seconds) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval limit{seconds, 0};
  // The limits hold for each single receive or send, not for a whole exchange. On Linux the send
  // limit also bounds connect().
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool write_whole(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may reach the file only in fclose, so its result counts as well. It stands
  // first in the condition so that the file is closed even after a short write.
  return std::fclose(f) == 0 && ok;
}

// The parent of the process named by its /proc entry, 0 when unknown.
pid_t parent_of(const char* pid) {
  const std::string stat = std::string("/proc/") + pid + "/stat";
  FILE* f = std::fopen(stat.c_str(), "r");
  if (f == nullptr) return 0;
  char line[512];
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!read) return 0;
  // "pid (name) state ppid ...": the name may hold blanks and parentheses.
  const char* close = std::strrchr(line, ')');
  if (close == nullptr) return 0;
  char state = 0;
  int ppid = 0;
  // Scanning starts behind the last parenthesis: "42 (a) b) S 7" leaves " S 7", which gives state
  // S and parent 7.
  return std::sscanf(close + 1, " %c %d", &state, &ppid) == 2 ? ppid : 0;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

bool HttpServer::start(const HttpServerConfig& config, std::string* error) {
  if (access(kLighttpd, X_OK) != 0) {
    *error = std::string(kLighttpd) + " is missing (scripts/install-deps installs it)";
    return false;
  }
  // Another process may take the port between the look and the bind: then
  // lighttpd ends at once, and another port is tried.
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int port = free_port();
    // Each failed attempt overwrites *error, so after several failures the caller sees the last
    // one.
    if (port != 0 && start_on(port, config, error)) return true;
  }
  return false;
}

bool HttpServer::start_on(int port, const HttpServerConfig& config, std::string* error) {
  dir_ = config.dir;
  const std::string cgi = dir_ + "/cgi-bin";
  mkdir(cgi.c_str(), 0700);
  for (const auto& [name, path] : config.programs) {
    const std::string link = cgi + "/" + name;
    // A link left by an earlier attempt would make symlink() fail with EEXIST, and start() can
    // come through here up to ten times. The mkdir result is ignored for the same reason: the
    // directory may already exist.
    unlink(link.c_str());
    if (symlink(path.c_str(), link.c_str()) != 0) {
      *error = "cannot link " + link + ": " + std::strerror(errno);
      return false;
    }
  }
  std::string conf =
      "server.modules = (\"mod_alias\", \"mod_cgi\", \"mod_setenv\")\n"
      "server.document-root = " +
      quoted(config.document_root) +
      "\n"
      "server.bind = \"127.0.0.1\"\n"
      "server.port = " +
      std::to_string(port) +
      "\n"
      "server.errorlog = " +
      quoted(dir_ + "/error.log") +
      "\n"
      "server.upload-dirs = (" +
      quoted(dir_) +
      ")\n"
      "server.max-connections = 256\n"
      "mimetype.assign = (\".htm\" => \"text/html\", \".html\" => \"text/html\")\n"
      "alias.url = (\"/cgi-bin/\" => " +
      quoted(cgi + "/") +
      ")\n"
      "$HTTP[\"url\"] =~ \"^/cgi-bin/\" { cgi.assign = (\"\" => \"\") }\n";
  if (!config.environment.empty()) {
    conf += "setenv.add-environment = (";
    // Empty before the first pair and a comma afterwards: A=1 and B=2 give "A" => "1", "B" => "2".
    const char* sep = "";
    for (const auto& [name, value] : config.environment) {
      conf += sep + quoted(name) + " => " + quoted(value);
      sep = ", ";
    }
    conf += ")\n";
  }
  const std::string conf_path = dir_ + "/lighttpd.conf";
  if (!write_whole(conf_path, conf)) {
    *error = "cannot write " + conf_path + ": " + std::strerror(errno);
    return false;
  }

  // The argument strings are built before the fork, so the child has nothing left to do but execve
  // or _exit. With -D lighttpd stays in the foreground, which keeps pid_ the server's own process;
  // a daemon would detach and leave waitpid and stop() with the wrong one.
  std::string program = kLighttpd;
  std::string flag_d = "-D";
  std::string flag_f = "-f";
  char* argv[] = {program.data(), flag_d.data(), flag_f.data(),
                  const_cast<char*>(conf_path.c_str()), nullptr};
  // The server inherits nothing from the test's environment; variables for the programs come from
  // config.environment through the setenv lines above.
  char* envp[] = {nullptr};
  pid_ = fork();
  if (pid_ < 0) {
    *error = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  if (pid_ == 0) {
    execve(argv[0], argv, envp);
    // _exit skips the exit handlers and stdio buffers copied from the test process. The parent
    // then sees a child that has ended, as with a failed bind.
    _exit(127);
  }
  port_ = port;
  // The wait ends with true in two cases: the child has ended, which sets pid_ to -1, or the port
  // accepts a connection. The test of pid_ below tells them apart.
  bool up = wait_until(
      [&] {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          return true;
        }
        int fd = connect_to(port, 1);
        if (fd < 0) return false;
        close(fd);
        return true;
      },
      std::chrono::seconds(20));
  if (up && pid_ > 0) return true;
  *error = "lighttpd did not start: " + error_log();
  // Only a child that is still running after the timeout needs stopping; one that ended was
  // already reaped in the wait.
  if (pid_ > 0) stop();
  return false;
}

// Returns the raw wait status, to be taken apart with WIFEXITED and the like, or -1 when no child
// is running.
int HttpServer::stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = -1;
  // 3000 rounds of 10 ms give the server about 30 seconds to end on SIGTERM before SIGKILL
  // follows.
  for (int waited = 0; waited < 3000; ++waited) {
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    // An error other than EINTR means there is no such child to wait for, so the loop ends and
    // status keeps its initial -1.
    if (r == pid_ || (r < 0 && errno != EINTR)) {
      pid_ = -1;
      return status;
    }
    usleep(10 * 1000);
  }
  ::kill(pid_, SIGKILL);
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status;
}

std::string HttpServer::error_log() const {
  return file_exists(dir_ + "/error.log") ? read_file(dir_ + "/error.log") : std::string();
}

HttpServer::~HttpServer() {
  if (pid_ > 0) stop();
}

HttpResponse http_request(int port, const std::string& method, const std::string& target,
                          const std::string& body, const std::string& content_type) {
  HttpResponse r;
  int fd = connect_to(port, 120);
  if (fd < 0) {
    r.error = std::string("connect: ") + std::strerror(errno);
    return r;
  }
  // HTTP/1.0 without keep-alive makes the server close the connection after the response. The
  // receive loop below relies on that, as it reads until end of stream and does not look at
  // Content-Length.
  std::string request =
      method + " " + target + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  // A POST with an empty body still announces its length, as Content-Length: 0.
  if (!body.empty() || method == "POST") {
    request += "Content-Type: " + content_type +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  }
  request += "\r\n" + body;
  for (size_t sent = 0; sent < request.size();) {
    // send() may take only part of the request, hence the loop. MSG_NOSIGNAL turns a connection
    // closed by the server into an error return, where SIGPIPE would end the test program.
    ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      r.error = std::string("send: ") + std::strerror(errno);
      close(fd);
      return r;
    }
    sent += static_cast<size_t>(n);
  }
  std::string raw;
  char buf[8192];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n == 0) break;
    // An expired receive limit also arrives here, as EAGAIN, and is reported as an error; what was
    // received so far is dropped.
    if (n < 0) {
      if (errno == EINTR) continue;
      r.error = std::string("recv: ") + std::strerror(errno);
      close(fd);
      return r;
    }
    raw.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  const size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos || raw.compare(0, 5, "HTTP/") != 0) {
    r.error = "no HTTP response: " + raw.substr(0, 200);
    return r;
  }
  r.body = raw.substr(end + 4);
  const std::string head = raw.substr(0, end);
  size_t line_end = head.find("\r\n");
  const std::string status_line = head.substr(0, line_end);
  const size_t blank = status_line.find(' ');
  // In "HTTP/1.0 404 Not Found" the first blank is at 8, and atoi reads 404 from 9 and stops at
  // the next blank.
  r.status = blank == std::string::npos ? 0 : std::atoi(status_line.c_str() + blank + 1);
  while (line_end != std::string::npos) {
    const size_t start = line_end + 2;
    // The head was cut before the blank line, so its last header has no line end: find gives npos,
    // the rest of the head is taken, and the loop ends after it.
    line_end = head.find("\r\n", start);
    const std::string line =
        head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t value = colon + 1;
    while (value < line.size() && line[value] == ' ') ++value;
    // Names are stored in lower case, so lookups must use lower case; a repeated header replaces
    // the earlier value.
    r.headers[lower(line.substr(0, colon))] = line.substr(value);
  }
  r.ok = true;
  return r;
}

int processes_running(const std::string& path, pid_t parent) {
  char want[PATH_MAX];
  // The exe links in /proc show resolved paths, so symbolic links in the given path must be
  // resolved before comparing. A path that does not exist counts as 0.
  if (realpath(path.c_str(), want) == nullptr) return 0;
  int count = 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  while (dirent* e = readdir(proc)) {
    if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
    char exe[PATH_MAX];
    const std::string link = std::string("/proc/") + e->d_name + "/exe";
    // readlink adds no terminating zero, so one byte is kept free for it. It fails for processes
    // that have ended or may not be inspected, and those are not counted.
    ssize_t n = readlink(link.c_str(), exe, sizeof exe - 1);
    if (n <= 0) continue;
    exe[n] = '\0';
    if (std::strcmp(exe, want) != 0) continue;
    // With parent 0 every match counts. Otherwise a process whose parent cannot be read yields 0
    // and is left out.
    if (parent != 0 && parent_of(e->d_name) != parent) continue;
    ++count;
  }
  closedir(proc);
  return count;
}

}  // namespace lorva_test
