// The call interface: how a program that is not precompiled (the ODBC
// driver) uses the SQL runtime. Plain entries that take the `sqlca` first,
// then session numbers (`dbno`, 1 to 8), statement lengths and texts,
// descriptor areas and 12-byte parse ids. Every entry works on the call
// interface's module area inside the `sqlca` (language 9) and reports only
// through the `sqlca`; a session number outside 1 to 8 gives runtime error
// 5 (-806) and nothing else happens.
//
// The driver reaches the entries that send orders through the record of
// runtime_calls.h, never by these names.
#pragma once

#include <cstdint>

#include "client/runtime/application_orders.h"

struct sqlcatype;
struct sqldatype;

void p10connect(sqlcatype* sqlca, int16_t dbno, char* servernode, char* serverdb,
                int16_t length, const char* statement, char* user, const char* password);
void p10statement(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement);
void p10parse(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
              sqldatype* sqlda, unsigned char* parsid);
void p10execute(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
                sqldatype* sqlda, unsigned char* parsid);
void p10dropparsid(sqlcatype* sqlca, int16_t dbno, unsigned char* parsid);
void p10release(sqlcatype* sqlca, int16_t dbno);
void p10putlongdata(sqlcatype* sqlca, int16_t dbno, int16_t* number, sqldatype* sqlda,
                    const unsigned char* parsid);
void p10getlongdata(sqlcatype* sqlca, int16_t dbno, int16_t* number, sqldatype* sqlda,
                    const unsigned char* parsid);
void p10cancel(sqlcatype* sqlca, int16_t dbno);
void p10finish(sqlcatype* sqlca);

// The parse loop of p10parse (`again` clear: one repeat after -8 or
// -108), p10pars1 (the same) and p10parcc (`again` set: no repeat, the one
// parse traced as a repeated one); a parse id of kind 30 or 41 raises
// runtime error 1.
void p10allparse(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
                 sqldatype* sqlda, unsigned char* parsid, uint8_t* again);
void p10pars1(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
              sqldatype* sqlda, unsigned char* parsid);
void p10parcc(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
              sqldatype* sqlda, unsigned char* parsid);

// One execute pass (a -8 is left to the caller), and the execute over
// `count` rows of the host-variable arrays from row `start` (0: one row).
void p10allexecute(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
                   sqldatype* sqlda, unsigned char* parsid, uint8_t* first);
void p10forexecute(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
                   sqldatype* sqlda, unsigned char* parsid, int16_t count, int16_t start);

// Macro `number` (1 to 128) := the text (30 characters, taken up to its
// last byte that is no zero byte, without trailing blanks).
void p10setmacro(sqlcatype* sqlca, int16_t number, const char* text);

// The statement SQL mode into the descriptor at parse, back at execute
// (modes 1, 2, 4 and 5).
void p10setkamode(sqlcatype* sqlca, sqldatype* sqlda);
void p10getkamode(sqlcatype* sqlca, const sqldatype* sqlda);

// Profiling: the statement's first 40 characters (when profiling is on);
// at the end the client milliseconds and the statement's run recorded in
// the profile table (statement_profile.h); and the end of every
// statement-level entry (p10profend, then in ANSI mode 250, 300 and 320
// become negative).
void p10stmret(sqlcatype* sqlca, int16_t length, const char* statement, char* profiled);
void p10profend(sqlcatype* sqlca, const char* profiled, const unsigned char* parsid);
void p10ansierror(sqlcatype* sqlca, const char* profiled, const unsigned char* parsid);


// The thin entries.
void sqclstm(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement);
void sqclprs(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
             sqldatype* sqlda, unsigned char* parsid);
void sqclexe(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
             sqldatype* sqlda, unsigned char* parsid);
void sqclexf(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
             sqldatype* sqlda, unsigned char* parsid, int16_t count, int16_t start);
void sqclmcr(sqlcatype* sqlca, int16_t number, const char* text);
void sqcldrp(sqlcatype* sqlca, int16_t dbno, unsigned char* parsid);
void sqclrel(sqlcatype* sqlca, int16_t dbno);
void sqclfin(sqlcatype* sqlca);
