// The communication areas of the SQL runtime.
//
// A client context of the runtime is one `sqlcatype`, owned by the caller
// (the ODBC driver keeps one inside each environment record). Its first 460
// bytes are the communication area's fixed image: other layers read and
// write it by offset (the driver reads return code, message and row count
// directly and sets words of the module area), so every non-address field
// stands at its fixed offset, integers little-endian, texts blank-padded.
// The last 100 bytes of the image, from offset 360, are the module area
// `sqlxatype` of the call interface.
//
// The image once held the addresses of the companion areas in 4-byte words
// (328 to 355, and 84 of the module area). Those words stay in the image,
// zero and unused; the addresses live beside the image as native pointers
// in `sqlca_areas`, the record that follows the image in `sqlcatype`.
//
// The companion areas (sessions, order packet, options, macros, mass fetch,
// LONG values, trace) are read only by the runtime. They are plain structs;
// those without addresses keep their fixed sizes, and the order packet keeps
// its byte layout because it travels to the kernel as it stands.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Sizes and fixed texts ---------------------------------------------------------

inline constexpr int32_t sqlca_image_size = 460;
inline constexpr int32_t sqlxa_image_size = 100;
inline constexpr int32_t sqlxa_offset = 360;  // the call interface's module area
inline constexpr int sqlca_sessions = 8;     // session numbers (dbno) 1 to 8
inline constexpr int sqlca_mfetch_entries = 18;
inline constexpr int sqlca_macros = 128;
inline constexpr int32_t order_packet_max = 8280;     // whole packet, header included
inline constexpr int32_t order_text_max = 8240;       // text and variable part together
inline constexpr int32_t order_head_size = 40;        // transport header and order header
inline constexpr int32_t packet_area_size = 8428;
inline constexpr int32_t long_buffer_data = 8240;

inline constexpr char sqlca_id[] = "SQLCA   ";          // sqlcaid
inline constexpr char sqlca_eyecatcher[] = "Trelko-Check"; // image offset 140
inline constexpr char sqlxa_eyecatcher[] = "Check_Trelko"; // module area offset 54
inline constexpr char sqlerrp_not_set[] = "NOT SET ";

// Module languages (sqlxa word at 46).
inline constexpr int16_t language_cobol = 1;
inline constexpr int16_t language_c = 3;
inline constexpr int16_t language_call = 9;  // the call interface and the ODBC driver

// SQL modes (`velnomode`).
inline constexpr int16_t sqlmode_unset = 0;
inline constexpr int16_t sqlmode_corvan = 1;
inline constexpr int16_t sqlmode_db2 = 2;
inline constexpr int16_t sqlmode_ansi = 3;
inline constexpr int16_t sqlmode_oracle = 4;
inline constexpr int16_t sqlmode_zephy = 5;

// ---- The module area (100 bytes) ---------------------------------------------------

struct sqlxatype {
  int16_t xa_check;             // 0: 0 = first contact initialised, 1 = set up before
  int16_t xa_long_flag;         // 2: 1 after a LONG transfer ended by an error
  int16_t xa_stmt_kind;         // 4: kind of the current call-interface statement
  char xa_prog_name[18];        // 6: program name, blank-padded
  int16_t xa_prog_length;       // 24
  char xa_modul_name[18];       // 26: module name (blanks)
  int16_t xa_modul_length;      // 44
  int16_t xa_language;          // 46: module language
  int16_t xa_os_kind;           // 48: operating-system kind 1 to 5
  int16_t xa_trace_kind;        // 50: 1 none, 2 short, 3 long, 4, 5
  char xa_unused52[2];          // 52
  char xa_eyecatcher[12];       // 54: "Check_Trelko" once set up
  char xa_fetch_resultname[18]; // 66: result table of the FETCH found
  unsigned char xa_sqlda_slot[4]; // 84: address word of old; see sqlca_areas::xa_sqlda
  int16_t xa_fetch_kind;        // 88: fetch kind found
  char xa_unused90[2];          // 90
  int32_t xa_fetch_position;    // 92: fetch position of mass fetch
  int32_t xa_internal;          // 96: 1 = plain and parse orders go as types 23 and 27
};
static_assert(sizeof(sqlxatype) == sqlxa_image_size);
static_assert(offsetof(sqlxatype, xa_long_flag) == 2);
static_assert(offsetof(sqlxatype, xa_stmt_kind) == 4);
static_assert(offsetof(sqlxatype, xa_prog_name) == 6);
static_assert(offsetof(sqlxatype, xa_prog_length) == 24);
static_assert(offsetof(sqlxatype, xa_modul_name) == 26);
static_assert(offsetof(sqlxatype, xa_modul_length) == 44);
static_assert(offsetof(sqlxatype, xa_language) == 46);
static_assert(offsetof(sqlxatype, xa_os_kind) == 48);
static_assert(offsetof(sqlxatype, xa_trace_kind) == 50);
static_assert(offsetof(sqlxatype, xa_eyecatcher) == 54);
static_assert(offsetof(sqlxatype, xa_fetch_resultname) == 66);
static_assert(offsetof(sqlxatype, xa_sqlda_slot) == 84);
static_assert(offsetof(sqlxatype, xa_fetch_kind) == 88);
static_assert(offsetof(sqlxatype, xa_fetch_position) == 92);
static_assert(offsetof(sqlxatype, xa_internal) == 96);

