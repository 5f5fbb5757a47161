// The TCP protocol of the session layer: a session with a database kernel
// reached through its network server, on another host or on this one.
//
// The network server listens on the port of the service "sql30"/tcp (or the
// port in DBPORT when that is set). The client first sends it an address
// request for the port of the process that will serve the session, then
// connects there and exchanges connect packets; requests and replies follow
// on that connection, cut into segments when a message is larger than the
// connection's maximum packet size. Cancel and dump requests travel on a
// connection of their own that is closed at once. Release closes the socket.
//
// Connect packet (offsets in bytes; 16-bit fields in the sender's byte
// order, references as they are):
//    0 u16 length          44 + arguments
//    2 u16 max_send_len    the same
//    4 u8  protocol id     3
//    5 u8  message class   41/42 address request/reply, 1/2 connect
//                          request/reply, 31 cancel, 32 dump
//    6 u8  flags           0
//    7 u8  residual        0
//    8 u32 sender reference
//   12 u32 receiver reference
//   16 i16 return code     0 in requests; the server's code in replies
//   18 u16 reserved        0
//   20 u8  reserved        0
//   21 u8  swap type       the sender's byte order (see sql42_swap_type)
//   22 u16 body length     24 + arguments
//   24 u8  service
//   25 u8  constant        11
//   26 u16 maximum packet size
//   28 8 chars receiver database, blank-padded
//   36 8 chars sender database, blank-padded
//   44 arguments: entries of {u8 total length, u8 type, data}:
//        'P' length 4: u16 port in network byte order
//        'I' the process id as decimal text and a zero byte
//        'N' a node name and a zero byte
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "client/rte/session.h"
#include "client/rte/session_protocol.h"

// ---- Layout of a connect packet ---------------------------------------------------

constexpr size_t sql42_off_length = 0;
constexpr size_t sql42_off_max_send_len = 2;
constexpr size_t sql42_off_protocol_id = 4;
constexpr size_t sql42_off_message_class = 5;
constexpr size_t sql42_off_flags = 6;
constexpr size_t sql42_off_residual = 7;
constexpr size_t sql42_off_sender_ref = 8;
constexpr size_t sql42_off_receiver_ref = 12;
constexpr size_t sql42_off_return_code = 16;
constexpr size_t sql42_off_reserved = 18;
constexpr size_t sql42_off_reserved_byte = 20;
constexpr size_t sql42_off_swap_type = 21;
constexpr size_t sql42_off_body_length = 22;
constexpr size_t sql42_off_service = 24;
constexpr size_t sql42_off_constant = 25;
constexpr size_t sql42_off_max_segment = 26;
constexpr size_t sql42_off_receiver_db = 28;
constexpr size_t sql42_off_sender_db = 36;
constexpr size_t sql42_off_arguments = 44;
constexpr size_t sql42_conpkt_fixed = 44;     // header and body without arguments
constexpr size_t sql42_body_fixed = 24;       // body without arguments
constexpr size_t sql42_conpkt_recv_max = 300; // one receive of a connect reply
constexpr size_t sql42_conpkt_size = 300;     // room for a connect packet we build
constexpr int sql42_dbname_width = 8;
constexpr uint8_t sql42_protocol_id = 3;
constexpr uint8_t sql42_constant = 11;
static_assert(sql42_off_arguments == sql42_conpkt_fixed);
static_assert(sql42_off_sender_db + sql42_dbname_width == sql42_conpkt_fixed);
static_assert(sql42_conpkt_fixed - sql03_header_size == sql42_body_fixed);

enum : uint8_t {
  sql42_class_connect_request = 1,
  sql42_class_connect_reply = 2,
  sql42_class_data = 3,
  sql42_class_cancel = 31,
  sql42_class_dump = 32,
  sql42_class_address_request = 41,
  sql42_class_address_reply = 42,
};

enum : uint8_t {
  sql42_arg_port = 'P',
  sql42_arg_rem_pid = 'I',
  sql42_arg_node = 'N',
};

// A received connect packet, its 16-bit fields converted by its swap type.
// `arguments` points into the packet; `arguments_length` is the part of the
// announced arguments that was really received.
struct sql42_conpkt_info {
  uint16_t length;
  uint16_t max_send_len;
  uint8_t protocol_id;
  uint8_t message_class;
  uint32_t sender_reference;
  uint32_t receiver_reference;
  int16_t return_code;
  uint8_t swap_type;
  uint16_t body_length;
  uint8_t service;
  uint16_t max_segment_size;
  char receiver_db[sql42_dbname_width + 1];  // zero-ended, trailing blanks dropped
  char sender_db[sql42_dbname_width + 1];
  const uint8_t* arguments;
  size_t arguments_length;
};

// ---- Byte order ---------------------------------------------------------------------

// This host's swap type: the index (0 to 3) of the byte that holds the value
// 1 in the memory image of the 32-bit integer 65536 (2 on little-endian
// hosts, 1 on big-endian ones).
int32_t sql42_swap_type();

// A 16-bit field as read from a peer's packet (its memory image taken as a
// host value), converted by the peer's swap type: exchanged for 1, taken as
// it is for 2 and 3, 0 with a message for any other type.
uint16_t sql42_unpack_int2(int32_t swap_type, uint16_t value);

// ---- Connect packets -------------------------------------------------------------------

