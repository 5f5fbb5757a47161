// The grammar of uploaded data-entry forms: the parser that turns the
// scanner's tokens into the element chain (html_records.h) of the page's
// BODY start tag, BODY end tag and FORMs with their fields.
//
//   page        -> { TEXT_TEXT | body_start | BODY_E | form }
//   body_start  -> BODY_S attributes ">"
//   form        -> FORM_S { ACTION|METHOD|ENCTYPE "=" value } ">"
//                  { TEXT_TEXT | field | select } "</FORM>"
//   field       -> (INPUT_S | TEXTAREA_S) attributes ">"
//   select      -> SELECT_S attributes ">" { option } "</SELECT>"
//   option      -> OPTION_S attributes ">" { TEXT_TEXT } [ "</OPTION>" ]
//   attributes  -> { (NAME|SIZE|ALIGN|MAXLENGTH|SRC|TYPE|VALUE|ROWS|COLS|
//                     IDENTIFIER) "=" value | TEXT [ "=" value ] |
//                    CHECKED | MULTIPLE | SELECTED }
//   value       -> NAME|SIZE|"="|NUMBER|STRING|ALIGN|CHECKED|MAXLENGTH|SRC|
//                  TYPE|TEXT|VALUE|IDENTIFIER|ROWS|COLS|NONWHITESEQ
//
// Everything else is a syntax error that stops the parse at the first token
// that no page can continue with. The lists are right-recursive in the
// grammar's LR form, where each element keeps a stack entry until its list
// ends; the parser counts the entries that stack would hold and fails with
// "parser stack overflow" when it would need more than 10000, so a list of
// more than about 10000 elements (a word of text is one) cannot be parsed.
//
// Locations: a tag's offset is that of its "<" and its length runs to its
// ">" inclusive; an option records none of its own, its offset becomes that
// of its label (the collected text of its words, gaps between them as
// blanks). The attribute name of an IDENTIFIER is not kept (token 279).
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/forms/html_records.h"

// The parse stack's limit.
constexpr int32_t kParseStackMax = 10000;
constexpr size_t kYyErrorSize = 1000;

// The message of the last failed parse: "Input error: '%s' at line %d\n".
extern char yyerrorstring[kYyErrorSize];

// Parses the scanner's whole input from the start (InitLex, which frees the
// last parse result): 0 with HtmlElements set, 1 after a syntax error (or
// when the input hook reported a failure, whose message is then in
// yyerrorstring), 2 when the stack would overflow. HtmlElements is NULL
// after a failure.
int yyparse();
// Writes "Input error: '<message>' at line <CurrentLine>\n" into
// yyerrorstring.
void yyerror(const char* message);
// Whole-page parse for testing: 0 when the parser is not initialised; else
// under the parser's exclusion object yyparse, then "Ok, well done\n" and
// the element chain, or "Too bad\n", on standard output; 1 on success.
int parse();