// ---- The order packet (8280 bytes) -------------------------------------------------
// One request or reply; the reply overwrites the request. The transport
// header is filled by the runtime environment and left alone here.

struct order_packet {
  unsigned char header[20];     // 0: transport header of the runtime environment
  uint8_t message_code;         // 20: the session's message code
  uint8_t swap_kind;            // 21: always 2
  int16_t message_type;         // 22
  char sender_id[8];            // 24
  int16_t text_length;          // 32: text (in a reply: message or data text)
  int16_t part_length;          // 34: variable part
  int16_t return_code;          // 36: 0 in requests; the kernel's code in replies
  int16_t error_position;       // 38: reply: error position, or the warning set when rc is 0
  unsigned char text[order_text_max];  // 40: text, then the variable part
};
static_assert(sizeof(order_packet) == order_packet_max);
static_assert(offsetof(order_packet, message_code) == 20);
static_assert(offsetof(order_packet, message_type) == 22);
static_assert(offsetof(order_packet, sender_id) == 24);
static_assert(offsetof(order_packet, text_length) == 32);
static_assert(offsetof(order_packet, part_length) == 34);
static_assert(offsetof(order_packet, return_code) == 36);
static_assert(offsetof(order_packet, error_position) == 38);
static_assert(offsetof(order_packet, text) == order_head_size);

// ---- Companion areas -----------------------------------------------------------------

// One session number's entry.
struct sqlca_session_entry {
  int32_t reference;            // session reference of the runtime environment; 0 = none
  int16_t state;                // 0 usable, 1 down, 2 task limit, 3 connect again,
                                // 4 kernel -8001, 7 timed out, 8 implicit, 9 option connect
  int16_t isolation;            // -1 unset
  char user[18];
  int16_t profile_flag;         // 1 = the profile table still has to be set up
  unsigned char cryptname[24];  // scrambled password
  int16_t timeout;              // -1 unset
  char serverdb[18];
  uint8_t message_code;         // ' ' before the first connect, then 0 or the kernel's
  uint8_t swap_kind;            // ' ' before the first connect, then 2
  char servernode[64];
  char userkey[18];             // user key of the stored connect parameters
  char sqlmode[8];              // SQL mode name
  int32_t cachelimit;           // -1 unset
  char atname[18];              // database name given with AT
};

// Connect values from the runtime options, and the session entries.
struct sqlca_session_area {
  char user[18];                // option user
  int16_t isolation;            // option isolation, -1 unset
  unsigned char cryptname[24];  // option cryptname
  int16_t initial_isolation;    // set at first contact, -1 unset
  int16_t timeout;              // option timeout, -1 unset
  char servernode[64];
  char serverdb[18];
  int16_t connect_kind;         // 0 ordinary, 1 option connect, 2 done, 4 CONNECT analysis
  int32_t cachelimit;           // -1 unset
  uint16_t option_set;          // option set of the option analysis
  sqlca_session_entry* entries[sqlca_sessions];  // sessions 1 to 8 at [0] to [7]
};

