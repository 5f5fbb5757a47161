// lorva-test-cgi: test equipment, never installed. The CGI program frame of
// lorva-deadel around the gateway command that the program's own name
// chooses, so that the end-to-end tests run the data-entry design dialogue
// as an HTTP server would run its entry programs: started under the name
// "deaprop.exe" it runs the design command, under "deacrea.exe" the
// installation command.
#include <cstdio>
#include <cstring>

#include "gateway/commands/cgi_program.h"
#include "gateway/commands/data_entry_design.h"
#include "gateway/commands/data_entry_install.h"

namespace {

struct ProgramCommand {
  const char* program;  // the base name the program is started under
  const char* command;  // the name in the command's failure log line
  CgiCommand run;
};

const ProgramCommand kCommands[] = {
    {"deaprop.exe", "deaprop", CmdDeaProp},
    {"deacrea.exe", "deacrea", CmdDeaCrea},
};

}  // namespace

int main(int argc, char** argv) {
  const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  const char* slash = std::strrchr(name, '/');
  const char* base = slash != nullptr ? slash + 1 : name;
  for (const ProgramCommand& e : kCommands) {
    if (std::strcmp(base, e.program) == 0) return CgiProgramMain(argc, argv, base, e.command, e.run);
  }
  std::fprintf(stderr, "lorva-test-cgi: no command is started as `%s'\n", base);
  return 2;
}
