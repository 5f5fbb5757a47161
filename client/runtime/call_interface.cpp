// The entries of the call interface.
#include "client/runtime/call_interface.h"

#include "client/runtime/areas.h"
#include "client/runtime/first_contact.h"
#include "client/runtime/runtime_errors.h"

namespace {

// Entries whose orders are not served yet.
void not_served(sqlcatype* sqlca) {
  if (sqlca->areas.packet == nullptr) {
    sqlca->sqlcode = -808;
    return;
  }
  p08runtimeerror(sqlca, sqlca_xa(sqlca), rte_not_implemented);
}

}  // namespace

void p10connect(sqlcatype* sqlca, int16_t, char*, char*, int16_t, const char*, char*,
                const char*) {
  not_served(sqlca);
}
void p10statement(sqlcatype* sqlca, int16_t, int16_t, const char*) { not_served(sqlca); }
void p10parse(sqlcatype* sqlca, int16_t, int16_t, const char*, sqldatype*, unsigned char*) {
  not_served(sqlca);
}
void p10execute(sqlcatype* sqlca, int16_t, int16_t, const char*, sqldatype*, unsigned char*) {
  not_served(sqlca);
}
void p10dropparsid(sqlcatype* sqlca, int16_t, unsigned char*) { not_served(sqlca); }
void p10release(sqlcatype* sqlca, int16_t) { not_served(sqlca); }
void p10putlongdata(sqlcatype* sqlca, int16_t, int16_t*, sqldatype*, const unsigned char*) {
  not_served(sqlca);
}
void p10getlongdata(sqlcatype* sqlca, int16_t, int16_t*, sqldatype*, const unsigned char*) {
  not_served(sqlca);
}
void p10cancel(sqlcatype* sqlca, int16_t) { not_served(sqlca); }
void p01adscr(sqlcatype* sqlca, uint16_t, sqldatype*, const unsigned char*) {
  not_served(sqlca);
}

void p10finish(sqlcatype* sqlca) {
  p01elvcfree(sqlca);
  p03pointerfree(sqlca);
}

void sqclstm(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement) {
  p10statement(sqlca, dbno, length, statement);
}
void sqclprs(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
             sqldatype* sqlda, unsigned char* parsid) {
  p10parse(sqlca, dbno, length, statement, sqlda, parsid);
}
void sqclexe(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
             sqldatype* sqlda, unsigned char* parsid) {
  p10execute(sqlca, dbno, length, statement, sqlda, parsid);
}
void sqcldrp(sqlcatype* sqlca, int16_t dbno, unsigned char* parsid) {
  p10dropparsid(sqlca, dbno, parsid);
}
void sqclrel(sqlcatype* sqlca, int16_t dbno) { p10release(sqlca, dbno); }
void sqclfin(sqlcatype* sqlca) { p10finish(sqlca); }
