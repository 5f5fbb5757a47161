// The results of a reply in the communication area.
#include "client/runtime/reply_results.h"

#include <cstring>

#include "client/runtime/areas.h"
#include "client/support/warnings.h"

void p03returncodeget(sqlcatype* sqlca, sqlxatype*) {
  if (sqlca->areas.packet == nullptr) return;
  const order_packet& reply = sqlca->areas.packet->packet;
  int16_t code = reply.return_code;

  warning_flags warnings = 0;
  if (code == 0 && reply.error_position != 0) {
    s25gwarn(warnings, static_cast<uint16_t>(reply.error_position));
  }

  if (code != 0 && sqlca->sqlcode == 0) {
    sqlca->sqlcode = code;
    sqlca->sqlerrd[5] = reply.error_position;
    if (code == -9) {
      sqlca->sqlerrml = 0;
    } else {
      int32_t n = reply.text_length;
      if (n < 0) n = 0;
      if (n > static_cast<int32_t>(sizeof sqlca->sqlerrmc)) n = sizeof sqlca->sqlerrmc;
      std::memset(sqlca->sqlerrmc, ' ', sizeof sqlca->sqlerrmc);
      std::memcpy(sqlca->sqlerrmc, reply.text, static_cast<size_t>(n));
      while (n > 0 && sqlca->sqlerrmc[n - 1] == ' ') --n;
      sqlca->sqlerrml = static_cast<int16_t>(n);
      if (sqlca->sqlcaxa.xa_language == language_c) {
        int at = n < static_cast<int>(sizeof sqlca->sqlerrmc) ? n : n - 1;
        sqlca->sqlerrmc[at] = '\0';
      }
    }
  }

  if (sqlca->sqlcode != 0 && sqlca->velnomode == sqlmode_ansi &&
      (sqlca->sqlcode == 250 || sqlca->sqlcode == 300 || sqlca->sqlcode == 320)) {
    sqlca->sqlcode = -sqlca->sqlcode;
  }

  if (warnings != 0 && sqlca->sqlcode == 0) {
    sqlca->sqlwarn[0] = 'W';
    for (int n = 1; n < 16; ++n) {
      if (warnings & warning_flag(n)) sqlca->sqlwarn[n] = 'W';
    }
  }
}
