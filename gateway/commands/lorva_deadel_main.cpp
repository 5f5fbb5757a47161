// lorva-deadel: the CGI program of the data-entry delete. The HTTP server
// starts it once per request; the gateway's CGI frame builds the request
// and output records, answers a version request, brings the gateway's
// services up in their order, runs the delete and brings everything down
// again.
#include "gateway/commands/cgi_program.h"
#include "gateway/commands/data_entry_delete.h"

int main(int argc, char** argv) {
  return CgiProgramMain(argc, argv, "lorva-deadel", "deadel", CmdDeaDel);
}
