// The parser's on/off switch and its exclusion object (see parser_switch.h).
#include "gateway/forms/parser_switch.h"

#include "gateway/base/format.h"

uint32_t ParserInitialized = 0;
ExclHandle YaccLexParserExcl = nullptr;

int ParserInit(uint16_t errmax, UCString* errbuf) {
  // On failure the switch is left as it was; it goes on only once the object exists.
  if (!initexcl(&YaccLexParserExcl, errmax, errbuf)) return 0;
  ParserInitialized = 1;
  return 1;
}

int ParserExit() {
  // Switched off first, so that ParserReady refuses before the object ends; the handle is cleared
  // last.
  ParserInitialized = 0;
  exitexcl(YaccLexParserExcl);
  YaccLexParserExcl = nullptr;
  return 1;
}

int ParserReady(uint16_t errmax, UCString* errbuf) {
  if (ParserInitialized == 1) return 1;
  uc_sprintfmax(errmax, errbuf, "%s, Parser NOT initialized", kParserNotInitializedHead);
  return 0;
}
