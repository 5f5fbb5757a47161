// The switch that makes the form and template parser usable. The command
// library turns it on at its start and off at its end; every parser entry
// point asks ParserReady first and refuses to run while it is off. The
// parser's scanner and grammar keep state of their own, so one parse runs at
// a time under YaccLexParserExcl (in this single-request program the
// exclusion calls do nothing and succeed).
#pragma once

#include <cstdint>

#include "gateway/base/log.h"
#include "gateway/base/ucstring.h"

// 1 while the parser is usable.
extern uint32_t ParserInitialized;
// Entered around every parse.
extern ExclHandle YaccLexParserExcl;

// What a parser entry point answers before ParserInit: "%s, Parser NOT
// initialized" with this text.
inline constexpr const char kParserNotInitializedHead[] = "Internal Error";

// Creates the parser's exclusion object and marks the parser usable; 1, or
// 0 with initexcl's message.
int ParserInit(uint16_t errmax, UCString* errbuf);
// Marks the parser unusable and ends its exclusion object; 1.
int ParserExit();
// 1 while the parser is usable; else 0 with "Internal Error, Parser NOT
// initialized" in errbuf.
int ParserReady(uint16_t errmax, UCString* errbuf);
