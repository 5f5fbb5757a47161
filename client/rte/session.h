// The session layer of the runtime environment: up to 8 sessions of one
// client process with database kernels, each moving one request packet and
// one reply packet at a time. It checks every call against the session table
// and its state machine, fills the packet header, picks the protocol of each
// session (local System V IPC or TCP, see session_protocol.h) and owns the
// signal handling around sessions (SIGINT cancels the awaited order, an
// alarm bounds each connect attempt, SIGHUP/SIGTERM during a connect clean
// up before the process ends).
#pragma once

#include <netinet/in.h>
#include <signal.h>

#include <cstddef>
#include <cstdint>

// ---- Sizes ------------------------------------------------------------------

constexpr int sql03_max_sessions = 8;
constexpr int sql03_header_size = 20;       // packet header
constexpr int sql03_max_packet = 8280;      // whole message, header included
constexpr int sql03_min_packet = sql03_header_size;
constexpr int32_t sql03_failed_reference = 11;  // connect failed
constexpr int32_t sql03_no_free_reference = -1; // connect found no free record

// ---- Packet header -----------------------------------------------------------
// The 20 bytes in front of every packet between client and kernel. Fields
// are in the sender's byte order (a TCP receiver converts the 16-bit ones).

struct sql03_packet_header {
  uint16_t length;             // this packet or TCP segment, header included
  uint16_t max_send_len;       // the whole message, header included
  uint8_t protocol_id;         // 0 from the session layer; 3 on TCP
  uint8_t message_class;       // 3 for requests
  uint8_t flags;               // 0
  uint8_t residual_segments;   // TCP: segments still to come; else 0
  uint32_t sender_reference;   // request: the session's own reference
  uint32_t receiver_reference; // request: the kernel's reference
  int16_t return_code;         // 0 in requests; the kernel's code in replies
  uint16_t reserved;           // 0
};
static_assert(sizeof(sql03_packet_header) == 20);
static_assert(offsetof(sql03_packet_header, max_send_len) == 2);
static_assert(offsetof(sql03_packet_header, protocol_id) == 4);
static_assert(offsetof(sql03_packet_header, message_class) == 5);
static_assert(offsetof(sql03_packet_header, flags) == 6);
static_assert(offsetof(sql03_packet_header, residual_segments) == 7);
static_assert(offsetof(sql03_packet_header, sender_reference) == 8);
static_assert(offsetof(sql03_packet_header, receiver_reference) == 12);
static_assert(offsetof(sql03_packet_header, return_code) == 16);
static_assert(offsetof(sql03_packet_header, reserved) == 18);

// Reads and writes a header at the front of a packet buffer (the buffer
// need not be aligned). The buffer holds at least 20 bytes.
void sql03_get_header(const void* packet, sql03_packet_header* header);
void sql03_put_header(void* packet, const sql03_packet_header& header);

// ---- Session states and protocols ---------------------------------------------

enum : uint8_t {
  sql03_state_never_initialised = 0,
  sql03_state_free = 1,
  sql03_state_connected = 2,
  sql03_state_request_sent = 3,
  sql03_state_reply_received = 4,
  sql03_state_cancelled = 5,
  sql03_state_released = 6,
};

enum : uint8_t {
  sql03_protocol_none = 0,
  sql03_protocol_local = 1,  // System V IPC with a kernel on this host
  sql03_protocol_tcp = 2,    // TCP with a kernel's network server
};

// ---- Session record ----------------------------------------------------------

// Protocol part of a local IPC session.
struct sql03_local_part {
  int32_t kernel_semid;     // the kernel's semaphore of the session
  int32_t kernel_queue_id;  // the kernel queue
  int32_t own_semid;        // the client's own semaphore (-1 when removed)
  int32_t shmid;            // small segment, or big segment of the slot (-1: none)
  unsigned char* comseg;    // the session's communication segment, attached here
  unsigned char* big_base;  // where the big segment is attached (nullptr: small)
  int32_t* lock_word;       // lock word in front of the slot (big segment)
  uint8_t kind;             // 1 small segment, 4 slot of the big segment
};

// Protocol part of a TCP session.
struct sql03_remote_part {
  int32_t socket;              // the session's connection (-1 when closed)
  sockaddr_in server_address;  // the kernel process serving the session
};
static_assert(sizeof(sockaddr_in) == 16);

