// The token numbers that the HTML scanner returns and that the page
// generator's template tags share, with their names and the lengths that the
// tag code steps over.
//
// 0 is the end of the input. 258 to 294 and 329 are the scanner's (it never
// returns 258, 260, 261 or 280); 295 to 321 name the template tags; 322 to
// 328 are parameter names of the tags that no rule returns.
#pragma once

#include <cstdint>

enum HtmlToken : int32_t {
  kTokEnd = 0,
  kTokNoToken = 258,  // "_NOTOKEN": no tag or attribute set
  kTokCommentS,       // "<!--" directly followed by ">"
  kTokCommentE,
  kTokComment,  // a comment that is no template tag
  kTokInputS,
  kTokTagE,  // ">" inside a tag
  kTokName,
  kTokSize,
  kTokIs,  // "="
  kTokNumber,
  kTokString,  // a quoted string, quotes included
  kTokAlign,
  kTokChecked,
  kTokMaxlength,
  kTokSrc,
  kTokType,
  kTokTextt,  // the word TEXT
  kTokValue,
  kTokTextareaS,
  kTokRows,
  kTokCols,
  kTokIdentifier,
  kTokSomeS,
  kTokTextText,  // plain text outside a tag
  kTokFormS,
  kTokFormE,
  kTokAction,
  kTokAmethod,  // the word METHOD
  kTokEnctype,
  kTokSelectS,
  kTokSelectTagEnd,  // "</SELECT>"
  kTokOptionS,
  kTokOptionTagEnd,  // "</OPTION>"
  kTokMultiple,
  kTokSelected,
  kTokBodyS,
  kTokBodyE,
  kTokSqlTab,  // 295: the first template tag
  kTokSqlTxt,
  kTokSqlTabCvn,
  kTokSqlTxtCvn,
  kTokSqlOsfile,
  kTokSqlDbfile,
  kTokSqlEcho,
  kTokSqlByte,
  kTokSqlByteCvn,
  kTokSqlOnerror,
  kTokSqlOnsuccess,
  kTokSqlOnnotfound,
  kTokSqlTabOption,
  kTokSqlTabNohead,
  kTokSqlTabHead,
  kTokSqlList,
  kTokSqlListCvn,
  kTokSqlListFormat,
  kTokSqlListLead,
  kTokSqlListTrail,
  kTokSqlListStartrow,
  kTokSqlListMaxrows,
  kTokSqlConnect,
  kTokSqlClose,
  kTokSqlExec,
  kTokSqlResult,
  kTokSqlDebug,  // 321: the last template tag
  kTokServernode,
  kTokServerdb,
  kTokUser,
  kTokPassword,
  kTokSession,
  kTokResult,
  kTokStatement,
  kTokNonWhiteSeq,  // 329: a run of other bytes inside a tag
};

constexpr int32_t kTokFirst = kTokNoToken;
constexpr int32_t kTokLast = kTokNonWhiteSeq;
constexpr int32_t kTokFirstTag = kTokSqlTab;
constexpr int32_t kTokLastTag = kTokSqlDebug;
static_assert(kTokBodyE == 294 && kTokSqlTab == 295 && kTokSqlDebug == 321 &&
              kTokNonWhiteSeq == 329);

// The names by token number, from 258.
inline constexpr const char* kHtmlTokenNames[kTokLast - kTokFirst + 1] = {
    "_NOTOKEN",          "COMMENT_S",        "COMMENT_E",     "COMMENT",        "INPUT_S",
    "TAG_E",             "NAME",             "SIZE",          "IS",             "NUMBER",
    "STRING",            "ALIGN",            "CHECKED",       "MAXLENGTH",      "SRC",
    "TYPE",              "TEXTT",            "VALUE",         "TEXTAREA_S",     "ROWS",
    "COLS",              "IDENTIFIER",       "SOME_S",        "TEXT_TEXT",      "FORM_S",
    "FORM_E",            "ACTION",           "AMETHOD",       "ENCTYPE",        "SELECT_S",
    "SELECT_TAG_END",    "OPTION_S",         "OPTION_TAG_END", "MULTIPLE",      "SELECTED",
    "BODY_S",            "BODY_E",           "SQL_TAB",       "SQL_TXT",        "SQL_TAB_CVN",
    "SQL_TXT_CVN",       "SQL_OSFILE",       "SQL_DBFILE",    "SQL_ECHO",       "SQL_BYTE",
    "SQL_BYTE_CVN",      "SQL_ONERROR",      "SQL_ONSUCCESS", "SQL_ONNOTFOUND", "SQL_TAB_OPTION",
    "SQL_TAB_NOHEAD",    "SQL_TAB_HEAD",     "SQL_LIST",      "SQL_LIST_CVN",   "SQL_LIST_FORMAT",
    "SQL_LIST_LEAD",     "SQL_LIST_TRAIL",   "SQL_LIST_STARTROW", "SQL_LIST_MAXROWS",
    "SQL_CONNECT",       "SQL_CLOSE",        "SQL_EXEC",      "SQL_RESULT",     "SQL_DEBUG",
    "SERVERNODE",        "SERVERDB",         "USER",          "PASSWORD",       "SESSION",
    "RESULT",            "STATEMENT",        "NONWHITESEQ",
};

// The 8-bit name of a token 258 to 329; "" for any other number.
const char* PTokenText(int32_t token);
// The length the tag code steps over for a token: the length of its name
// for 262 to 329 (but 0 for MULTIPLE and SELECTED), 4 for COMMENT_S (the
// length of "<!--"), 3 for COMMENT_E ("-->"), else 0.
int32_t TokenLg(int32_t token);
