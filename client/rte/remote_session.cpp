// The TCP protocol of the session layer (see remote_session.h): service and
// host look-ups, the address request and the connect packets, requests and
// replies cut into segments of the connection's maximum packet size, cancel
// and dump on connections of their own.
//
// Every field of a packet that a peer sent is read only after checking it
// against the bytes received; a length that cannot be right ends the
// session's connection, like a lost connection.
#include "client/rte/remote_session.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/rte/blank_fields.h"
#include "client/rte/byte_fields.h"
#include "client/rte/diagnostics.h"

namespace {

constexpr int32_t kMsg = -11987;
constexpr int32_t kWanted = sql03_max_packet;  // socket buffers asked for
// The first of several segments announces how many follow: 256 segments give 255, the largest
// value of a byte.
constexpr size_t kMaxSegments = 256;           // the residual count is a byte

// Kept for the life of the process once found, so the environment and the services file are
// consulted again only after sql42_forget_serv_port.
uint16_t serv_port = 0;   // the service's port, host byte order; 0 until found
// Shared by the unknown-service and unknown-host failures; a later failure overwrites the earlier
// text.
char lookup_text[256];    // texts of failed look-ups

void close_socket(int* sd) {
  // The descriptor is set to -1 after closing, so a second call does nothing and cannot close a
  // number that has been given out again.
  if (*sd >= 0) close(*sd);
  *sd = -1;
}

// The text of a server's nonzero return code in a connect or address reply.
const char* refusal_text(int16_t code) {
  if (code == 1 || code == 3) return "protocol error";
  if (code == 2) return "task limit";
  return "database not running";
}

// A server's return code as a result byte. A code whose low byte is 0 is
// still a failure: it must not read as success.
uint8_t code_result(int16_t code) {
  // Code 2 stays 2. Code 256 has the low byte 0 and becomes 1, and -1 becomes 255.
  uint8_t r = static_cast<uint8_t>(code & 0xFF);
  return r != 0 ? r : 1;
}

// Finds the first argument entry of `type` inside the received arguments.
// An entry that runs beyond them ends the walk.
bool find_argument(const sql42_conpkt_info& info, uint8_t type, size_t* at, size_t* length) {
  // An entry is a length byte, a type byte and the data; the length counts all of them. The length
  // handed back therefore includes the two leading bytes, and the data starts at *at + 2.
  const uint8_t* args = info.arguments;
  size_t size = info.arguments_length;
  size_t pos = 0;
  while (args != nullptr && pos + 2 <= size) {
    size_t len = args[pos];
    // A length of 0 would keep the walk in place for ever, and 1 leaves no room for the type. The
    // loop condition keeps size - pos from going below zero.
    if (len <= 1 || len > size - pos) break;
    if (args[pos + 1] == type) {
      *at = pos;
      *length = len;
      return true;
    }
    pos += len;
  }
  return false;
}

int put_argument(uint8_t* packet, size_t size, uint8_t type, const void* data, size_t len) {
  // The packet's own length field tells where the next entry goes, so entries can be added one
  // after another without a separate position.
  size_t current = get_native16(packet + sql42_off_length);
  size_t entry = len + 2;
  // The entry's length must fit one byte, and the entry must fit the caller's array. On -1 the
  // packet is unchanged, so it can still be sent without the entry.
  if (entry > 255 || current < sql42_conpkt_fixed || current + entry > size) return -1;
  packet[current] = static_cast<uint8_t>(entry);
  packet[current + 1] = type;
  memcpy(packet + current + 2, data, len);
  // Three fields count the arguments: the packet length, the message length and the body length.
  // All grow together, because the receiver takes the extent of the arguments from the body
  // length.
  put_native16(packet + sql42_off_length, static_cast<uint16_t>(current + entry));
  put_native16(packet + sql42_off_max_send_len,
               static_cast<uint16_t>(get_native16(packet + sql42_off_max_send_len) + entry));
  put_native16(packet + sql42_off_body_length,
               static_cast<uint16_t>(get_native16(packet + sql42_off_body_length) + entry));
  return 0;
}

// The power of two just below the highest power of two not above `size`.
int next_buffer_size(int size) {
  // For 40000 the loop stops at 32768 and the result is 16384; 32768 itself also gives 16384. The
  // result is smaller than the argument, so set_buffer makes progress with each refusal.
  int p = 1;
  while (p <= size / 2) p *= 2;
  return p / 2;
}

// Asks for a socket buffer of *size bytes, smaller ones while the system
// refuses the size as invalid.
bool set_buffer(int sd, int option, int* size) {
  int want = *size;
  for (;;) {
    if (setsockopt(sd, SOL_SOCKET, option, &want, sizeof want) == 0) {
      *size = want;
      return true;
    }
    // Any error other than an invalid size would come back for smaller sizes as well, so the
    // attempts end.
    if (errno != EINVAL) return false;
    want = next_buffer_size(want);
    // A buffer no larger than the packet header could not carry data.
    if (want <= sql03_header_size) return false;
  }
}

// Waits for a connect that a signal interrupted; false (errno set) when it
// failed or the attempt must end.
bool finish_connect(int sd) {
  for (;;) {
    pollfd p{sd, POLLOUT, 0};
    int n = poll(&p, 1, -1);
    if (n < 0) {
      // A signal merely restarts the wait, unless sql03_timeout says that the attempt is over.
      if (errno == EINTR && !sql03_timeout) continue;
      return false;
    }
    int err = 0;
    socklen_t len = sizeof err;
    // A socket also becomes writable when its connect has failed. SO_ERROR tells which of the two
    // happened.
    if (getsockopt(sd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return false;
    if (err != 0) {
      // The caller takes the reason from errno, including the test for a refused connection.
      errno = err;
      return false;
    }
    return true;
  }
}

// Waits until the socket has bytes to read (or its end). SIGINT gets
// through only inside the wait: one that came since the last look (before
// the first wait, too) is answered with a cancel first, and one that comes
// later ends the wait, so that none is left unanswered while the receive
// waits. False with errno set when the wait failed or was interrupted.
bool wait_readable(int sd) {
  sigset_t sigint, old;
  sigemptyset(&sigint);
  sigaddset(&sigint, SIGINT);
  // SIGINT is held back before the look for signals. Without this, one arriving between the look
  // and the wait would go unnoticed until the server answered.
  pthread_sigmask(SIG_BLOCK, &sigint, &old);
  // Deals with signals that have already come in; this has to happen before the wait begins.
  sql03_signal_work();
  pollfd p{sd, POLLIN, 0};
  // ppoll puts the old mask in place and starts waiting in one step, so a SIGINT held back until
  // now interrupts it with EINTR.
  int n = ppoll(&p, 1, nullptr, &old);
  // Restoring the mask may change errno, and receive_segment needs the value that ppoll left.
  int err = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = err;
  return n > 0;
}

// Receives one packet or segment into `area`: the 20-byte header first,
// then as many bytes as its length announces (at most `largest`), so that
// no read takes bytes of the next segment. `within` tells that earlier
// segments of the message have come: an end of the connection then breaks
// the message. The header's 16-bit fields are converted in place.
uint8_t receive_segment(int* sd, uint8_t* area, size_t largest, int32_t swap_type, bool within,
                        sql03_packet_header* header, char* errtext) {
  size_t held = 0;
  // Just the header is asked for at first. Its length field then sets how much more to read, which
  // leaves the next segment in the socket.
  size_t expected = sql03_header_size;
  bool have_header = false;
  while (held < expected) {
    // Bytes already there are taken at once; only an empty socket is waited on.
    ssize_t n = recv(*sd, area + held, expected - held, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (wait_readable(*sd)) continue;
      // A wait that ended early is handled like a failed receive. With EINTR in errno the loop
      // goes on; any other error closes the connection.
      n = -1;
    }
    if (n > 0) {
      held += static_cast<size_t>(n);
      if (!have_header && held == sql03_header_size) {
        have_header = true;
        // The header still has the peer's byte order here, so the length is converted on its own
        // for the check.
        size_t length = sql42_unpack_int2(swap_type, get_native16(area + 0));
        // The upper limit keeps the following reads within the area. A length below the header
        // size would end the loop with a segment that cannot be genuine; an unknown swap type also
        // lands here, as the converted length is then 0.
        if (length > largest || length < sql03_header_size) {
          sqlrtemsg7(kMsg, "sql42_rcvpkt: illegal packet length %d \n", static_cast<int>(length));
          sql_set_errtext(errtext, "received a garbled packet");
          close_socket(sd);
          return 1;
        }
        expected = length;
      }
      continue;
    }
    if (n == 0) {
      // An end before the first byte of a message is an orderly close by the peer. An end after
      // some bytes, or between the segments of a message, means that data was lost. Both close the
      // socket, only the texts differ.
      if (held == 0 && !within) {
        sql_set_errtext(errtext, "connection closed by communication partner");
        sqlrtemsg8(kMsg, "%s \n", "connection closed by communication partner");
      } else {
        sql_set_errtext(errtext, "connection broken");
        sqlrtemsg8(kMsg, "sql42_rcvpkt: %s \n", "connection broken");
      }
      close_socket(sd);
      return 1;
    }
    // The bytes held so far stay in place and reading goes on behind them.
    if (errno == EINTR) {
      sqlrtemsg9(kMsg, "sql42_rcvpkt: interrupted, continuing \n");
      continue;
    }
    sqlrtemsg8(kMsg, "sql42_rcvpkt: socket recv error, %s\n", sqlerrs());
    sql_set_errtext(errtext, "socket recv error");
    close_socket(sd);
    return 1;
  }
  sql03_get_header(area, header);
  header->length = sql42_unpack_int2(swap_type, header->length);
  header->max_send_len = sql42_unpack_int2(swap_type, header->max_send_len);
  header->return_code =
      static_cast<int16_t>(sql42_unpack_int2(swap_type, static_cast<uint16_t>(header->return_code)));
  // The converted header is written back, so whoever reads the area later finds it in this
  // machine's order.
  sql03_put_header(area, *header);
  return 0;
}

// Sends `len` bytes from one contiguous area.
uint8_t send_all(int* sd, const uint8_t* data, size_t len, char* errtext) {
  size_t done = 0;
  while (done < len) {
    // Without a socket the send counts as failed and errno is not consulted. MSG_NOSIGNAL turns a
    // vanished peer into the error EPIPE instead of a SIGPIPE that could end the process.
    ssize_t n = *sd >= 0 ? send(*sd, data + done, len - done, MSG_NOSIGNAL) : -1;
    if (n >= 0) {
      // A send may take just part of the data; the loop continues behind it.
      done += static_cast<size_t>(n);
      continue;
    }
    if (*sd >= 0 && errno == EINTR) {
      sqlrtemsg9(kMsg, "sql42_sndpkt: interrupted, continuing \n");
      continue;
    }
    if (*sd >= 0 && (errno == ECONNRESET || errno == EPIPE)) {
      sqlrtemsg8(kMsg, "sql42_sndpkt: connection closed by server\n");
      sql_set_errtext(errtext, "connection closed by server");
    } else {
      sqlrtemsg8(kMsg, "sql42_sndpkt: socket send error: %s\n",
                 *sd >= 0 ? sqlerrs() : "no connection");
      sql_set_errtext(errtext, "socket send error");
    }
    // Part of a segment may already have gone out, so the peer could no longer tell where the next
    // one starts. The connection is given up.
    close_socket(sd);
    return 1;
  }
  return 0;
}

bool parse_port(const char* text, uint16_t* port) {
  char* end = nullptr;
  errno = 0;
  long v = strtol(text, &end, 10);
  // Rejects an empty text, trailing characters, overflow and numbers outside 1 to 65535.
  if (errno != 0 || end == text || *end != '\0' || v < 1 || v > 65535) return false;
  // strtol also accepts leading white space and a sign, so " 80" and "+80" pass the test above and
  // are turned away here.
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  *port = static_cast<uint16_t>(v);
  return true;
}

uint8_t fail_unknown_service(char* errtext) {
  sqlrtemsg8(kMsg, "sql43_gsbn: unknown service '%s' (see /etc/services) \n", "sql30");
  snprintf(lookup_text, sizeof lookup_text, "unknown service '%s' (see /etc/services)", "sql30");
  sql_set_errtext(errtext, lookup_text);
  return 1;
}

// A connect packet of our own, sent on a connection of its own (cancel and
// dump); the connection is closed without waiting for an answer.
uint8_t send_on_new_connection(const sockaddr_in* address, uint8_t message_class,
                               const sql03_connection_record* session, char* errtext) {
  // The session's own socket is not used. The request goes out on a short-lived connection, which
  // is closed whether or not the send succeeded.
  int sd = -1;
  int32_t max = 0;
  uint8_t rc = sql42_connect_server(address, &sd, &max, errtext);
  if (rc != 0) return rc;
  uint8_t packet[sql42_conpkt_size];
  // The two references tell the server which session is meant: ours as the sender, the kernel's as
  // the receiver.
  size_t len = sql42_create_conpkt(packet, message_class,
                                   static_cast<uint32_t>(session->own_reference),
                                   static_cast<uint32_t>(session->kernel_reference), 0, 0,
                                   sql03_max_packet, session->serverdb, "");
  rc = sql42_send_conpkt(sd, packet, len, errtext);
  close_socket(&sd);
  return rc;
}

}  // namespace

// ---- Byte order -----------------------------------------------------------------------

int32_t sql42_swap_type() {
  // 65536 is 0x00010000, so a single byte of it is 1 and its index shows the byte order. A machine
  // storing the low byte first has it at index 2, one storing the high byte first at index 1.
  const int32_t value = 65536;
  uint8_t image[4];
  memcpy(image, &value, 4);
  for (int32_t i = 0; i < 4; ++i) {
    if (image[i] == 1) return i;
  }
  return -1;
}

uint16_t sql42_unpack_int2(int32_t swap_type, uint16_t value) {
  switch (swap_type) {
    // The choice depends on the peer's type alone, which fits a host storing the low byte first.
    // 0x0114 from a peer of type 1 becomes 0x1401.
    case 1:
      return static_cast<uint16_t>((value >> 8) | (value << 8));
    case 2:
    case 3:
      return value;
    default:
      sqlrtemsg8(kMsg, "sql42_unpack_int2: illegal swap type %d \n", swap_type);
      // With 0 as the value, length checks such as those in receive_segment fail, so an unknown
      // order ends in a refused packet.
      return 0;
  }
}

// ---- Connect packets -----------------------------------------------------------------------

size_t sql42_create_conpkt(uint8_t* packet, uint8_t message_class, uint32_t sender_reference,
                           uint32_t receiver_reference, int16_t return_code, uint8_t service,
                           uint16_t max_segment_size, const char* receiver_db,
                           const char* sender_db) {
  // Clears the fixed part; bytes beyond it are not set until put_argument adds an entry there.
  memset(packet, 0, sql42_conpkt_fixed);
  // Without arguments the packet is as long as its fixed part. Callers that add arguments must
  // fetch the new length from this field before sending.
  put_native16(packet + sql42_off_length, sql42_conpkt_fixed);
  put_native16(packet + sql42_off_max_send_len, sql42_conpkt_fixed);
  packet[sql42_off_protocol_id] = sql42_protocol_id;
  packet[sql42_off_message_class] = message_class;
  put_native32(packet + sql42_off_sender_ref, sender_reference);
  put_native32(packet + sql42_off_receiver_ref, receiver_reference);
  put_native16(packet + sql42_off_return_code, static_cast<uint16_t>(return_code));
  // The fields are stored in this machine's order, and this byte lets the peer convert them.
  packet[sql42_off_swap_type] = static_cast<uint8_t>(sql42_swap_type());
  put_native16(packet + sql42_off_body_length, sql42_body_fixed);
  packet[sql42_off_service] = service;
  packet[sql42_off_constant] = sql42_constant;
  put_native16(packet + sql42_off_max_segment, max_segment_size);
  sql47_ctop(reinterpret_cast<char*>(packet + sql42_off_receiver_db), receiver_db,
             sql42_dbname_width);
  sql47_ctop(reinterpret_cast<char*>(packet + sql42_off_sender_db), sender_db,
             sql42_dbname_width);
  return sql42_conpkt_fixed;
}

int sql42_put_port_no(uint8_t* packet, size_t size, uint16_t port_network_order) {
  // The two bytes are stored as they come, in network order, so the receiver can use them in a
  // socket address without conversion.
  return put_argument(packet, size, sql42_arg_port, &port_network_order, 2);
}

int sql42_put_rem_pid(uint8_t* packet, size_t size, long pid) {
  char text[24];
  int n = snprintf(text, sizeof text, "%ld", pid);
  // The process id travels as decimal text, and the terminating zero is part of the entry.
  return put_argument(packet, size, sql42_arg_rem_pid, text, static_cast<size_t>(n) + 1);
}

int sql42_put_node(uint8_t* packet, size_t size, const char* node) {
  return put_argument(packet, size, sql42_arg_node, node, strlen(node) + 1);
}

bool sql42_extract_conpkt(const uint8_t* packet, size_t received, sql42_conpkt_info* info) {
  // The fixed fields are read below without further checks, so all of their bytes must have
  // arrived.
  if (received < sql42_conpkt_fixed) return false;
  // A single byte has no byte order and can be read first; the 16-bit fields are converted
  // according to it.
  const int32_t swap = packet[sql42_off_swap_type];
  info->swap_type = packet[sql42_off_swap_type];
  info->length = sql42_unpack_int2(swap, get_native16(packet + sql42_off_length));
  info->max_send_len = sql42_unpack_int2(swap, get_native16(packet + sql42_off_max_send_len));
  info->protocol_id = packet[sql42_off_protocol_id];
  info->message_class = packet[sql42_off_message_class];
  // References are taken over unconverted. A peer sends ours back as it got it, so the bytes match
  // here whatever order the peer uses.
  info->sender_reference = get_native32(packet + sql42_off_sender_ref);
  info->receiver_reference = get_native32(packet + sql42_off_receiver_ref);
  info->return_code =
      static_cast<int16_t>(sql42_unpack_int2(swap, get_native16(packet + sql42_off_return_code)));
  info->body_length = sql42_unpack_int2(swap, get_native16(packet + sql42_off_body_length));
  info->service = packet[sql42_off_service];
  info->max_segment_size = sql42_unpack_int2(swap, get_native16(packet + sql42_off_max_segment));
  char field[sql42_dbname_width + 1];
  memcpy(field, packet + sql42_off_receiver_db, sql42_dbname_width);
  sql47_ptoc(info->receiver_db, field, sql42_dbname_width);
  memcpy(field, packet + sql42_off_sender_db, sql42_dbname_width);
  sql47_ptoc(info->sender_db, field, sql42_dbname_width);
  // A body length below the fixed size would wrap round in the subtraction; it counts as no
  // arguments.
  size_t announced = info->body_length > sql42_body_fixed ? info->body_length - sql42_body_fixed : 0;
  size_t have = received - sql42_conpkt_fixed;
  // This points into the caller's packet, so the info can be used only as long as that buffer
  // exists and is unchanged.
  info->arguments = packet + sql42_off_arguments;
  // The smaller value counts. If 20 bytes are announced and 12 came, the walk through the
  // arguments stays within the 12.
  info->arguments_length = announced < have ? announced : have;
  return true;
}

int sql42_get_port_no(const sql42_conpkt_info& info, uint16_t* port_network_order) {
  size_t at = 0, len = 0;
  if (!find_argument(info, sql42_arg_port, &at, &len)) {
    sqlrtemsg9(kMsg, "sql42_getport: no port number in connect packet \n");
    return -1;
  }
  // Length byte, type byte and a two-byte port make exactly 4.
  if (len != 4) {
    sqlrtemsg8(kMsg, "sql42_getport: ill portno arg lgt %d \n", static_cast<int>(len));
    return -1;
  }
  memcpy(port_network_order, info.arguments + at + 2, 2);
  return 0;
}

int sql42_get_rem_pid(const sql42_conpkt_info& info, long* pid) {
  size_t at = 0, len = 0;
  if (!find_argument(info, sql42_arg_rem_pid, &at, &len)) {
    sqlrtemsg9(kMsg, "sql42_getpid: no process id in connect packet \n");
    return -1;
  }
  const char* text = reinterpret_cast<const char*>(info.arguments + at + 2);
  char* end = nullptr;
  long value = 0;
  // The shortest valid entry has two leading bytes, one digit and the zero. With the zero as its
  // last byte, strtol cannot run past the entry.
  bool good = len >= 4 && info.arguments[at + len - 1] == 0;
  if (good) {
    errno = 0;
    value = strtol(text, &end, 10);
    // Text such as "12x" or a number too large for a long is refused; *pid is then left unset.
    good = errno == 0 && end != text && *end == '\0';
  }
  if (!good) {
    sqlrtemsg8(kMsg, "sql42_getpid: ill pid arg lgt %d \n", static_cast<int>(len));
    return -1;
  }
  *pid = value;
  return 0;
}

int sql42_get_node(const sql42_conpkt_info& info, char* node, size_t size) {
  size_t at = 0, len = 0;
  if (!find_argument(info, sql42_arg_node, &at, &len)) {
    sqlrtemsg9(kMsg, "sql42_getnode: no node name in connect packet \n");
    return -1;
  }
  const uint8_t* text = info.arguments + at + 2;
  // The search for the terminating zero stays inside the entry. A three-letter name makes an entry
  // of 6 bytes, and its text length must come out as 6 - 3 = 3; a zero any earlier, or none at
  // all, fails the test below.
  size_t text_len = len >= 3 ? strnlen(reinterpret_cast<const char*>(text), len - 2) : len;
  // The text must end with the entry's last byte, and fit the buffer.
  if (len < 3 || text_len != len - 3 || text_len >= size) {
    sqlrtemsg8(kMsg, "sql42_getpid: ill node arg lgt %d \n", static_cast<int>(len));
    return -1;
  }
  // The extra byte copies the terminating zero, for which the size test has left room.
  memcpy(node, text, text_len + 1);
  return 0;
}

// ---- Look-ups ------------------------------------------------------------------------------------

int sql43_get_my_host_name(char* name, size_t size) {
  if (size == 0) return -1;
  // Clearing the buffer leaves an empty name on failure and terminates the name copied later.
  memset(name, 0, size);
  struct utsname uts;
  if (uname(&uts) != 0) {
    sqlrtemsg8(kMsg, "sql43_gmhn: uname error, %s\n", sqlerrs());
    return -1;
  }
  size_t len = strnlen(uts.nodename, sizeof uts.nodename);
  // A name that would fill the buffer to the last byte is refused rather than cut, as it needs
  // room for its terminating zero.
  if (len >= size) {
    sqlrtemsg8(kMsg, "sql43_gmhn: nodename too long '%s' \n", uts.nodename);
    return -1;
  }
  memcpy(name, uts.nodename, len);
  return 0;
}

int sql43_get_service_by_name(const char* service, const char* protocol, uint16_t* port) {
  struct servent entry;
  struct servent* found = nullptr;
  char buffer[4096];
  // The reentrant look-up puts its strings into the local buffer, so nothing of the entry may be
  // used after the return; the port is copied out as a number.
  if (getservbyname_r(service, protocol, &entry, buffer, sizeof buffer, &found) != 0 ||
      found == nullptr) {
    return -1;
  }
  *port = ntohs(static_cast<uint16_t>(found->s_port));
  return 0;
}

int sql43_get_host_by_name(const char* host, uint8_t address[4]) {
  // A failed look-up is tried once more before the host counts as unknown. An answer of the wrong
  // kind returns at once, since a second try would not change it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    struct hostent entry;
    struct hostent* found = nullptr;
    char buffer[8192];
    int herr = 0;
    if (gethostbyname_r(host, &entry, buffer, sizeof buffer, &found, &herr) != 0 ||
        found == nullptr || found->h_addr_list == nullptr || found->h_addr_list[0] == nullptr) {
      continue;
    }
    if (found->h_length > 12) {
      sqlrtemsg8(kMsg, "sql43_ghbn: address too long %d \n", found->h_length);
      return -1;
    }
    // The caller's array takes four bytes, so only IPv4 addresses are accepted. The first address
    // listed is the one used.
    if (found->h_addrtype != AF_INET || found->h_length != 4) return -1;
    memcpy(address, found->h_addr_list[0], 4);
    return 0;
  }
  return -1;
}

int sql43_get_host_by_address(const uint8_t address[4], char* name, size_t size) {
  if (size == 0) return -1;
  // As in the look-up of our own name, clearing gives an empty name on failure and the terminating
  // zero on success.
  memset(name, 0, size);
  for (int attempt = 0; attempt < 2; ++attempt) {
    struct hostent entry;
    struct hostent* found = nullptr;
    char buffer[8192];
    int herr = 0;
    if (gethostbyaddr_r(address, 4, AF_INET, &entry, buffer, sizeof buffer, &found, &herr) != 0 ||
        found == nullptr || found->h_name == nullptr) {
      continue;
    }
    size_t len = strlen(found->h_name);
    // The name must leave room for its zero; one that does not fit fails without a second attempt.
    if (len >= size) {
      sqlrtemsg8(kMsg, "sql43_ghbn: nodename too long '%s' \n", found->h_name);
      return -1;
    }
    memcpy(name, found->h_name, len);
    return 0;
  }
  char text[32];
  snprintf(text, sizeof text, "%u.%u.%u.%u.", address[0], address[1], address[2], address[3]);
  sqlrtemsg8(kMsg, "sql43_ghba: unknown host address %s (see /etc/hosts) \n", text);
  return -1;
}

// ---- Server address and connections -----------------------------------------------------------------

uint8_t sql42_serv_port(uint16_t* port, char* errtext) {
  // The port comes from DBPORT if that is set and not empty, otherwise from the services database,
  // where the look-up is made twice before it counts as failed.
  if (serv_port == 0) {
    const char* env = getenv("DBPORT");
    uint16_t found = 0;
    if (env != nullptr && env[0] != '\0') {
      if (!parse_port(env, &found)) {
        // A DBPORT that is no port number is an error. Falling back to the services entry could
        // lead to a server that the user did not mean.
        sqlrtemsg8(kMsg, "sql43_gsbn: DBPORT '%s' is no port number \n", env);
        return fail_unknown_service(errtext);
      }
    } else if (sql43_get_service_by_name("sql30", "tcp", &found) != 0 &&
               sql43_get_service_by_name("sql30", "tcp", &found) != 0) {
      return fail_unknown_service(errtext);
    }
    // Stored only after success, so a failed look-up is made again on the next call.
    serv_port = found;
  }
  *port = serv_port;
  return 0;
}

// The next call of sql42_serv_port searches again, and so notices a changed DBPORT or services
// entry.
void sql42_forget_serv_port() { serv_port = 0; }

uint8_t sql42_get_server_address(sockaddr_in* address, const char* node, char* errtext) {
  memset(address, 0, sizeof *address);
  address->sin_family = AF_INET;
  uint16_t port = 0;
  // The port is settled first; if that fails, no host look-up is made.
  uint8_t rc = sql42_serv_port(&port, errtext);
  if (rc != 0) return rc;
  address->sin_port = htons(port);
  uint8_t host[4];
  if (sql43_get_host_by_name(node, host) != 0) {
    sqlrtemsg8(kMsg, "sql43_ghbn: unknown host '%s' (see /etc/hosts) \n", node);
    snprintf(lookup_text, sizeof lookup_text, "unknown host '%s' (see /etc/hosts)", node);
    sql_set_errtext(errtext, lookup_text);
    return 1;
  }
  memcpy(&address->sin_addr, host, 4);
  return 0;
}

uint8_t sql42_connect_server(const sockaddr_in* address, int* sd, int32_t* max_packet,
                             char* errtext) {
  *sd = -1;
  // The descriptor is closed when the process executes another program, so a child does not hold
  // the connection open.
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    sqlrtemsg8(kMsg, "sql42_con_srv: socket create error: %s\n", sqlerrs());
    sql_set_errtext(errtext, "cannot create socket");
    return 1;
  }
  // One size is used for both directions. Whatever the send buffer settled on is the starting
  // point for the receive buffer, so the maximum reported at the end was accepted for both.
  int size = kWanted;
  if (!set_buffer(s, SO_SNDBUF, &size)) {
    sqlrtemsg8(kMsg, "sql42_con_srv: setsockopt (SNDBUF) error: %s\n", sqlerrs());
    close(s);
    sql_set_errtext(errtext, "cannot create socket");
    return 1;
  }
  if (!set_buffer(s, SO_RCVBUF, &size)) {
    sqlrtemsg8(kMsg, "sql42_con_srv: setsockopt (RCVBUF) error: %s\n", sqlerrs());
    close(s);
    sql_set_errtext(errtext, "cannot create socket");
    return 1;
  }
  sqlrtemsg9(-11042, "sql42_con_srv: max_packet_size %d \n", size);
  bool connected = connect(s, reinterpret_cast<const sockaddr*>(address), sizeof *address) == 0;
  // After an interruption the system carries on with the connect by itself. It has to be awaited,
  // as a second connect call on the socket would fail.
  if (!connected && errno == EINTR && !sql03_timeout) connected = finish_connect(s);
  if (!connected) {
    // Saved at once, because the message and the close may change errno before the refused
    // connection is tested for.
    int err = errno;
    sqlrtemsg8(kMsg, "sql42_con_srv: socket connect error: %s\n", sqlerrs());
    close(s);
    if (err == ECONNREFUSED) {
      sqlrtemsg8(kMsg, "sql42_con_srv: x_server not running \n");
      sql_set_errtext(errtext, "connection refused: x_server not running");
    } else {
      sql_set_errtext(errtext, "cannot connect to server socket");
    }
    return 1;
  }
  int on = 1;
  // Keepalive helps to notice a vanished peer but is not needed for the protocol, so a failure is
  // logged and the connection is used anyway.
  if (setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0) {
    sqlrtemsg8(kMsg, "sql42_con_srv: setsockopt (KEEPALIVE) error: %s\n", sqlerrs());
  }
  *sd = s;
  *max_packet = size;
  return 0;
}

