// The value moves through a descriptor in the dialect of the SQL mode.
#include "client/runtime/areas.h"
#include "client/runtime/foreign_descriptors.h"
#include "client/runtime/value_moves.h"

// Routes the values of one order to the DB2-style, Oracle-style or own sqlda routines, as
// velnomode says. The entries without a descriptor argument take the current one from xa_sqlda and
// go the same way. The DB2 routines get no loop record, so done is set here for them; the others
// receive the record itself.
void p04dialectin(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* descriptor, loop_record* loop) {
  if (descriptor == nullptr) {
    loop->done = 1;
    return;
  }
  switch (sqlca->velnomode) {
    case sqlmode_db2:
      p04db2din(sqlca, sqlxa, descriptor);
      loop->done = 1;
      break;
    case sqlmode_oracle:
    case sqlmode_zephy:
      // Modes 4 and 5 share the sqlxd layout; the pointer is only reinterpreted, so the mode must
      // match what the program allocated.
      p04oradin(sqlca, sqlxa, sqlxd_of(descriptor), loop);
      break;
    default:
      p04sqldin(sqlca, sqlxa, descriptor, loop);
      break;
  }
}

void p04dialectout(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* descriptor,
                   loop_record* loop) {
  if (descriptor == nullptr) return;
  switch (sqlca->velnomode) {
    case sqlmode_db2:
      p04db2dout(sqlca, sqlxa, descriptor);
      loop->done = 1;
      break;
    case sqlmode_oracle:
    case sqlmode_zephy:
      p04oradout(sqlca, sqlxa, sqlxd_of(descriptor), loop);
      break;
    default:
      p04sqldout(sqlca, sqlxa, descriptor, loop);
      break;
  }
}

void p04din(sqlcatype* sqlca, sqlxatype* sqlxa, loop_record* loop) {
  p04dialectin(sqlca, sqlxa, static_cast<sqldatype*>(sqlca->areas.xa_sqlda), loop);
}

void p04dout(sqlcatype* sqlca, sqlxatype* sqlxa, loop_record* loop) {
  p04dialectout(sqlca, sqlxa, static_cast<sqldatype*>(sqlca->areas.xa_sqlda), loop);
}
