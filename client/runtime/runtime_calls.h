// The one record of function pointers through which the ODBC driver
// reaches every entry of the SQL runtime that sends an order to the kernel,
// and the finish. The driver calls `current_runtime_calls()->sqclstm(...)`
// and so on, never the entries by name, so that its unit tests can put a
// scripted runtime (testing/scripted_runtime.h) in the place of the real
// one. Everything else of the runtime that the driver uses (the areas, the
// first contact, the long-column area, runtime errors, the trace-line
// writer) sends nothing and is called directly.
//
// Every entry takes the driver's `sqlca` first and reports only through it
// (sqlcode, message, sqlerrd, warnings); a session number `dbno` outside 1
// to 8 gives sqlcode -806 and nothing else happens. Texts are `length`
// bytes (a length below 1: the text ends at its first "!" outside single
// quotes); parse ids are 12 bytes, their kind in byte 10.
//
//   p10connect      opens session `dbno` with the CONNECT statement text
//                   and the user and password as its two parameters; the
//                   node (64 bytes), database and user (18 bytes each) it
//                   used are written back, blank-padded. Each of the four
//                   fields is read up to its first zero byte.
//   sqclstm         runs a statement at once.
//   sqclprs         parses a statement: the parse id into `parsid`, the
//                   parameters' descriptions into `sqlda` (sqln entries;
//                   -712 with the needed count in sqln when sqlmax is too
//                   small).
//   sqclexe         executes a parsed statement by its parse id, with the
//                   parameter values at the host addresses of `sqlda`
//                   entries 1 to sqln and the result values into them; an
//                   unknown parse id (-8) is the caller's to parse again.
//   p01adscr        describes the result columns of a parsed statement into
//                   `sqlda` (names, types, lengths), keeping the host fields
//                   of its entries; -712 as for sqclprs.
//   sqcldrp         drops a parse id in the kernel; it is zero afterwards.
//   sqclrel         COMMIT WORK RELEASE and the end of the kernel session.
//   p10putlongdata  sends the next piece of a LONG input value: *number
//                   names the parameter offered and comes back naming the
//                   one that expects the next piece, 0 when all are done.
//   p10getlongdata  reads the next piece of a LONG column into the host
//                   variable of entry *number: it stays while data remain,
//                   becomes -number (another LONG column follows) or 0
//                   (the last one is done); below 1 on entry, nothing.
//   p10cancel       asks the kernel to cancel the order running on `dbno`.
//   p10finish       releases every open session, closes the trace and
//                   frees the companion areas of `sqlca`.
#pragma once

#include <cstdint>

struct sqlcatype;
struct sqldatype;

struct runtime_calls {
  void (*p10connect)(sqlcatype* sqlca, int16_t dbno, char* servernode, char* serverdb,
                     int16_t length, const char* statement, char* user, const char* password);
  void (*sqclstm)(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement);
  void (*sqclprs)(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
                  sqldatype* sqlda, unsigned char* parsid);
  void (*sqclexe)(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
                  sqldatype* sqlda, unsigned char* parsid);
  void (*p01adscr)(sqlcatype* sqlca, uint16_t dbno, sqldatype* sqlda,
                   const unsigned char* parsid);
  void (*sqcldrp)(sqlcatype* sqlca, int16_t dbno, unsigned char* parsid);
  void (*sqclrel)(sqlcatype* sqlca, int16_t dbno);
  void (*p10putlongdata)(sqlcatype* sqlca, int16_t dbno, int16_t* number, sqldatype* sqlda,
                         const unsigned char* parsid);
  void (*p10getlongdata)(sqlcatype* sqlca, int16_t dbno, int16_t* number, sqldatype* sqlda,
                         const unsigned char* parsid);
  void (*p10cancel)(sqlcatype* sqlca, int16_t dbno);
  void (*p10finish)(sqlcatype* sqlca);
};

// The record of the runtime's own entries (call_interface.h).
extern const runtime_calls real_runtime_calls;

// The record the driver calls through: the real one unless a test has put
// another in its place. set_runtime_calls(nullptr) restores the real one.
const runtime_calls* current_runtime_calls();
void set_runtime_calls(const runtime_calls* calls);