// Writes the 44 bytes of a connect packet without arguments into `packet`
// (at least sql42_conpkt_fixed bytes; sql42_conpkt_size when arguments are
// to follow). The database texts are zero-ended; each is blank-padded and
// cut to 8 characters. Returns the packet's length (44).
size_t sql42_create_conpkt(uint8_t* packet, uint8_t message_class, uint32_t sender_reference,
                           uint32_t receiver_reference, int16_t return_code, uint8_t service,
                           uint16_t max_segment_size, const char* receiver_db,
                           const char* sender_db);

// Argument writers: append one entry to a packet made by sql42_create_conpkt
// (capacity `size` bytes) and add its length to the length, max_send_len and
// body length. Return 0, or -1 (nothing changed) when the entry does not fit.
int sql42_put_port_no(uint8_t* packet, size_t size, uint16_t port_network_order);
int sql42_put_rem_pid(uint8_t* packet, size_t size, long pid);
int sql42_put_node(uint8_t* packet, size_t size, const char* node);

// Reads the fields of a received connect packet of `received` bytes. Returns
// false when fewer than 44 bytes were received (nothing is filled then).
bool sql42_extract_conpkt(const uint8_t* packet, size_t received, sql42_conpkt_info* info);

// Argument readers over the checked arguments of `info`.
// "P": replaces *port_network_order and returns 0; -1 (port left) when the
// packet has no valid "P".
int sql42_get_port_no(const sql42_conpkt_info& info, uint16_t* port_network_order);
// "I": returns 0 with *pid, or -1.
int sql42_get_rem_pid(const sql42_conpkt_info& info, long* pid);
// "N": copies the node text (zero-ended) into `node` of `size` bytes; 0 or -1.
int sql42_get_node(const sql42_conpkt_info& info, char* node, size_t size);

// ---- Connections ---------------------------------------------------------------------

// The service's port in host byte order: DBPORT when set, else "sql30"/tcp
// from the services database; looked up once per process. Returns 0 and
// *port, or the result 1 with the text "unknown service ...".
uint8_t sql42_serv_port(uint16_t* port, char* errtext);
// Forgets the port found, so that the next connect looks again. For tests.
void sql42_forget_serv_port();

// The server address of a node: IPv4, the service's port, the node's
// address. Returns the result (0 ok, 1 with its text).
uint8_t sql42_get_server_address(sockaddr_in* address, const char* node, char* errtext);

// Opens a TCP connection to `address`; *sd is the socket and *max_packet the
// connection's maximum packet size (the socket buffer size reached, normally
// 8280). Returns the result.
uint8_t sql42_connect_server(const sockaddr_in* address, int* sd, int32_t* max_packet,
                             char* errtext);

// Asks the network server at `address` for the port of the process that will
// serve a session; a good reply replaces the address's port. Returns the
// result: 0 also when the reply's class is unexpected (address unchanged).
uint8_t sql42_address_request(const char* dbname, uint8_t service, sockaddr_in* address,
                              char* errtext);

// Sends a connect packet of `length` bytes with one send call.
uint8_t sql42_send_conpkt(int sd, const uint8_t* packet, size_t length, char* errtext);
// Receives a connect reply with one receive call of at most 300 bytes into
// `packet` (sql42_conpkt_recv_max bytes) and reads its fields.
uint8_t sql42_recv_conpkt(int sd, uint8_t* packet, sql42_conpkt_info* info, char* errtext);

// Sends the packet at `packet` (its header filled, max_send_len the message
// length) on `*sd`, whole or in segments of `max_packet` bytes. A failure
// closes the socket and sets *sd to -1.
uint8_t sql42_send_packet(int* sd, uint8_t* packet, int32_t max_packet, char* errtext);
// Receives one message into `packet` (room for 8280 bytes), reassembling its
// segments, and converts its header by `peer_swap_type`. A failure closes
// the socket and sets *sd to -1.
uint8_t sql42_recv_packet(int* sd, uint8_t* packet, int32_t max_packet, int32_t peer_swap_type,
                          char* errtext);

// ---- Host look-ups -------------------------------------------------------------------------

// The local node name into a cleared buffer of `size` bytes; 0 or -1.
int sql43_get_my_host_name(char* name, size_t size);
// A service's port (host byte order) by name and protocol; 0 or -1.
int sql43_get_service_by_name(const char* service, const char* protocol, uint16_t* port);
// A host's IPv4 address (4 bytes, network order) by name; 0 or -1.
int sql43_get_host_by_name(const char* host, uint8_t address[4]);
// A host's name by its 4-byte address into `name` of `size` bytes; 0 or -1.
int sql43_get_host_by_address(const uint8_t address[4], char* name, size_t size);

// ---- The protocol table and its operations ---------------------------------------------------

extern const sql03_protocol_ops sql23_protocol;

uint8_t sql23_connect(sql03_connection_record* session, uint8_t service, char* errtext);
uint8_t sql23_release(sql03_connection_record* session, char* errtext);
uint8_t sql23_clear(sql03_connection_record* session, char* errtext);
uint8_t sql23_request(sql03_connection_record* session, char* errtext);
uint8_t sql23_receive(sql03_connection_record* session, char* errtext);
uint8_t sql23_cancel(sql03_connection_record* session, char* errtext);
uint8_t sql23_dump(sql03_connection_record* session, char* errtext);