// Head of the order packet area, then the packet (room for 8428 bytes).
struct sqlca_packet_area {
  char sender_id[8];            // 0: "10010" and "ODB", "COB" or "CPC"
  int32_t process_id;           // 8: fetched before each connect
  char component[4];            // 12: 'R' and three blanks
  int16_t trace_file_state;     // 16: 2 from first contact; 1 and 9 while reopened per command
  int16_t current_session;      // 18: 1 to 8, 0 = none chosen
  int16_t stmt_sqlmode;         // 20: SQL mode of the current statement's conversions
  int16_t sent_type;            // 22: message type of the last request
  int32_t client_ms;            // 24: client milliseconds for profiling
  order_packet packet;          // 28
  unsigned char spare[packet_area_size - 28 - order_packet_max];
};
static_assert(sizeof(sqlca_packet_area) == packet_area_size);
static_assert(offsetof(sqlca_packet_area, current_session) == 18);
static_assert(offsetof(sqlca_packet_area, packet) == 28);

// Options area. The byte offsets of the words are given because other
// code of the runtime names them that way ("options word 78").
struct sqlca_options_area {
  char tracefile[64];           // 0: second trace file name
  int16_t module_kind_switch;   // 64: 0 = take the module's kind from the selector
  int16_t module_kind_selector; // 66: 2 gives trace kind 4, any other value 5
  int16_t default_trace_kind;   // 68
  int16_t switch_count;         // 70: statements between trace file switches, 0 never
  int16_t profile_kind;         // 72: 1 off, 0 on, 11 on with processor time
  int16_t time_lines;           // 74: 1 date and time lines in the trace
  int16_t f_switch;             // 76: cleared by the option letter f
  int16_t no_option_connect;    // 78: 1 = no connect value came from the options
  unsigned char* slow_scratch;  // 80: 78-byte scratch block of the slow-statement trace
  int16_t slow_threshold;       // seconds, 0 = none
};
static_assert(offsetof(sqlca_options_area, module_kind_switch) == 64);
static_assert(offsetof(sqlca_options_area, default_trace_kind) == 68);
static_assert(offsetof(sqlca_options_area, f_switch) == 76);
static_assert(offsetof(sqlca_options_area, no_option_connect) == 78);
inline constexpr int32_t slow_scratch_size = 78;

// Macro table (4100 bytes).
struct sqlca_macro {
  int16_t length;               // 0 = unset
  char text[30];
};
struct sqlca_macro_table {
  int32_t change_counter;
  sqlca_macro entries[sqlca_macros];
};
static_assert(sizeof(sqlca_macro_table) == 4100);

// Mass-fetch table: two words and 18 entries.
struct sqlca_mfetch_entry {
  int16_t free;                 // 1 free, 0 in use
  int16_t resultset_number;
  int16_t no_reply_copy;        // 1 = `reply` not allocated yet
  int16_t end;                  // last position of text and variable part in the copy
  int16_t next;                 // position of the next row; 0 = from the kernel
  int16_t row_length;
  int16_t last_fetch_kind;
  int16_t from_end;             // 4 when counted from the end
  unsigned char resultset_id[12];
  int16_t rows_available;
  int16_t first_row_position;
  int32_t total_rows;
  int32_t current_row;
  int32_t first_stored_row;
  int32_t last_stored_row;
  unsigned char* reply;         // copy of a whole reply packet (8280 bytes)
  int16_t rest_position;
};
struct sqlca_mfetch_table {
  int16_t resultset_counter;
  int16_t word1;                // 1 after the reset
  sqlca_mfetch_entry entries[sqlca_mfetch_entries];
};

// LONG values: the long-column buffer (8252 bytes) and the area around it.
struct sqlca_long_buffer {
  int16_t parameter;            // parameter number of the value in progress
  int16_t kept;                 // bytes kept for the next output step (-32767 abandoned)
  int32_t delivered;            // total length handed to the caller so far
  int32_t value_length;
  unsigned char data[long_buffer_data];
};
static_assert(sizeof(sqlca_long_buffer) == 8252);

struct sqlca_long_hostvar {     // one LONG parameter or column
  void* hostvar;
  void* indicator;              // nullptr = no indicator variable
  void* colinfo;                // the field's decoded description
  int32_t host_length;          // 0 = not given
  int32_t room;                 // bytes of storage at hostvar; 0 = not given
  int16_t host_type;
  int16_t indicator_type;
  int16_t indicator_length;
  int16_t indicator_frac;
  int16_t row;                  // row within an array command, 0 single row
  int16_t field_number;
  uint8_t colio;                // 0 input, 1 output, 2 both
  uint8_t datatype;             // kernel data type
  uint8_t hidden;               // 1: the value trace shows "?" for its bytes
  int16_t position;             // 1-based position of its defined byte in the order data
  int32_t value_length;
};

