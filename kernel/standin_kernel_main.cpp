// The stand-in database kernel: serves one server database to the client
// stack's sessions until SIGTERM, SIGINT or SIGHUP, then breaks every open
// session and removes its own objects.
#include <signal.h>

#include <cstdio>
#include <string>

#include "kernel/kernel_config.h"
#include "kernel/kernel_log.h"
#include "kernel/local_transport.h"
#include "kernel/logins.h"
#include "kernel/order_handler.h"
#include "kernel/sql_handler.h"
#include "kernel/tcp_transport.h"

int main(int argc, char** argv) {
  KernelConfig cfg;
  std::string error;
  if (!parse_kernel_args(argc, argv, &cfg, &error)) {
    fprintf(stderr, "standin-kernel: %s\n%s", error.c_str(), kernel_usage());
    return 2;
  }
  if (cfg.help) {
    fputs(kernel_help(), stdout);
    return 0;
  }
  if (!cfg.log_path.empty() && !kernel_log_open(cfg.log_path)) {
    fprintf(stderr, "standin-kernel: cannot open log %s\n", cfg.log_path.c_str());
    return 1;
  }
  // The stop signals are taken by sigwait below; every thread inherits the
  // mask, so none of them is interrupted by one.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // Without a data directory every order is answered with its own bytes,
  // which is what the transports' tests want.
  OrderHandler handler = echo_order_handler();
  if (!cfg.data_dir.empty()) {
    SqlKernelSettings settings;
    settings.database_path = database_file(cfg.data_dir, cfg.dbname);
    settings.lock_timeout_ms = cfg.lock_timeout_ms;
    settings.faults = cfg.order_faults;
    if (!read_logins(cfg.logins_path, &settings.logins, &error) ||
        !prepare_database(cfg.data_dir, settings.database_path, &error)) {
      fprintf(stderr, "standin-kernel: %s\n", error.c_str());
      return 1;
    }
    kernel_log("database %s in %s, %zu logins", cfg.dbname.c_str(),
               settings.database_path.c_str(), settings.logins.size());
    handler = sql_order_handler(settings);
  }
  LocalTransport* local = nullptr;
  if (cfg.local) {
    local = local_transport_start(cfg, handler, &error);
    if (local == nullptr) {
      fprintf(stderr, "standin-kernel: %s\n", error.c_str());
      return 1;
    }
  }
  TcpTransport* tcp = nullptr;
  if (cfg.tcp.port >= 0) {
    tcp = tcp_transport_start(cfg, handler, &error);
    if (tcp == nullptr) {
      fprintf(stderr, "standin-kernel: %s\n", error.c_str());
      if (local != nullptr) local_transport_stop(local);
      return 1;
    }
  }
  // Tells a waiting test that the kernel is ready.
  printf("ready\n");
  fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  kernel_log("signal %d: stopping", sig);
  if (tcp != nullptr) tcp_transport_stop(tcp);
  if (local != nullptr) local_transport_stop(local);
  kernel_log_close();
  return 0;
}
