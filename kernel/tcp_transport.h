// The kernel side of the remote TCP session: one listening port that serves
// the address request, the connect, the session itself, cancel and dump.
// Each accepted connection gets a thread of its own and is dispatched by the
// message class of its first packet:
//   41 address request: answered with class 42 and no port argument, so the
//      client stays on this port for its connect;
//   1  connect request: answered with class 2 and a kernel reference; the
//      connection then carries the session's requests (reassembled from
//      their segments) and replies (cut at the session's maximum packet
//      size) until the client closes it;
//   31 cancel: marks the running order of the session with that kernel
//      reference as cancelled (it is still answered);
//   32 dump: noted in the log.
// Connect and address replies go out with one send each, since the client
// takes them with one receive.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/kernel_config.h"
#include "kernel/order_handler.h"

struct TcpTransport;

// Binds the port of cfg.tcp (on the loopback address), writes the port
// bound to cfg.tcp.port_file when one is named and starts serving. Returns
// null with a message when the port cannot be served.
TcpTransport* tcp_transport_start(const KernelConfig& cfg, OrderHandler handler,
                                  std::string* error);

// The port being served (host byte order).
uint16_t tcp_transport_port(const TcpTransport* t);

// Closes the port and every session's connection, and stops the threads.
void tcp_transport_stop(TcpTransport* t);
