// The kernel's SQL dialect turned into SQLite's, in one place.
//
// A statement text is first matched against the table of statement forms
// (the session and transaction commands the order handler answers itself:
// CONNECT, COMMIT WORK, SET FORMAT, SUBTRANS BEGIN, ...), which gives its
// kind. Any other text is SQL: it passes through the table of rewrites,
// each of which turns one form SQLite lacks into SQLite's (a CHAR column's
// comparisons that ignore trailing blanks, ...). Both tables are in
// dialect.cpp; a new form is one more row there and one more case in
// their table test.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class StatementKind {
  kSql,                // anything else: SQL for SQLite
  kConnect,
  kCommit,
  kRollback,
  kCommitRelease,      // commit, reply, end the session
  kRollbackRelease,    // roll back, reply, end the session
  kSetFormat,
  kSetLanguage,
  kDropParseId,
  kSubtransBegin,
  kSubtransEnd,
  kSubtransRollback,
};

const char* statement_kind_name(StatementKind k);

struct Translation {
  StatementKind kind = StatementKind::kSql;
  // For kSql the statement as SQLite takes it; for the other kinds the
  // SQLite statement the form stands for ("" when none).
  std::string sql;
  // For kSql: the 1-based position in the original text of each byte of
  // `sql`, so that an error SQLite places can be placed in the text the
  // client sent.
  std::vector<int> source_pos;
};

// Translates one statement text (its padding blanks already taken off).
Translation translate_statement(std::string_view text);

// The 1-based position in the original text of byte `offset` of the
// translated SQL (1 when the offset is unknown).
int source_position(const Translation& t, int offset);

// The names of the rewrite rows, in table order (for the table test).
std::vector<std::string> rewrite_names();
