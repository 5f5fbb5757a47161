// The order interface: everything the runtime asks of the database kernel
// travels as one order packet, built in the order packet area of the
// communication area, sent on the current session through the runtime
// environment and answered by a reply that overwrites the request in the
// same buffer. Here: the building blocks of a request, the request/receive
// pair, and the mapping of the runtime environment's results to session
// states and runtime errors.
//
// A reply is outside input. Before any of its fields is read, its lengths
// are checked against what was received: the order header must be there,
// text and variable-part lengths are not negative, and the header, text and
// variable part together lie within the bytes received, at most 8280. A
// reply that fails the check is a protocol error of the connection (result
// 1): the session is released and runtime error 46 raised.
//
// Whenever a failed request or receive releases its session, the session
// entry's kernel reference is emptied with it, whatever the runtime error,
// so that no later release or finish on the entry can close a session that
// the runtime environment has since handed out under the same number.
//
// Layout of the packet: areas.h (`order_packet`).
#pragma once

#include <cstdint>

struct sqlcatype;
struct sqlxatype;
struct sqlca_packet_area;
struct order_packet;

// Message types of an order.
inline constexpr int16_t message_plain = 0;        // a statement to run at once
inline constexpr int16_t message_parse = 1;        // the reply carries its parse id
inline constexpr int16_t message_execute = 2;      // text: the parse id; part: the values
inline constexpr int16_t message_internal_plain = 23;
inline constexpr int16_t message_internal_parse = 27;
inline constexpr int16_t message_put_value = 28;   // a piece of a LONG input value
inline constexpr int16_t message_get_value = 29;   // a piece of a LONG output value

// Phases of p03lzuerror.
inline constexpr int32_t phase_connect = 1;
inline constexpr int32_t phase_request = 2;
inline constexpr int32_t phase_receive = 3;
inline constexpr int32_t phase_release = 4;
inline constexpr int32_t phase_profile = 6;
inline constexpr int32_t phase_cancel = 7;

// Parse ids: 12 bytes, all zero for none; the kind of the statement in the
// 11th byte.
inline constexpr int parsid_size = 12;
inline constexpr int parsid_kind = 10;

// Session states of a session entry.
inline constexpr int16_t session_usable = 0;
inline constexpr int16_t session_down = 1;
inline constexpr int16_t session_task_limit = 2;
inline constexpr int16_t session_connect_again = 3;
inline constexpr int16_t session_kernel_8001 = 4;
inline constexpr int16_t session_timed_out = 7;
inline constexpr int16_t session_implicit = 8;
inline constexpr int16_t session_option_connect = 9;

// ---- Building a request ----------------------------------------------------------

// Makes session 1 current when none is; copies the current session's
// message code and swap kind into the packet; sets the message type and the
// sender id; text length, variable-part length, return code and error
// position 0.
void p03packetinit(sqlcatype* sqlca, int16_t message_type);

// p03packetinit and then the reset of the result fields (p03sqlcaareainit).
// Every order starts with it.
void p03cmdinit(sqlcatype* sqlca, int16_t message_type);

// The current session's message code 0 and swap kind 2 (before a CONNECT).
void p03messcodeget(sqlcatype* sqlca);

// With the call interface's internal-statement flag (image offset 456) set,
// message type 0 becomes 23 and 1 becomes 27.
void p03changemesstyp(sqlcatype* sqlca);

// Appends the first n (0 to 20) characters of a 20-character literal, or
// one character, to the text. A text that would pass 8240 bytes ends the
// process as every bounded move does; the builders test their lengths.
void p03p1cmd(sqlca_packet_area* area, const char* literal, int16_t n);
void p03pccmd(sqlca_packet_area* area, char character);

// Appends n bytes of `source` (of `size` bytes) from the 1-based position;
// runtime error 50 and nothing appended when text and variable part would
// pass 8240 bytes.
void p03psqllinecmd(sqlcatype* sqlca, const void* source, int32_t position, int32_t n,
                    int32_t size);

// Appends the 12-byte parse id to the text (an execute's text).
void p03pparsid(sqlca_packet_area* area, const unsigned char* parsid);

// The parse id of a reply: the first 12 bytes of its variable part when
// that holds 12 bytes at least, else 12 zero bytes.
void p03gparsid(const sqlca_packet_area* area, unsigned char* parsid);

// Precompiled modules: appends the module name and the descriptions of the
// current statement's parameters as the variable part.
void p03modulnameput(sqlcatype* sqlca, sqlxatype* sqlxa);

// ---- The exchange --------------------------------------------------------------------

// Sends the packet on the current session (nothing when sqlcode is set;
// without a current session entry runtime error 26, or 5 for the session
// number 9 that a choice by database name leaves when it found none). Plain and parse texts have
// their trailing end sign, zero bytes and blanks turned into blanks (the
// length stays). The outcome goes through p03lzuerror.
void p03request(sqlcatype* sqlca);

// The runtime error of an order that finds no current session entry: 5
// for a session number outside 0 to 8, else 26. No entry beyond the eighth
// is ever addressed.
uint8_t p03nosessionerror(const sqlcatype* sqlca);

// Waits for the reply on the current session when sqlcode is 0, checks its
// lengths (a reply that fails counts as result 1), takes a return code 700
// as a command time-out, and maps the outcome through p03lzuerror.
void p03receive(sqlcatype* sqlca);

// The two halves of the exchange without the trace times and the client
// clock around them, for callers that keep their own: the send of the
// packet on the current session (with `text_ends`, plain and parse texts
// have their trailing end sign, zero bytes and blanks turned into blanks
// and the internal message types chosen, as p03request does), and the
// wait for its reply with the lengths checked, as p03receive does.
void order_send(sqlcatype* sqlca, bool text_ends);
void order_wait(sqlcatype* sqlca);
// The trace area's start and end time := now.
void order_start_time(sqlcatype* sqlca);

// True when a reply of `received` bytes (transport header included, as the
// runtime environment reports them) holds its order header, text and
// variable part.
bool p03replysound(const order_packet& reply, int32_t received);

// Turns a result of the runtime environment into the current session's
// state, the stored exit code and a runtime error (set into the areas as
// p08setruntimeerror does; the reply processing that follows every exchange
// moves it on). A failed request, receive or cancel releases the session
// and empties its reference. An impossible phase (or result 0 in phase 6)
// ends the process after a line on standard error.
void p03lzuerror(sqlcatype* sqlca, uint8_t result, int32_t phase);

// The outcome of a profiling order: a failure of the runtime environment as
// p03lzuerror (phase 6) does, otherwise a reply code -4004 as runtime error
// 61 and any other code but 0 as runtime error 7; each with the reply
// processing.
void p03sysproferror(sqlcatype* sqlca, uint8_t result);