struct sqlca_long_descriptor {  // 52 bytes
  int16_t kind;                 // 1: 32-byte descriptor, 0: 48-byte descriptor
  int16_t length;               // 32 or 48
  unsigned char descriptor[48];
};
static_assert(sizeof(sqlca_long_descriptor) == 52);

inline constexpr int sqlca_long_entries = 250;

struct sqlca_long_area {
  int16_t input_count;          // 0
  int16_t output_count;         // 2
  int16_t current_hostvar;      // 4
  int16_t current_descriptor;   // 6
  int16_t not_long;             // 8: 1 = the field last moved was no LONG value
  int16_t descriptors_placed;   // 10
  uint8_t put_value_mode;       // 12
  uint8_t input_complete;       // 13
  int16_t saved[4];             // 14: copies of the words at 0, 2, 4 and 6
  sqlca_long_buffer* buffer;    // 24
  sqlca_long_hostvar hostvars[sqlca_long_entries];
  sqlca_long_descriptor descriptors[sqlca_long_entries];
};

// Trace area (264 bytes).
struct sqlca_trace_area {
  char tracefile[64];           // 0
  int32_t fileno;               // 64: file number of the open trace file, 0 = closed
  int32_t pool;                 // 68: pool value of the virtual files
  int16_t kind;                 // 72: trace kind from the options, 0 = none
  int16_t slow_copy;            // 74
  char real_tracefile[64];      // 76
  int32_t real_fileno;          // 140
  int32_t real_pool;            // 144
  char start_date[8];           // 148: YYYYMMDD
  char end_date[8];             // 156
  char start_time[8];           // 164: 00HHMMSS
  char end_time[8];             // 172
  int16_t since_switch;         // 180
  int16_t line_length;          // 182
  char line[80];                // 184
};
static_assert(sizeof(sqlca_trace_area) == 264);
static_assert(offsetof(sqlca_trace_area, real_fileno) == 140);
static_assert(offsetof(sqlca_trace_area, line) == 184);

// The parameters of the statement the trace showed last whose values the
// value trace shows as "?", those bound to a password column
// (trace_secrets.h): one bit a parameter, 1 to 512.
inline constexpr int32_t trace_hidden_max = 512;
struct trace_hidden_values {
  uint8_t bits[trace_hidden_max / 8];
  uint8_t beyond;               // 1: every parameter above 512 as well
};

// The addresses beside the image, and the trace's record of hidden values.
struct sqlca_areas {
  sqlca_session_area* session;  // image 328
  sqlca_packet_area* packet;    // image 332
  sqlca_options_area* options;  // image 336
  sqlca_macro_table* macros;    // image 340
  sqlca_mfetch_table* mfetch;   // image 344
  sqlca_long_area* long_area;   // image 348: empty until allocated
  sqlca_trace_area* trace;      // image 352
  void* xa_sqlda;               // module area 84: descriptor of the execute in progress
  trace_hidden_values hidden;
};

// ---- The communication area ---------------------------------------------------------

