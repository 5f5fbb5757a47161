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

// Describe by parse id: the result columns of a parsed statement, with
// their names, into `sqlda`, the host fields of its entries kept.
void p01adscr(sqlcatype* sqlca, uint16_t dbno, sqldatype* sqlda, const unsigned char* parsid);

// The thin entries.
void sqclstm(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement);
void sqclprs(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
             sqldatype* sqlda, unsigned char* parsid);
void sqclexe(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
             sqldatype* sqlda, unsigned char* parsid);
void sqcldrp(sqlcatype* sqlca, int16_t dbno, unsigned char* parsid);
void sqclrel(sqlcatype* sqlca, int16_t dbno);
void sqclfin(sqlcatype* sqlca);