uint8_t sql42_send_conpkt(int sd, const uint8_t* packet, size_t length, char* errtext) {
  ssize_t n;
  // A send interrupted before it took any byte can simply be repeated; a timeout ends the
  // attempts.
  do {
    n = send(sd, packet, length, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR && !sql03_timeout);
  if (n < 0) {
    sqlrtemsg8(kMsg, "sql42_snd_con: connect packet send error: %s\n", sqlerrs());
    sql_set_errtext(errtext, "cannot send to socket");
    return 1;
  }
  // A connect packet is small and should go out in one send. A partial one is reported as an error
  // and not continued.
  if (static_cast<size_t>(n) != length) {
    sqlrtemsg8(kMsg, "sql42_snd_con: connect packet send size error %d \n", static_cast<int>(n));
    sql_set_errtext(errtext, "socket send size error");
    return 1;
  }
  return 0;
}

uint8_t sql42_recv_conpkt(int sd, uint8_t* packet, sql42_conpkt_info* info, char* errtext) {
  ssize_t n;
  do {
    // One receive is expected to bring the whole packet. The caller's buffer must hold
    // sql42_conpkt_recv_max bytes.
    n = recv(sd, packet, sql42_conpkt_recv_max, 0);
  } while (n < 0 && errno == EINTR && !sql03_timeout);
  if (n < 0) {
    sqlrtemsg8(kMsg, "sql42_rcv_con: connect packet recv error: %s\n", sqlerrs());
    sql_set_errtext(errtext, "cannot recv from socket");
    return 1;
  }
  if (n == 0) {
    sql_set_errtext(errtext, "connection closed by communication partner");
    // A result of its own lets sql23_connect tell a peer that hung up from a failed receive.
    return 4;
  }
  if (static_cast<size_t>(n) < sql42_conpkt_fixed) {
    sqlrtemsg8(kMsg, "sql42_rcv_con: connect packet garbled: %d bytes \n", static_cast<int>(n));
    sql_set_errtext(errtext, "connect packet garbled");
    return 1;
  }
  // Its single failure case, too few bytes, has been dealt with above, so the return value is not
  // needed.
  sql42_extract_conpkt(packet, static_cast<size_t>(n), info);
  return 0;
}

uint8_t sql42_address_request(const char* dbname, uint8_t service, sockaddr_in* address,
                              char* errtext) {
  int sd = -1;
  int32_t max = 0;
  uint8_t rc = sql42_connect_server(address, &sd, &max, errtext);
  if (rc != 0) return rc;
  uint8_t packet[sql42_conpkt_size];
  // An address request belongs to no session yet, so both references and the return code are 0.
  // The buffer size found for this connection goes along as the segment size.
  size_t len = sql42_create_conpkt(packet, sql42_class_address_request, 0, 0, 0, service,
                                   static_cast<uint16_t>(max), dbname, "");
  uint8_t reply[sql42_conpkt_recv_max];
  sql42_conpkt_info info;
  rc = sql42_send_conpkt(sd, packet, len, errtext);
  if (rc == 0) rc = sql42_recv_conpkt(sd, reply, &info, errtext);
  // One question and one answer are all this connection is for; it is closed before the answer is
  // evaluated.
  close_socket(&sd);
  if (rc != 0) return rc;
  // Another kind of packet is logged but returns 0 with the address unchanged, so the caller
  // connects to the address it asked.
  if (info.message_class != sql42_class_address_reply) {
    sqlrtemsg8(kMsg, "sql42_adr_req: got wrong answer %d \n", info.message_class);
    return 0;
  }
  // The checks are collected so that the log shows each mismatch, not just the first.
  bool check_failed = false;
  if (info.service != service) {
    sqlrtemsg8(kMsg, "sql42_adr_req: addressed wrong service %d \n", info.service);
    check_failed = true;
  }
  if (strcmp(info.sender_db, dbname) != 0) {
    sqlrtemsg8(kMsg, "sql42_adr_req: addressed wrong serverdb '%s' \n", info.sender_db);
    check_failed = true;
  }
  if (check_failed) sql_set_errtext(errtext, "protocol error");
  // A server's refusal decides the result even if a check failed too; the check then determines
  // just the text.
  if (info.return_code != 0) {
    if (!check_failed) sql_set_errtext(errtext, refusal_text(info.return_code));
    sqlrtemsg9(kMsg, "sql42_adr_req: server returned %d \n", info.return_code);
    return code_result(info.return_code);
  }
  // With the checks passed, the port from the reply replaces the one in the address while the host
  // stays. If the reply names no port, the address keeps its old one.
  if (check_failed) return 1;
  (void)sql42_get_port_no(info, &address->sin_port);
  return 0;
}

// ---- Messages on the session's connection ----------------------------------------------------------------

uint8_t sql42_send_packet(int* sd, uint8_t* packet, int32_t max_packet, char* errtext) {
  if (max_packet <= sql03_header_size || max_packet > sql03_max_packet) {
    sqlrtemsg7(kMsg, "ABEND: sql42_send_packet: illegal maxsize %d \n", max_packet);
    sql_set_errtext(errtext, "internal error");
    return 1;
  }
  sql03_packet_header header;
  sql03_get_header(packet, &header);
  // The caller puts the size of the whole message, header included, into max_send_len. It decides
  // how much memory is read, so it is checked before anything is sent.
  if (header.max_send_len < sql03_header_size || header.max_send_len > sql03_max_packet) {
    sqlrtemsg7(kMsg, "ABEND: sql42_send_packet: illegal packet size %d \n", header.max_send_len);
    sql_set_errtext(errtext, "internal error");
    return 1;
  }
  header.protocol_id = sql42_protocol_id;
  header.reserved = 0;
  const size_t max = static_cast<size_t>(max_packet);
  // A message that fits goes out as a single segment, with its length equal to the message size
  // and no segments to follow.
  if (header.max_send_len <= max) {
    header.residual_segments = 0;
    header.length = header.max_send_len;
    sql03_put_header(packet, header);
    return send_all(sd, packet, header.length, errtext);
  }
  const size_t data = header.max_send_len - sql03_header_size;
  const size_t piece_size = max - sql03_header_size;
  // Rounds up. With a maximum of 1000 and a 20-byte header, a message of 2500 has 2480 data bytes
  // and 980 per segment, giving 3 segments with 980, 980 and 520 bytes.
  const size_t segments = (data + piece_size - 1) / piece_size;
  if (segments > kMaxSegments) {
    sqlrtemsg7(kMsg, "ABEND: sql42_send_packet: %d segments of maxsize %d \n",
               static_cast<int>(segments), max_packet);
    sql_set_errtext(errtext, "internal error");
    return 1;
  }
  uint8_t work[sql03_max_packet];
  size_t offset = 0;
  for (size_t i = 0; i < segments; ++i) {
    size_t piece = data - offset < piece_size ? data - offset : piece_size;
    // Counts the segments still to come: 2, 1 and 0 in a message of three. The receiver knows from
    // the 0 that the message is complete.
    header.residual_segments = static_cast<uint8_t>(segments - 1 - i);
    header.length = static_cast<uint16_t>(piece + sql03_header_size);
    uint8_t rc;
    // The first segment already has its header directly before its data and is sent from the
    // packet itself. Later ones are put together in the work area, because a header written in
    // front of their data would overwrite bytes of the message.
    if (i == 0) {
      sql03_put_header(packet, header);
      rc = send_all(sd, packet, header.length, errtext);
    } else {
      sql03_put_header(work, header);
      memcpy(work + sql03_header_size, packet + sql03_header_size + offset, piece);
      rc = send_all(sd, work, header.length, errtext);
    }
    if (rc != 0) return rc;
    offset += piece;
  }
  sql03_put_header(packet, header);
  return 0;
}

uint8_t sql42_recv_packet(int* sd, uint8_t* packet, int32_t max_packet, int32_t peer_swap_type,
                          char* errtext) {
  if (max_packet <= sql03_header_size || max_packet > sql03_max_packet) {
    sqlrtemsg7(kMsg, "ABEND: sql42_recv_packet: illegal maxsize %d \n", max_packet);
    sql_set_errtext(errtext, "internal error");
    return 1;
  }
  // An earlier error has closed the connection, and nothing more can come.
  if (*sd < 0) {
    sql_set_errtext(errtext, "connection broken");
    return 1;
  }
  const size_t max = static_cast<size_t>(max_packet);
  sql03_packet_header header;
  // The first segment goes straight into the caller's packet, so its header and data are already
  // in their final place.
  uint8_t rc = receive_segment(sd, packet, max, peer_swap_type, false, &header, errtext);
  if (rc != 0) return rc;
  const uint16_t message = header.max_send_len;
  // The packet area must hold sql03_max_packet bytes, as the size of the whole message is bounded
  // by that constant and not by the segment maximum.
  if (message < sql03_header_size || message > sql03_max_packet || header.length > message) {
    sqlrtemsg7(kMsg, "sql42_recv_packet: illegal packet size %d \n", message);
    sql_set_errtext(errtext, "received a garbled packet");
    close_socket(sd);
    return 1;
  }
  size_t held = header.length;
  uint8_t work[sql03_max_packet];
  while (header.residual_segments > 0) {
    const uint8_t before = header.residual_segments;
    const size_t missing = message - held;
    // All bytes have come, yet more segments are announced; the counts contradict each other.
    if (missing == 0) {
      sqlrtemsg7(kMsg, "sql42_recv_packet: %d segments beyond the message \n", before);
      sql_set_errtext(errtext, "received a garbled packet");
      close_socket(sd);
      return 1;
    }
    // A segment may bring at most what is missing, so the copy below stays inside the message. Of
    // 2500 bytes with 1980 held, 520 are missing, and the next segment may be 540 long with its
    // header.
    size_t largest = missing + sql03_header_size < max ? missing + sql03_header_size : max;
    rc = receive_segment(sd, work, largest, peer_swap_type, true, &header, errtext);
    if (rc != 0) return rc;
    // The segments of one message repeat its total size. Another value means that the stream is
    // out of step.
    if (header.max_send_len != message) {
      sqlrtemsg7(kMsg, "sql42_recv_packet: new max_send_len %d \n", header.max_send_len);
      sql_set_errtext(errtext, "received a garbled packet");
      close_socket(sd);
      return 1;
    }
    // The count must fall with each segment. This also bounds the loop, since a segment made of a
    // header alone adds no bytes.
    if (header.residual_segments >= before) {
      sqlrtemsg7(kMsg, "sql42_recv_packet: residual segments %d after %d \n",
                 header.residual_segments, before);
      sql_set_errtext(errtext, "received a garbled packet");
      close_socket(sd);
      return 1;
    }
    const size_t piece = header.length - sql03_header_size;
    memcpy(packet + held, work + sql03_header_size, piece);
    held += piece;
  }
  // The count may fall by more than one, so reaching 0 does not prove that all the data came; the
  // byte count does.
  if (held < message) {
    sqlrtemsg7(kMsg, "sql42_recv_packet: missing %d bytes \n", static_cast<int>(message - held));
    sql_set_errtext(errtext, "received a garbled packet");
    close_socket(sd);
    return 1;
  }
  // The caller sees one packet with the full length and no segments outstanding, as if it had come
  // in one piece.
  header.length = message;
  sql03_put_header(packet, header);
  return 0;
}

// ---- The operations of the session layer ------------------------------------------------------------------

uint8_t sql23_connect(sql03_connection_record* session, uint8_t service, char* errtext) {
  sql03_remote_part& remote = session->remote;
  // Set first, so that release or clear after an early failure finds no socket to close.
  remote.socket = -1;
  uint8_t rc = sql42_get_server_address(&remote.server_address, session->servernode, errtext);
  if (rc != 0) return rc;
  // The address request may replace the port. This copy allows a return to the network server if
  // the request fails.
  const sockaddr_in service_address = remote.server_address;
  rc = sql42_address_request(session->serverdb, service, &remote.server_address, errtext);
  // Result 2 comes from a server that has reached its task limit; a second attempt at the network
  // server is not made.
  if (rc == 2) return rc;
  if (rc != 0) {
    // The connect goes on against the network server itself.
    remote.server_address = service_address;
    sql_blank_errtext(errtext);
  }

  int32_t max = 0;
  rc = sql42_connect_server(&remote.server_address, &remote.socket, &max, errtext);
  if (rc != 0) return rc;
  // Our own limit for now; the server's reply may lower it further down.
  session->max_packet_size = max;

  uint8_t packet[sql42_conpkt_size];
  size_t len = sql42_create_conpkt(packet, sql42_class_connect_request,
                                   static_cast<uint32_t>(session->own_reference), 0, 0, service,
                                   static_cast<uint16_t>(max), session->serverdb, "");
  (void)sql42_put_rem_pid(packet, sizeof packet, static_cast<long>(getpid()));
  // The process id has lengthened the packet, so the length returned when it was created is out of
  // date. If the entry did not fit, the field still holds the old length and the packet goes
  // without it.
  len = get_native16(packet + sql42_off_length);
  uint8_t reply[sql42_conpkt_recv_max];
  sql42_conpkt_info info;
  rc = sql42_send_conpkt(remote.socket, packet, len, errtext);
  if (rc == 0) rc = sql42_recv_conpkt(remote.socket, reply, &info, errtext);
  if (rc != 0) {
    if (rc == 4) sqlrtemsg8(kMsg, "sql23_connect: server rejected connection \n");
    close_socket(&remote.socket);
    return rc;
  }

  bool check_failed = false;
  if (info.message_class != sql42_class_connect_reply) {
    sqlrtemsg8(kMsg, "sql23_connect: got wrong answer %d \n", info.message_class);
    check_failed = true;
  }
  // The server must send back our reference. It comes back in the byte order in which it was sent,
  // so it is compared without conversion.
  if (info.receiver_reference != static_cast<uint32_t>(session->own_reference)) {
    sqlrtemsg8(kMsg, "sql23_connect: wrong reference %ld \n",
               static_cast<long>(info.receiver_reference));
    check_failed = true;
  }
  if (info.service != service) {
    sqlrtemsg8(kMsg, "sql23_connect: wrong service %d \n", info.service);
    check_failed = true;
  }
  if (strcmp(info.sender_db, session->serverdb) != 0) {
    sqlrtemsg8(kMsg, "sql23_connect: wrong serverdb '%s' \n", info.sender_db);
    check_failed = true;
  }
  if (check_failed) sql_set_errtext(errtext, "protocol error");
  // The kernel's reference is needed later for cancel and dump, and the peer's swap type for
  // reading the headers of its replies.
  session->kernel_reference = static_cast<int32_t>(info.sender_reference);
  session->peer_swap_type = info.swap_type;

  // A refusal by the server determines the result, even when the reply also failed a check.
  if (info.return_code != 0) {
    if (!check_failed) sql_set_errtext(errtext, refusal_text(info.return_code));
    sqlrtemsg9(kMsg, "sql23_connect: server returned %d \n", info.return_code);
    close_socket(&remote.socket);
    return code_result(info.return_code);
  }
  if (check_failed) {
    close_socket(&remote.socket);
    return 1;
  }
  // A maximum above ours, or one that leaves no room behind the header,
  // cannot be served.
  if (info.max_segment_size > session->max_packet_size ||
      info.max_segment_size <= sql03_header_size) {
    sqlrtemsg8(kMsg, "sql23_connect: got incorrect maxsize %d \n", info.max_segment_size);
    sql_set_errtext(errtext, "protocol error");
    close_socket(&remote.socket);
    return 1;
  }
  // The smaller maximum holds for both sides. If we offered 16384 and the server answers 8192,
  // requests and replies are cut into segments of at most 8192 bytes.
  if (info.max_segment_size < session->max_packet_size) {
    session->max_packet_size = info.max_segment_size;
    sqlrtemsg9(kMsg, "sql23_connect: max_packet_size now %d \n", session->max_packet_size);
  }
  return 0;
}

uint8_t sql23_release(sql03_connection_record* session, char*) {
  // Closing is all that is done: the server gets no message and learns of the end from the
  // connection. Repeated calls do no harm, as the socket is -1 afterwards.
  close_socket(&session->remote.socket);
  return 0;
}

uint8_t sql23_clear(sql03_connection_record* session, char*) {
  close_socket(&session->remote.socket);
  return 0;
}

uint8_t sql23_request(sql03_connection_record* session, char* errtext) {
  // The size negotiated in sql23_connect sets the segments. A send error closes the socket and
  // sets it to -1, so later requests fail as well.
  return sql42_send_packet(&session->remote.socket,
                           static_cast<uint8_t*>(session->request_packet),
                           session->max_packet_size, errtext);
}

uint8_t sql23_receive(sql03_connection_record* session, char* errtext) {
  // Replies are converted by the swap type that the server announced when connecting, so this
  // cannot run before sql23_connect has succeeded.
  return sql42_recv_packet(&session->remote.socket, static_cast<uint8_t*>(session->reply_packet),
                           session->max_packet_size, session->peer_swap_type, errtext);
}

uint8_t sql23_cancel(sql03_connection_record* session, char* errtext) {
  sqlrtemsg8(kMsg, "cancel remote session %ld, knlref %ld \n",
             static_cast<long>(session->own_reference),
             static_cast<long>(session->kernel_reference));
  // Goes to the address at which the session was connected, which may have another port than the
  // network server.
  return send_on_new_connection(&session->remote.server_address, sql42_class_cancel, session,
                                errtext);
}

uint8_t sql23_dump(sql03_connection_record* session, char* errtext) {
  sockaddr_in address;
  // A dump request goes to the network server, whose address is looked up afresh; the address
  // stored in the session is neither used nor changed.
  uint8_t rc = sql42_get_server_address(&address, session->servernode, errtext);
  if (rc != 0) return rc;
  return send_on_new_connection(&address, sql42_class_dump, session, errtext);
}

// The session layer reaches the functions above through this table, so their signatures and their
// order here must match sql03_protocol_ops.
const sql03_protocol_ops sql23_protocol = {
    "tcp",         sql23_connect, sql23_release, sql23_clear, sql23_request,
    sql23_receive, sql23_cancel,  sql23_dump,    nullptr,
};