struct sqlcatype {
  unsigned char sqlfill0[4];    // 0: not used
  char sqlcaid[8];              // 4: "SQLCA   "
  int32_t sqlcabc;              // 12: 460
  int32_t sqlcode;              // 16
  int16_t sqlerrml;             // 20: 0 to 70
  char sqlerrmc[70];            // 22
  char sqlerrp[8];              // 92: "NOT SET "
  int32_t sqlerrd[6];           // 100: [2] rows, [4] seconds, [5] error position
  char sqlwarn[16];             // 124: sqlwarn0 to sqlwarnf, ' ' or 'W'
  char sqlcaeye[12];            // 140: "Trelko-Check" once initialised
  char sqlresultname[18];       // 152
  unsigned char sqlfill170[8];  // 170
  int16_t sqlmfcount;           // 178: mass-fetch entries in use
  int32_t sqlword180;           // 180: 0 at first contact
  int16_t sqlword184;           // 184: 1 at first contact
  int16_t velnomode;            // 186: SQL mode
  int16_t sqlword188;           // 188: 0 at first contact; set to 1 by connect and driver
  char sqlstate[6];             // 190: SQLSTATE and a zero byte, ANSI mode
  char sqlargline[132];         // 196: runtime option line
  unsigned char sqladdr_slots[28];  // 328: address words of old, zero
  int32_t sqlword356;           // 356: cleared when the areas are set up
  sqlxatype sqlcaxa;            // 360: module area of the call interface
  // -- end of the 460-byte image --
  sqlca_areas areas;
};
static_assert(offsetof(sqlcatype, sqlcaid) == 4);
static_assert(offsetof(sqlcatype, sqlcabc) == 12);
static_assert(offsetof(sqlcatype, sqlcode) == 16);
static_assert(offsetof(sqlcatype, sqlerrml) == 20);
static_assert(offsetof(sqlcatype, sqlerrmc) == 22);
static_assert(offsetof(sqlcatype, sqlerrp) == 92);
static_assert(offsetof(sqlcatype, sqlerrd) == 100);
static_assert(offsetof(sqlcatype, sqlerrd) + 2 * sizeof(int32_t) == 108);
static_assert(offsetof(sqlcatype, sqlerrd) + 4 * sizeof(int32_t) == 116);
static_assert(offsetof(sqlcatype, sqlerrd) + 5 * sizeof(int32_t) == 120);
static_assert(offsetof(sqlcatype, sqlwarn) == 124);
static_assert(offsetof(sqlcatype, sqlcaeye) == 140);
static_assert(offsetof(sqlcatype, sqlresultname) == 152);
static_assert(offsetof(sqlcatype, sqlfill170) == 170);
static_assert(offsetof(sqlcatype, sqlmfcount) == 178);
static_assert(offsetof(sqlcatype, sqlword180) == 180);
static_assert(offsetof(sqlcatype, sqlword184) == 184);
static_assert(offsetof(sqlcatype, velnomode) == 186);
static_assert(offsetof(sqlcatype, sqlword188) == 188);
static_assert(offsetof(sqlcatype, sqlstate) == 190);
static_assert(offsetof(sqlcatype, sqlargline) == 196);
static_assert(offsetof(sqlcatype, sqladdr_slots) == 328);
static_assert(offsetof(sqlcatype, sqlword356) == 356);
static_assert(offsetof(sqlcatype, sqlcaxa) == sqlxa_offset);
static_assert(offsetof(sqlcatype, sqlcaxa) + sizeof(sqlxatype) == sqlca_image_size);
static_assert(offsetof(sqlcatype, areas) >= sqlca_image_size);

// The call interface's module area: the last 100 bytes of the image.
inline sqlxatype* sqlca_xa(sqlcatype* sqlca) { return &sqlca->sqlcaxa; }

// The entry of session `dbno` (1 to 8), or nullptr for another number or
// when the areas are not set up.
sqlca_session_entry* sqlca_session(sqlcatype* sqlca, int dbno);
// The entry of the order packet area's current session, or nullptr.
sqlca_session_entry* sqlca_current_session(sqlcatype* sqlca);

// ---- Set-up, reset and release ---------------------------------------------------------

// Allocates the companion areas through the runtime environment's
// allocator and hangs them on `sqlca`: the session area with its eight
// entries, the order packet area, the options area, the macro table, the
// mass-fetch table and the trace area; the long-column pointer stays empty.
// The whole image and every area start as zero bytes, so that the first
// contact finds no eye-catcher in undefined memory. *ok is 1 when every
// allocation succeeded; otherwise 0, every area obtained so far is freed
// again and `sqlca` holds no address. Call it once for a new `sqlca`, before
// anything else; the addresses it finds there are not looked at.
void p03pointerinit(sqlcatype* sqlca, uint8_t* ok);

// Frees the companion areas (each only when present; the mass-fetch reply
// copies and the slow-statement scratch block with them), empties every
// address and sets the 460 bytes of the image to zero, which also clears the
// call interface's module area. The long-column area is not freed here: the
// finish frees it first (p01elvcfree), and a statement may own the one the
// pointer names.
void p03pointerfree(sqlcatype* sqlca);

// Writes the sender id for `language` into the order packet area.
void p03senderid(int16_t language, sqlca_packet_area* packet_area);

// Resets the result fields before each order: sqlcode 0; message emptied
// when it had a length; in ORACLE and ZEPHY mode the message's first byte a
// zero byte; sqlerrp "NOT SET "; sqlerrd 0; warnings blank when sqlwarn0 was
// set; result table name blank.
// After a halt of the runtime environment (see first_contact.h) it then
// sets the halt's runtime error, so that no order of the process reaches
// the finished runtime environment: the order interface sends nothing once
// sqlcode is not 0.
void p03sqlcaareainit(sqlcatype* sqlca);
