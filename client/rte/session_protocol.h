// The table of operations through which the session layer reaches a
// protocol: local System V IPC with a kernel on this host, or TCP with a
// kernel's network server. The session layer does all checks of the session
// table and the state machine; a protocol only moves the bytes of the one
// session it is given.
//
// Contract of every operation:
// - `session` is the record to work on. For connect, release, clear,
//   request, receive, dump and cleanup it is the current session
//   (sql03_condat); cancel gets the session it cancels, which may differ.
// - `errtext` is the caller's 40-character field, already blank. On failure
//   write the text of the failing step with sql47_ctop(errtext, "...", 40)
//   and write the diagnostic lines with sqlrtemsg8 and friends.
// - The return value is the result byte: 0 ok, 2 task limit, 5 database not
//   running, 1 any other failure of the protocol, or the kernel's own code.
//
// Operations:
// - connect(session, service, errtext): opens the connection of a cleared
//   record (servernode/serverdb filled, own_reference set) and fills its
//   protocol part and kernel_reference (TCP also max_packet_size and
//   peer_swap_type). A failed connect leaves no object behind. While it
//   waits, an interrupted system call ends the attempt with result 1 when
//   sql03_timeout is set (the alarm went off, or SIGHUP/SIGTERM arrived);
//   otherwise the wait goes on.
// - release(session, errtext): tells the kernel where the protocol can and
//   frees every object of the session.
// - clear(session, errtext): in a forked child: lets go of the session's
//   objects (detach, close) without telling the kernel or removing anything
//   shared.
// - request(session, errtext): sends the packet at session->request_packet;
//   its header is filled (max_send_len is the message length).
// - receive(session, errtext): waits for the reply and writes it to
//   session->reply_packet. Returns the failure, or 0 with the reply in place
//   (the session layer reads the reply header's return code itself). When
//   a wait is interrupted, call sql03_signal_work() and wait again: a SIGINT
//   meanwhile is answered there with a cancel of the session (a SIGINT
//   still unanswered when the receive returns is dropped: its order is
//   answered).
// - cancel(session, errtext): asks the kernel to cancel the outstanding order.
// - dump(session, errtext): asks the kernel for a dump.
// - cleanup(session): may be nullptr. Removes the local objects of a session
//   whose connect was interrupted by SIGHUP/SIGTERM; idempotent (ids that
//   are -1 are skipped).
//
// Wiring: the session layer takes the tables below as soon as the header
// that declares them exists in this folder; the file that implements a
// protocol defines its table and declares it in that header:
//   local IPC: "client/rte/local_session.h"
//              extern const sql03_protocol_ops sql33_protocol;
//   TCP:       "client/rte/remote_session.h"
//              extern const sql03_protocol_ops sql23_protocol;
// Until a table exists, a session that needs that protocol fails its connect
// with result 1 ("unsupported protocol"). sql03_set_protocol replaces a
// table at run time (a scripted protocol in tests).
#pragma once

#include <cstdint>

#include "client/rte/session.h"

struct sql03_protocol_ops {
  const char* name;  // for diagnostics: "local", "tcp", "scripted"
  uint8_t (*connect)(sql03_connection_record* session, uint8_t service, char* errtext);
  uint8_t (*release)(sql03_connection_record* session, char* errtext);
  uint8_t (*clear)(sql03_connection_record* session, char* errtext);
  uint8_t (*request)(sql03_connection_record* session, char* errtext);
  uint8_t (*receive)(sql03_connection_record* session, char* errtext);
  uint8_t (*cancel)(sql03_connection_record* session, char* errtext);
  uint8_t (*dump)(sql03_connection_record* session, char* errtext);
  void (*cleanup)(sql03_connection_record* session);  // may be nullptr
};

// The table of a protocol (sql03_protocol_local or sql03_protocol_tcp), or
// nullptr when it is not plugged in.
const sql03_protocol_ops* sql03_get_protocol(uint8_t protocol);

// Replaces the table of a protocol; nullptr restores the built-in one (which
// may be none). Returns the table that was in place. For tests.
const sql03_protocol_ops* sql03_set_protocol(uint8_t protocol, const sql03_protocol_ops* ops);

// Work that signal catchers leave to normal context: a SIGINT that arrived
// while a reply was awaited is answered here with the cancel of the
// receiving session. Protocols call it after every interrupted wait of a
// receive.
void sql03_signal_work();