// One record of the session table. The two protocol parts stand side by
// side (only the one of `protocol` is in use); a connect clears the record.
struct sql03_connection_record {
  void* request_packet;      // the caller's packet of the latest request
  void* reply_packet;        // where the reply goes: the same packet
  int32_t own_reference;     // the session's reference (index + 1)
  int32_t kernel_reference;  // learnt at connect; written into every request
  int32_t peer_swap_type;    // TCP: byte order of the kernel's host
  int32_t max_packet_size;   // TCP: largest segment on the connection
  char servernode[64 + 1];   // zero-ended, at most 64 characters
  char serverdb[18 + 1];     // zero-ended, at most 18 characters
  uint8_t state;             // sql03_state_*
  uint8_t protocol;          // sql03_protocol_*
  sql03_local_part local;
  sql03_remote_part remote;
};

// The session table and its process values.
extern sql03_connection_record sql03_connection[sql03_max_sessions];
// The record the protocol operations work on: set by connect, release,
// request and receive; the last record after initialisation and finish.
extern sql03_connection_record* sql03_condat;
// The owner process id: 0 until the first connect.
extern pid_t sql03_pid;
// Reference of the receive in progress, 0 when none.
extern volatile sig_atomic_t sql03_receiving;
// Set when the current connect attempt must end: its alarm went off (the
// local connect then reports "connection timed out"), or SIGHUP/SIGTERM
// arrived during the connect. Protocols look at it after an interrupted wait.
extern volatile sig_atomic_t sql03_timeout;
// The SIGINT disposition in place before the session layer's catcher.
extern struct sigaction sql03_fetched_sigint;

// ---- Calls of the SQL runtime --------------------------------------------------
// Every `errtext` is a 40-character blank-padded field (set to blanks at the
// start of the call, written only on failure); every result is a byte:
// 0 ok, 1 refused or connection failed/broken, 2 task limit, 3 command
// timeout, 4 server closed the connection during a remote connect,
// 5 database not running, any other value the kernel's own code.

// Opens a session. `servernode` is a 64-character and `serverdb` an
// 18-character blank-padded field; `pid` is not used. On success result 0
// and *reference 1 to 8; otherwise a nonzero result, the text and the
// reference 11 (-1 when no session was free).
void sqlaconnect(int32_t pid, const char* servernode, const char* serverdb, uint8_t service,
                 int32_t* reference, char* errtext, uint8_t* result);

// Closes the session and frees its record. Returns 0 when an open session
// was closed (the protocol's own result), 1 for a reference that names no
// open session (out of range, free, or released before), which is left as
// it is.
uint8_t sqlarelease(int32_t reference);

// Fills the header of `packet` (length bytes, 20 to 8280) and sends it.
void sqlarequest(int32_t reference, void* packet, int16_t length, char* errtext,
                 uint8_t* result);

// Waits for the reply to the request sent from `packet` (the same address)
// and leaves it there. *length is the reply's max_send_len (0 on failure);
// the result is the failure, else the reply header's return code.
void sqlareceive(int32_t reference, void* packet, uint16_t* length, char* errtext,
                 uint8_t* result);

// Asks the kernel to cancel the order outstanding on the session (state 3);
// the session then is in state 5. Returns the result; the text is dropped.
uint8_t sqlacancel(int32_t reference);

// Asks the kernel of the current session to write a dump; returns the result.
uint8_t sqladump();

// ---- Operations for the rest of the runtime environment ------------------------

// Session table set-up and finish; registered in the process layer's hooks
// (sql01_init_com, sql01_finish_com) before main runs.
void sql03_init();
void sql03_finish();

// Splits a zero-ended server database text into node and database: for the
// separators "!", "#", ":" in this order, the first one present splits the
// text at its first occurrence: the text before it goes to `node` (a buffer
// of `node_size` bytes; cut to fit, always zero-ended) and the text behind it
// moves to the start of `dbname`. Without a separator nothing changes.
// A node buffer as large as the database text's buffer never cuts.
void sql03_split_dbname(char* dbname, char* node, size_t node_size);

// Protocol choice for a node and database text (the rules of the connect:
// node, DBSOCKETS, the servertypes file). Returns sql03_protocol_local or
// sql03_protocol_tcp.
uint8_t sql03_choose_protocol(const char* node, const char* dbname);

// ---- Test seams ----------------------------------------------------------------

// Durations of the connect: the alarm of one attempt and the pause after a
// task-limit answer, in milliseconds. Defaults 60000 (local), 120000 (TCP),
// 3000 (pause). Tests shorten them; nothing else changes them.
struct sql03_connect_timing {
  int32_t local_alarm_ms;
  int32_t tcp_alarm_ms;
  int32_t task_limit_pause_ms;
};
void sql03_set_connect_timing(const sql03_connect_timing& timing);
sql03_connect_timing sql03_get_connect_timing();

// Puts the session table and its process values back to program start
// (state 0 everywhere, no owner, no catcher). Objects of open sessions are
// dropped without a release. For tests only.
void sql03_reset_for_tests();
