// A real HTTP server for the tests: lighttpd, started in the foreground on a
// free loopback port with a configuration generated for the test (CGI
// programs below /cgi-bin/, the environment they get), and stopped again;
// and a small HTTP client to talk to it.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

namespace lorva_test {

struct HttpServerConfig {
  // The server's own files (configuration, error log, the cgi-bin folder)
  // go below this existing directory.
  std::string dir;
  // The document root.
  std::string document_root;
  // The CGI programs: /cgi-bin/<name> runs the program at its path.
  std::map<std::string, std::string> programs;
  // The environment of every CGI program, beside the request's own
  // variables (the server passes nothing else of its own environment).
  std::map<std::string, std::string> environment;
};

class HttpServer {
 public:
  // Writes the configuration and starts /usr/sbin/lighttpd -D on a free
  // port of 127.0.0.1; true once it accepts connections. False with a
  // reason when it cannot be started.
  bool start(const HttpServerConfig& config, std::string* error);
  // SIGTERM and wait (SIGKILL after 30 seconds); the raw wait status, -1
  // when it was not running.
  int stop();
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  int port() const { return port_; }
  // What the server wrote to its error log (also the CGI programs'
  // standard error).
  std::string error_log() const;
  ~HttpServer();

 private:
  bool start_on(int port, const HttpServerConfig& config, std::string* error);
  pid_t pid_ = -1;
  int port_ = 0;
  std::string dir_;
};

struct HttpResponse {
  bool ok = false;                             // a whole response was read
  int status = 0;                              // of the status line
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string error;  // why there is no response
};

// One HTTP/1.0 request to 127.0.0.1:port; the body, when not empty, is sent
// with its Content-Length and the content type. Waits at most two minutes.
HttpResponse http_request(int port, const std::string& method, const std::string& target,
                          const std::string& body = std::string(),
                          const std::string& content_type = "application/x-www-form-urlencoded");

// The processes that run the program at `path` (their /proc/<pid>/exe),
// of the parent `parent` only when it is not 0.
int processes_running(const std::string& path, pid_t parent = 0);

}  // namespace lorva_test
