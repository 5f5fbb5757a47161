// The kernel's catalog: the views of the database's dictionary that
// catalog statements read and the ODBC support tables beside them.
//
// Each session attaches two in-memory databases, DOMAIN and SYSDBA, that
// hold them as tables. Before a statement that names one of the changing
// ones is prepared, its rows are made anew from SQLite's schema, the
// kernel's reading of declared column types (column_types.h) and the
// record of owners, so that the catalog shows the database as the
// statement sees it. The client reads these tables but never changes
// them. An unqualified DUAL is SYSDBA.DUAL unless the database has a table
// of that name (SQLite looks in the attached databases after the main one).
//
//   DOMAIN.TABLES          OWNER, TABLENAME, TYPE ('TABLE' or 'VIEW'), COMMENT
//   DOMAIN.USERS           USERNAME, COMMENT: the kernel's logins
//   DOMAIN.COLUMNS         OWNER, TABLENAME, COLUMNNAME, DATATYPE (the type's
//                          word: FIXED, FLOAT, INTEGER, SMALLINT, CHAR, VARCHAR,
//                          DATE, TIME, TIMESTAMP, LONG, BOOLEAN), LEN (digits,
//                          characters or bytes; NULL for dates, times and LONG),
//                          DEC (fraction digits of FIXED, 0 for the integers,
//                          else NULL), MODE ('KEY', 'MAN' for NOT NULL, 'OPT'),
//                          POS (from 1), CODETYPE ('ASCII' for characters,
//                          'BYTE' for bytes, '' else), KEYPOS (the place in the
//                          primary key, else NULL), COMMENT
//   DOMAIN.SYNONYMS        OWNER, SYNONYMNAME, TABLEOWNER, TABLENAME, COMMENT:
//                          no rows, the kernel has no synonyms
//   SYSDBA.DUAL            DUMMY: one row
//   SYSDBA.SYSODBCTYPES    the ODBC type information of every type the kernel
//                          offers, one row each
//   SYSDBA.SYSODBCINDEXES  the ODBC statistics columns and INDEX_TYPE, a row per
//                          column of an index: the primary key as
//                          SYSPRIMARYKEYINDEX ('UNIQUE'; a table without one has
//                          its row key SYSKEY there), then SQLite's indexes
//
// SYSDBA.SYSODBCTABLESTAT and SYSDBA.SYSODBCINDEXSTAT, the exact statistics,
// are not offered: a statement that names them gets -8015.
//
// Owners. The login that creates a table or view owns it. The kernel keeps
// the owners in a table of the database file (lorva_table_owners), written
// in the transaction of the statement that creates, drops or renames the
// table, so that a rollback takes both back; the client can neither read
// nor change it. A table made outside the kernel belongs to SYSDBA.
#pragma once

#include <string>
#include <string_view>

struct SqlSession;
struct StatementResult;
struct Translation;

// Whether schema.name (either in any case) names a table of the catalog,
// one of those not offered included.
bool catalog_table(std::string_view schema, std::string_view name);

// Attaches the catalog to a session's new connection and fills its
// tables that never change. False with a result when that fails.
bool catalog_attach(SqlSession* s, StatementResult* r);

// Before a client statement is prepared: refuses one that names a table
// the kernel does not offer (-8015) and makes the rows of the catalog
// tables it names anew. False with a result when the statement cannot run.
bool catalog_before_prepare(SqlSession* s, const Translation& t, StatementResult* r);

// The authorizer's part for the catalog, while a client statement is
// prepared: denies (false) a change of the catalog and any use of the
// record of owners, and notes the tables and views the statement creates,
// drops or alters. `action` and the names are the authorizer's.
bool catalog_authorize(SqlSession* s, int action, const char* name3, const char* name4,
                       const char* db);

// Before a prepared client statement runs: notes which of the tables it
// creates are there already (CREATE TABLE IF NOT EXISTS creates none).
void catalog_before_statement(SqlSession* s);

// After a client statement succeeded: the record of owners follows the
// tables it created, dropped or renamed. False with a result on failure.
bool catalog_after_statement(SqlSession* s, const Translation& t, StatementResult* r);

// Whether the database holds a table or view of exactly this name and, when
// `owner` is given, of this owner.
bool catalog_table_exists(SqlSession* s, const std::string* owner, const std::string& table);
