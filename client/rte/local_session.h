// The local protocol of the session layer: a session with a database
// kernel on the same host through System V IPC. The kernel owns a message
// queue (the kernel queue) on which clients announce themselves, cancel
// orders and ask for dumps; each session has a communication segment in
// shared memory (a small segment of the client's, or a slot of a big
// segment the kernel offers through its comseg list) and two semaphores:
// the client's own, on which it waits for the kernel, and the kernel's,
// which the client sets to wake the kernel.
//
// Communication segment (host-order 32-bit words, offsets in bytes):
//   0 flags            bit 0: the client has filled its fields
//   4 cs_state         0 sound; the kernel's refusal or break code; 1 at release
//   8 shmid            segment that holds this communication segment
//  12 application pid
//  16 application semaphore
//  20 application reference
//  24 apc_counter      1 at connect, +1 per request, +100 at release
//  28 readiness word   -1 while the kernel is not ready (big segment, service 2)
//  32 kernel semaphore
//  36 kernel reference
//  40 ukp_counter      equal to apc_counter when the last request is answered
//  44 packet area      8280 bytes, packet header first
//
// Comseg list (the kernel's, attached read-only):
//   0 count n (u32), then n u32 offsets (0 empty, else a multiple of 4) of
//   20-byte entries {pid, semid, reference, big shmid, lock-word offset};
//   a negative shmid refuses the connect, with the negated code in the
//   offset field. A list smaller than 4 + 24 n is corrupt.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "client/rte/session.h"
#include "client/rte/session_protocol.h"

// ---- Layouts -------------------------------------------------------------------

constexpr size_t sql33_cs_flags = 0;
constexpr size_t sql33_cs_state = 4;
constexpr size_t sql33_cs_shmid = 8;
constexpr size_t sql33_cs_app_pid = 12;
constexpr size_t sql33_cs_app_sem = 16;
constexpr size_t sql33_cs_app_ref = 20;
constexpr size_t sql33_cs_apc_counter = 24;
constexpr size_t sql33_cs_readiness = 28;
constexpr size_t sql33_cs_kernel_sem = 32;
constexpr size_t sql33_cs_kernel_ref = 36;
constexpr size_t sql33_cs_ukp_counter = 40;
constexpr size_t sql33_cs_packet = 44;
constexpr size_t sql33_small_segment_size = sql33_cs_packet + sql03_max_packet;
static_assert(sql33_small_segment_size == 8324);

// Kinds of communication segment.
enum : uint8_t { sql33_kind_small = 1, sql33_kind_big = 4 };

// Messages on the kernel queue: a type and six host-order 32-bit words.
enum : long {
  sql33_msg_connect_small = 1,
  sql33_msg_cancel = 2,
  sql33_msg_dump = 3,
  sql33_msg_connect_big = 4,
};
struct sql33_queue_message {
  long mtype;
  int32_t body[6];
};
constexpr size_t sql33_queue_body_size = 24;
static_assert(sizeof(sql33_queue_message::body) == sql33_queue_body_size);

// One entry of the comseg list.
struct sql33_list_entry {
  int32_t pid;
  int32_t semid;
  int32_t reference;
  int32_t shmid;        // negative: the connect is refused
  int32_t lock_offset;  // lock word's offset in the big segment; refused: -code
};
static_assert(sizeof(sql33_list_entry) == 20);
constexpr size_t sql33_list_entry_size = 20;

// ---- The protocol table and its operations -----------------------------------------

extern const sql03_protocol_ops sql33_protocol;

// The process id noted at each local connect.
extern pid_t sql33_appl_pid;

uint8_t sql33_connect(sql03_connection_record* session, uint8_t service, char* errtext);
uint8_t sql33_release(sql03_connection_record* session, char* errtext);
uint8_t sql33_clear(sql03_connection_record* session, char* errtext);
uint8_t sql33_request(sql03_connection_record* session, char* errtext);
uint8_t sql33_receive(sql03_connection_record* session, char* errtext);
uint8_t sql33_cancel(sql03_connection_record* session, char* errtext);
uint8_t sql33_dump(sql03_connection_record* session, char* errtext);
void sql33_cleanup(sql03_connection_record* session);

// Finds the kernel queue of `dbname` (zero-ended) and its owner's user id.
// 0; 5 "database not running" (no server file, no queue); 1 "database not
// accessible".
uint8_t sql32_kernel_queue_id(const char* dbname, int32_t* queue_id, uid_t* owner,
                              char* errtext);

// Stores 1 atomically into the lock word and returns its old value: 0 means
// that the caller now holds the lock; it frees it by storing 0.
int32_t e76_interlock(int32_t* lock_word);

// ---- The comseg list -------------------------------------------------------------

// Looks for the entry of (pid, reference, semid) in a list of `size` bytes.
// Returns false (after its messages) when the list is corrupt, an offset is
// misaligned or no entry is the session's. A good entry (shmid >= 0) is
// preferred to a refused one for the same session; a refused entry is the
// answer only when no good one follows.
bool sql33_get_list_entry(const unsigned char* list, size_t size, int32_t pid,
                          int32_t reference, int32_t semid, sql33_list_entry* entry);

// ---- Dead-kernel watch -------------------------------------------------------------

// While a receive waits, the kernel queue is looked at every this many
// milliseconds; a queue that is gone, or whose last receiver process has
// ended, ends the wait with "connection broken". Tests may shorten it.
void sql33_set_watch_interval_ms(int32_t ms);
int32_t sql33_get_watch_interval_ms();
