// The stand-in database kernel: serves one server database to the client
// stack's sessions until SIGTERM, SIGINT or SIGHUP, then breaks every open
// session and removes its own objects.
#include <signal.h>

#include <cstdio>
#include <string>

#include "kernel/kernel_config.h"
#include "kernel/kernel_log.h"
#include "kernel/local_transport.h"
#include "kernel/tcp_transport.h"
#include "kernel/order_handler.h"

int main(int argc, char** argv) {
  KernelConfig cfg;
  std::string error;
  if (!parse_kernel_args(argc, argv, &cfg, &error)) {
    fprintf(stderr, "standin-kernel: %s\n%s", error.c_str(), kernel_usage());
    return 2;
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

  OrderHandler handler = echo_order_handler();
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
