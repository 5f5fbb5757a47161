// The frame of the gateway's CGI programs (see cgi_program.h).
#include "gateway/commands/cgi_program.h"

#include <cstdio>

#include "gateway/base/format.h"
#include "gateway/base/ini_file.h"
#include "gateway/base/log.h"
#include "gateway/commands/command_library.h"
#include "gateway/commands/version.h"

namespace {

// The header trailer: none, so a "text/html" header is followed by nothing.
const char* g_no_trailer = nullptr;

}  // namespace

int CgiProgramMain(int argc, char** argv, const char* program, const char* command_name,
                   CgiCommand command) {
  // The request-scoped objects live here for the whole request.
  RequestInput in;
  OutputHandle fh;
  UCString errbuf[1002];
  UCString logline[1002];
  errbuf[0] = errbuf[1] = 0;
  logline[0] = logline[1] = 0;

  // 1. The request record: its operations, the POST reader (its result only
  //    says whether there is a body) and the query text.
  CgiSetupRequest(&in, stdin, argc, argv);
  // 2. No header trailer.
  cgi_WriteHeaderInit(&g_no_trailer);
  // 3. The output handle on standard output.
  CgiSetupOutput(&fh, stdout);
  // 4. A version request is answered before anything else is read.
  //    Nothing else is run after it; only the query text's copy is freed.
  if (VcVerifyVersion(&fh, &in, argc, argv)) {
    CgiQueryStringExit(&in);
    return 0;
  }

  // 5. The parameter file and the MIME types file. Without them nothing can
  //    run; the reason goes to standard output, with no header and no line
  //    end, since the log is not open yet.
  if (!InitIniPar(sizeof errbuf, errbuf)) {
    uc_fprintf(stdout, "lorva-init: failed (%us)", static_cast<const UCString*>(errbuf));
    return 1;
  }
  // 6. The log: the single file named by LorVaLog. A log that does not open
  //    only leaves it closed; start-up goes on.
  LorVaLogInit("LORVA CGI", 0, sizeof errbuf, errbuf);

  // 7. The command library: the database environment, the parser and the
  //    session pools. A failure leaves standard output empty; the reason goes
  //    to the log, when it is open.
  if (!CmdInit(sizeof errbuf, errbuf)) {
    uc_sprintfmax(sizeof logline, logline, "%s: CmdInit failed (%us)", program,
                  static_cast<const UCString*>(errbuf));
    LorVaLogUc(logline);
    return 1;
  }
  // 8. The request. The command writes the header and the whole page and
  //    reports what it can handle inside it; it fails only when the request
  //    cannot be handled at all.
  if (!command(&fh, &in, sizeof errbuf, errbuf)) {
    uc_sprintfmax(sizeof logline, logline, "%s failed, (%us)", command_name,
                  static_cast<const UCString*>(errbuf));
    LorVaLogUc(logline);
    return 1;
  }

  // 9. Shut-down: the request readers, the log, then the command library
  //    with every database session, and standard output last.
  CgiQueryStringExit(&in);
  CgiReadPostExit(&in);
  LorVaLogExit();
  CmdExit();
  fflush(stdout);
  return 0;
}
