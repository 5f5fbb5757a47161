// The dialect's two tables: every statement form and every rewrite, with
// the positions an error found in the rewritten text maps back to.
#include "kernel/dialect.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// translate_statement matches a control form against the whole statement, whatever its case or
// number of blanks: "commit  work" is a commit, while COMMIT WORK NOW and COMMITTED come back as
// kSql with their text untouched. A form added here should bring a near miss with it, because too
// loose a match would swallow text meant for SQLite.
TEST(Dialect, StatementFormsGiveTheirKindAndSqliteStatement) {
  struct Case {
    const char* text;
    StatementKind kind;
    // The RELEASE forms give the same SQL as the plain ones: COMMIT WORK and COMMIT WORK RELEASE
    // both yield COMMIT and differ only in kind. A caller that looked at the SQL alone would lose
    // the release.
    const char* sql;
  } cases[] = {
      {"CONNECT \"DEUSER            \" IDENTIFIED BY :A", StatementKind::kConnect, ""},
      {"connect x", StatementKind::kConnect, ""},
      {"COMMIT WORK", StatementKind::kCommit, "COMMIT"},
      {"COMMIT", StatementKind::kCommit, "COMMIT"},
      {"commit  work", StatementKind::kCommit, "COMMIT"},
      {"COMMIT WORK RELEASE", StatementKind::kCommitRelease, "COMMIT"},
      {"COMMIT RELEASE", StatementKind::kCommitRelease, "COMMIT"},
      {"ROLLBACK WORK", StatementKind::kRollback, "ROLLBACK"},
      {"ROLLBACK", StatementKind::kRollback, "ROLLBACK"},
      {"ROLLBACK WORK RELEASE", StatementKind::kRollbackRelease, "ROLLBACK"},
      {"SET FORMAT  ANSI", StatementKind::kSetFormat, ""},
      {"SET LANGUAGE", StatementKind::kSetLanguage, ""},
      {"DROP PARSEID", StatementKind::kDropParseId, ""},
      {"SUBTRANS BEGIN", StatementKind::kSubtransBegin, "SAVEPOINT SUBTRANS"},
      {"SUBTRANS END", StatementKind::kSubtransEnd, "RELEASE SUBTRANS"},
      {"SUBTRANS ROLLBACK", StatementKind::kSubtransRollback, "ROLLBACK TO SUBTRANS"},
      // Forms that only begin like one are SQL.
      {"COMMIT WORK NOW", StatementKind::kSql, "COMMIT WORK NOW"},
      {"COMMITTED", StatementKind::kSql, "COMMITTED"},
      {"DROP TABLE PARSEID", StatementKind::kSql, "DROP TABLE PARSEID"},
      {"'COMMIT'", StatementKind::kSql, "'COMMIT'"},
      {"SELECT 1 FROM T WHERE A = 'COMMIT WORK'", StatementKind::kSql,
       "SELECT 1 FROM T WHERE A = 'COMMIT WORK'"},
  };
  for (const Case& c : cases) {
    Translation t = translate_statement(c.text);
    // EXPECT lets the remaining rows run after a mismatch, and the streamed text tells which row
    // it was.
    EXPECT_EQ(t.kind, c.kind) << c.text;
    EXPECT_EQ(t.sql, c.sql) << c.text;
  }
}

// The rewrites work together in one call, so a row's expected text can show more than the rewrite
// it is filed under: INSERT INTO LOCALSYSDBA .T SET also loses its owner, and the :V joined by &
// becomes a ? inside CONCATENATE. A change to one rewrite can therefore break the rows of another.
TEST(Dialect, RewritesTurnTheKernelsFormsIntoSqlites) {
  struct Case {
    // The label chooses nothing in the translation. It is collected in the set below and has to
    // equal a name from rewrite_names() to count as that rewrite's case.
    const char* rewrite;  // the row of the table the case shows
    // Commas separate list entries only outside parentheses and strings. In UPDATE O.T (A, "b",C)
    // VALUES (1, f(2, 3),'x,y') there are three values for three columns; a split at each comma
    // would find five, and the lists would no longer pair up.
    const char* text;
    // Compared byte for byte, blanks included. In KEY K1 = 1, K2 = 'x' the comma turns into " AND
    // " and the blank that followed it stays, so two blanks are expected before K2.
    const char* sql;
  } cases[] = {
      {"char columns ignore trailing blanks", "CREATE TABLE T (A CHAR(10), B INTEGER)",
       "CREATE TABLE T (A CHAR(10) COLLATE RTRIM, B INTEGER)"},
      {"char columns ignore trailing blanks", "create table t ( c1 char ( 0 ) , c2 varchar ( 40 ) )",
       "create table t ( c1 char ( 0 ) COLLATE RTRIM , c2 varchar ( 40 ) COLLATE RTRIM )"},
      {"char columns ignore trailing blanks", "CREATE TABLE T (A LONG VARCHAR, B CHARACTER)",
       "CREATE TABLE T (A LONG VARCHAR COLLATE RTRIM, B CHARACTER COLLATE RTRIM)"},
      {"char columns ignore trailing blanks", "ALTER TABLE T ADD C CHAR(5)",
       "ALTER TABLE T ADD C CHAR(5) COLLATE RTRIM"},
      // A collation of its own, a byte column, a name that only looks like a
      // type and anything outside a table definition stay as they are.
      {"char columns ignore trailing blanks", "CREATE TABLE T (A CHAR(4) COLLATE NOCASE)",
       "CREATE TABLE T (A CHAR(4) COLLATE NOCASE)"},
      {"char columns ignore trailing blanks", "CREATE TABLE T (A CHAR(4) BYTE)",
       "CREATE TABLE T (A CHAR BYTE(4))"},
      {"char columns ignore trailing blanks", "CREATE TABLE T (\"CHAR\" INTEGER, 'CHAR' X)",
       "CREATE TABLE T (\"CHAR\" INTEGER, 'CHAR' X)"},
      {"char columns ignore trailing blanks", "SELECT CHAR(65) FROM T", "SELECT CHAR(65) FROM T"},
      {"ascii code attribute dropped", "CREATE TABLE T (A CHAR(8) ASCII, B FIXED(5,2))",
       "CREATE TABLE T (A CHAR(8) COLLATE RTRIM, B FIXED(5,2))"},
      {"byte columns keep their length last",
       "CREATE TABLE T (K CHAR(8) BYTE NOT NULL, V VARCHAR (20) BYTE, C CHAR BYTE)",
       "CREATE TABLE T (K CHAR BYTE(8) NOT NULL, V VARCHAR BYTE (20), C CHAR BYTE)"},
      {"byte columns keep their length last", "ALTER TABLE T ADD K CHAR(8) BYTE",
       "ALTER TABLE T ADD K CHAR BYTE(8)"},
      {"byte columns keep their length last", "SELECT CHAR(8) BYTE FROM T",
       "SELECT CHAR(8) BYTE FROM T"},
      {"long columns keep their text", "CREATE TABLE T (K INTEGER, A LONG, B LONG ASCII NOT NULL)",
       "CREATE TABLE T (K INTEGER, A LONG VARCHAR, B LONG VARCHAR NOT NULL)"},
      {"long columns keep their text", "ALTER TABLE T ADD C LONG",
       "ALTER TABLE T ADD C LONG VARCHAR"},
      // Other LONG types, and a column named LONG, stay as they are.
      {"long columns keep their text",
       "CREATE TABLE T (D LONG BYTE, E LONG EBCDIC, LONG INTEGER, F INTEGER DEFAULT 1)",
       "CREATE TABLE T (D LONG BYTE, E LONG EBCDIC, LONG INTEGER, F INTEGER DEFAULT 1)"},
      {"host variables become markers", "SELECT A INTO :A, :B FROM T WHERE C = :C1 AND D = ':E'",
       "SELECT A INTO ?, ? FROM T WHERE C = ? AND D = ':E'"},
      {"host variables become markers", "SELECT A FROM T WHERE B = : C OR E = ?",
       "SELECT A FROM T WHERE B = : C OR E = ?"},
      {"table owners dropped", "DELETE FROM        LOCALSYSDBA .SYSPROFILE WHERE A = 1",
       "DELETE FROM        SYSPROFILE WHERE A = 1"},
      {"table owners dropped", "SELECT T.A FROM O.T, U WHERE T.A = 1",
       "SELECT T.A FROM T, U WHERE T.A = 1"},
      {"table owners dropped", "DROP TABLE \"O\" . T", "DROP TABLE T"},
      {"update key becomes where", "UPDATE T SET A = A + 1,B = 'X, Y' KEY K1 = 'A',K2 = 2",
       "UPDATE T SET A = A + 1,B = 'X, Y' WHERE K1 = 'A' AND K2 = 2"},
      {"update key becomes where", "UPDATE T SET A = 1 KEY K = (1, 2)",
       "UPDATE T SET A = 1 WHERE K = (1, 2)"},
      {"update key becomes where", "UPDATE T (A) VALUES (1) KEY K = 1",
       "UPDATE T SET A = 1 WHERE K = 1"},
      {"update values become set", "UPDATE Inode (Container) VALUES (?) KEY syskey = ?",
       "UPDATE Inode SET Container = ? WHERE rowid = SYSKEY_ROWID(?)"},
      {"update values become set",
       "UPDATE O.T (A, \"b\",C) VALUES (1, f(2, 3),'x,y') KEY K1 = 1, K2 = 'x'",
       "UPDATE T SET A = 1, \"b\" = f(2, 3), C ='x,y' WHERE K1 = 1 AND  K2 = 'x'"},
      {"update values become set", "update t (a) values (?) where b = 1",
       "update t SET a = ? where b = 1"},
      // Lists that do not pair up stay for SQLite to refuse.
      {"update values become set", "UPDATE T (A, B) VALUES (1)", "UPDATE T (A, B) VALUES (1)"},
      {"update values become set", "UPDATE T () VALUES ()", "UPDATE T () VALUES ()"},
      {"implicit syskey",
       "SELECT Syskey,Parentdirectory,Name FROM Inode WHERE Syskey = ? AND A = 1",
       "SELECT SYSKEY(rowid) AS Syskey,Parentdirectory,Name FROM Inode "
       "WHERE rowid = SYSKEY_ROWID(?) AND A = 1"},
      {"implicit syskey", "UPDATE Inode SET InodeSyskey = SYSKEY WHERE InodeSyskey IS NULL",
       "UPDATE Inode SET InodeSyskey = SYSKEY(rowid) WHERE InodeSyskey IS NULL"},
      {"implicit syskey", "DELETE FROM Inode WHERE syskey = :K",
       "DELETE FROM Inode WHERE rowid = SYSKEY_ROWID(?)"},
      {"implicit syskey", "SELECT A FROM T WHERE SYSKEY = X'8000000000000001'",
       "SELECT A FROM T WHERE rowid = SYSKEY_ROWID(X'8000000000000001')"},
      {"implicit syskey",
       "SELECT DISTINCT a.syskey, f(b.SYSKEY, 1), a . SysKey k FROM T a, T b "
       "WHERE a.SYSKEY < b.syskey AND b.SYSKEY = lower(a.X) ORDER BY SYSKEY",
       "SELECT DISTINCT SYSKEY(a.rowid) AS syskey, f(SYSKEY(b.rowid), 1), SYSKEY(a . rowid) k "
       "FROM T a, T b WHERE SYSKEY(a.rowid) < SYSKEY(b.rowid) AND b.rowid = "
       "SYSKEY_ROWID(lower(a.X)) ORDER BY SYSKEY(rowid)"},
      // An assignment to the key stays a call, which SQLite refuses; a
      // quoted name, a string and a table definition are no key.
      {"implicit syskey", "UPDATE T SET SYSKEY = ?, A = 1 WHERE SYSKEY = ?",
       "UPDATE T SET SYSKEY(rowid) = ?, A = 1 WHERE rowid = SYSKEY_ROWID(?)"},
      {"implicit syskey", "SELECT \"SYSKEY\", 'SYSKEY' FROM T",
       "SELECT \"SYSKEY\", 'SYSKEY' FROM T"},
      {"implicit syskey", "CREATE TABLE T (SYSKEY INTEGER)", "CREATE TABLE T (SYSKEY INTEGER)"},
      {"ampersand concatenates",
       "UPDATE inode SET DepthFirstKey =  ( SELECT (a.DepthFirstKey & substr(b.InodeSyskey, 7, 2)) "
       "   FROM inode a, inode b WHERE b.DepthFirstKey IS NULL AND b.parentdirectory = "
       "a.InodeSyskey ) WHERE DepthFirstKey IS NULL",
       "UPDATE inode SET DepthFirstKey =  ( SELECT (CONCATENATE(a.DepthFirstKey , "
       "substr(b.InodeSyskey, 7, 2))) "
       "   FROM inode a, inode b WHERE b.DepthFirstKey IS NULL AND b.parentdirectory = "
       "a.InodeSyskey ) WHERE DepthFirstKey IS NULL"},
      {"ampersand concatenates", "SELECT A & 'x&y' & X'00'&:V FROM T",
       "SELECT CONCATENATE(A , 'x&y' , X'00',?) FROM T"},
      {"ampersand concatenates", "SELECT (A & B) & f(C & D), SYSKEY & E FROM T",
       "SELECT CONCATENATE((CONCATENATE(A , B)) , f(CONCATENATE(C , D))), "
       "CONCATENATE(SYSKEY(rowid) , E) FROM T"},
      {"insert set becomes values", "INSERT INTO LOCALSYSDBA .T SET A = 'X',B = (1, 2),C = 3",
       "INSERT INTO T (A, B, C) VALUES ( 'X',(1, 2),3)"},
      {"insert set becomes values", "INSERT INTO T SET A", "INSERT INTO T SET A"},
      {"insert set becomes values", "INSERT INTO T VALUES (1)", "INSERT INTO T VALUES (1)"},
      {"date and time values are now", "UPDATE T SET D = DATE WHERE E < TIME",
       "UPDATE T SET D = date('now','localtime') WHERE E < time('now','localtime')"},
      {"date and time values are now", "SELECT DATE, D FROM T WHERE X = DATE(Y)",
       "SELECT DATE, D FROM T WHERE X = DATE(Y)"},
      {"date and time values are now", "INSERT INTO T SET A = 1,D = DATE",
       "INSERT INTO T (A, D) VALUES ( 1,date('now','localtime'))"},
      {"key columns become primary key", "CREATE TABLE T (A CHAR (2) KEY,B FIXED ( 7) KEY,C DATE)",
       "CREATE TABLE T (A CHAR (2) COLLATE RTRIM ,B FIXED ( 7) ,C DATE, PRIMARY KEY (A, B))"},
      {"key columns become primary key", "CREATE TABLE T (K CHAR (2) BYTE KEY, V INTEGER)",
       "CREATE TABLE T (K CHAR BYTE (2) , V INTEGER, PRIMARY KEY (K))"},
      {"key columns become primary key", "CREATE TABLE T (A INTEGER PRIMARY KEY, B INT)",
       "CREATE TABLE T (A INTEGER PRIMARY KEY, B INT)"},
      {"table owners dropped", "SELECT * FROM DOMAIN.TABLES, sysdba.dual WHERE 1 IN (SELECT 1 FROM "
       "SYSDBA.SYSODBCTABLESTAT) UNION SELECT * FROM SYSDBA.T",
       "SELECT * FROM DOMAIN.TABLES, sysdba.dual WHERE 1 IN (SELECT 1 FROM "
       "SYSDBA.SYSODBCTABLESTAT) UNION SELECT * FROM T"},
      // The forms of the catalog statements.
      {"select list aliases named first",
       "SELECT TABLE_QUALIFIER=NULL, TABLE_OWNER=OWNER,TYPE=0, \"LENGTH\"=LEN + 2 FROM T",
       "SELECT NULL AS TABLE_QUALIFIER, OWNER AS TABLE_OWNER,0 AS TYPE, LEN + 2 AS \"LENGTH\" "
       "FROM T"},
      {"select list aliases named first",
       "SELECT A=1 UNION ALL SELECT DISTINCT B = (SELECT C=2) FROM U WHERE X = 1 ORDER BY 1",
       "SELECT 1 AS A UNION ALL SELECT DISTINCT (SELECT 2 AS C) AS B FROM U WHERE X = 1 ORDER BY 1"},
      // A comparison elsewhere, "==" and a name without an expression stay.
      {"select list aliases named first", "SELECT A, B == C, D= FROM T WHERE E = 1",
       "SELECT A, B == C, D= FROM T WHERE E = 1"},
      {"select list aliases named first", "UPDATE T SET A = 1, B = 'SELECT X=1'",
       "UPDATE T SET A = 1, B = 'SELECT X=1'"},
      {"decode becomes case", "SELECT DECODE(TYPE, 'SYSTEM', 'SYSTEM TABLE', TYPE) FROM T",
       "SELECT CASE WHEN TYPE IS 'SYSTEM' THEN 'SYSTEM TABLE' ELSE TYPE END FROM T"},
      {"decode becomes case",
       "SELECT DECODE(D, 'FLOAT', DECODE((L + 1) * 4, 4, 4, 8, 8), 'INTEGER', 4) FROM T",
       "SELECT CASE WHEN D IS 'FLOAT' THEN CASE (L + 1) * 4 WHEN 4 THEN 4 WHEN 8 THEN 8 END WHEN D "
       "IS 'INTEGER' THEN 4 END FROM T"},
      // A column's NULL matches a NULL search value: the file system's
      // parent of a root-level row.
      {"decode becomes case",
       "SELECT Name, decode(ParentDirectory,NULL,X'00',ParentDirectory), decode(a.K, 1,2,NULL,3) "
       "FROM Inode a",
       "SELECT Name, CASE WHEN ParentDirectory IS NULL THEN X'00' ELSE ParentDirectory END, CASE "
       "WHEN a.K IS 1 THEN 2 WHEN a.K IS NULL THEN 3 END FROM Inode a"},
      // The implicit key is rewritten where it stands, and not copied.
      {"decode becomes case", "SELECT DECODE(SYSKEY, X'01', 1, 2) FROM T",
       "SELECT CASE SYSKEY(rowid) WHEN X'01' THEN 1 ELSE 2 END FROM T"},
      {"decode becomes case", "SELECT DECODE(A, 1), DECODE FROM T",
       "SELECT DECODE(A, 1), DECODE FROM T"},
      {"num becomes a cast", "SELECT NUM(NULL), NUM(DECODE(M, 'MAN', 0, 1)), NUM FROM T",
       "SELECT CAST(NULL AS FLOAT(38)), CAST(CASE WHEN M IS 'MAN' THEN 0 ELSE 1 END AS FLOAT(38)), "
       "NUM FROM T"},
      {"num becomes a cast", "SELECT NUM() FROM T", "SELECT NUM() FROM T"},
      {"div becomes integer division", "SELECT (LEN DIV 8 +1) * 4, 7 DIV(2) FROM T",
       "SELECT (LEN / 8 +1) * 4, 7 /(2) FROM T"},
      {"div becomes integer division", "SELECT DIV, A DIV FROM T WHERE DIV = 1",
       "SELECT DIV, A DIV FROM T WHERE DIV = 1"},
      // The whole texts of two catalog functions.
      {"select list aliases named first",
       "SELECT SCOPE=NUM(1), COLUMN_NAME=COLUMNNAME, DATA_TYPE=99, TYPE_NAME=DATATYPE,PRECISION=LEN, "
       "\"LENGTH\"=NUM(DECODE(DATATYPE, 'FIXED', LEN + 2, 'FLOAT', DECODE((LEN DIV 8 +1) * 4, 4, 4, "
       "8, 8, 12, 8), 'INTEGER', 4, 'SMALLINT', 2, LEN)), SCALE=DEC FROM DOMAIN.COLUMNS ORDER BY 1 ",
       "SELECT CAST(1 AS FLOAT(38)) AS SCOPE, COLUMNNAME AS COLUMN_NAME, 99 AS DATA_TYPE, DATATYPE AS "
       "TYPE_NAME,LEN AS PRECISION, CAST(CASE WHEN DATATYPE IS 'FIXED' THEN LEN + 2 WHEN DATATYPE IS "
       "'FLOAT' THEN CASE (LEN / 8 +1) * 4 WHEN 4 THEN 4 WHEN 8 THEN 8 WHEN 12 THEN 8 END WHEN "
       "DATATYPE IS 'INTEGER' THEN 4 WHEN DATATYPE IS 'SMALLINT' THEN 2 ELSE LEN END AS FLOAT(38)) AS "
       "\"LENGTH\", DEC AS SCALE FROM DOMAIN.COLUMNS ORDER BY 1 "},
      // Forms SQLite takes as they are: UNION with ORDER BY positions,
      // NULL <> NULL, LIKE with an escape character.
      {"select list aliases named first",
       "SELECT TABLE_QUALIFIER=NULL, TABLE_TYPE='ALIAS' FROM DUAL UNION ALL SELECT NULL, 'VIEW' "
       "FROM DUAL WHERE NULL <> NULL AND OWNER LIKE 'A\\_%' ESCAPE '\\' ORDER BY 2",
       "SELECT NULL AS TABLE_QUALIFIER, 'ALIAS' AS TABLE_TYPE FROM DUAL UNION ALL SELECT NULL, 'VIEW' "
       "FROM DUAL WHERE NULL <> NULL AND OWNER LIKE 'A\\_%' ESCAPE '\\' ORDER BY 2"},
  };
  // A set, because a rewrite may have several rows. It is held against rewrite_names() after the
  // loop, so a rewrite added to the table fails this test until a row here carries its name.
  std::set<std::string> shown;
  for (const Case& c : cases) {
    Translation t = translate_statement(c.text);
    // The kind stays kSql even for a text such as UPDATE T () VALUES (). kMalformed is what the
    // cursor and EXISTS TABLE forms further down use for their own faults.
    EXPECT_EQ(t.kind, StatementKind::kSql) << c.text;
    EXPECT_EQ(t.sql, c.sql) << c.text;
    // source_pos holds one entry for each byte of the SQL, inserted bytes included: DROP TABLE "O"
    // . T becomes the 12 bytes of DROP TABLE T and needs 12 entries. A rewrite that adds or
    // removes bytes without doing the same to the entries would shift the error positions behind
    // it.
    EXPECT_EQ(t.source_pos.size(), t.sql.size()) << c.text;
    shown.insert(c.rewrite);
  }
  // Every row of the rewrite table has its cases here.
  for (const std::string& name : rewrite_names()) EXPECT_TRUE(shown.count(name)) << name;
}

// A direction word is one only where the form allows it. FETCH POS INTO reads POS as the cursor's
// name because no parenthesis follows, FETCH FIRSTC takes the whole word as a name, and FETCH NEXT
// INTO takes NEXT as the direction. The query of a DECLARE goes through the rewrites as well,
// which is why :x comes back as a question mark.
TEST(Dialect, CursorStatementsGiveTheirCursorDirectionAndQuery) {
  struct Case {
    const char* text;
    StatementKind kind;
    // An unquoted name is put in upper case, so c1 is expected as C1. A quoted name keeps its
    // case, loses its trailing blanks and has doubled quotes made single, so "c" and c give
    // different names. The limit is 18 characters, and the malformed rows show a name of 19 being
    // refused.
    const char* cursor;
    // kNext also stands for a fetch that names no direction and for forms that fetch nothing, such
    // as CLOSE. It says something about a fetch only together with the kind kFetch.
    FetchDirection direction;
    // The row number of a POS, 12 for POS(12), and 0 in the other forms. It has to be written out
    // as a number: POS (?) is malformed, so the position is known once the statement is
    // translated.
    int64_t position;
    // True for MFETCH and false for FETCH, whatever the direction. cursor_fetch has a mass flag
    // too, and with it a fetch answered without rows leaves the cursor on its last block instead
    // of moving it past the end.
    bool mass;
    const char* sql;  // the query of a DECLARE, or the problem of a malformed form
  } cases[] = {
      {"DECLARE \"SQL_CURSOR_0001\" CURSOR FOR SELECT A FROM T", StatementKind::kDeclareCursor,
       "SQL_CURSOR_0001", FetchDirection::kNext, 0, false, "SELECT A FROM T"},
      {"declare c1 cursor with hold for select a from t where b = :x for update of a for reuse",
       StatementKind::kDeclareCursor, "C1", FetchDirection::kNext, 0, false,
       "select a from t where b = ?"},
      {"DECLARE \"c\" CURSOR FOR (SELECT 'FOR UPDATE' FROM T) FOR REUSE",
       StatementKind::kDeclareCursor, "c", FetchDirection::kNext, 0, false,
       "(SELECT 'FOR UPDATE' FROM T)"},
      {"MFETCH \"SQL_CURSOR_0001\" INTO :A    ,:A    ", StatementKind::kFetch, "SQL_CURSOR_0001",
       FetchDirection::kNext, 0, true, ""},
      {" FETCH \"C\" INTO :A", StatementKind::kFetch, "C", FetchDirection::kNext, 0, false, ""},
      {"MFETCH FIRST \"C\" INTO :A", StatementKind::kFetch, "C", FetchDirection::kFirst, 0, true,
       ""},
      {"MFETCH LAST \"C\" INTO :A", StatementKind::kFetch, "C", FetchDirection::kLast, 0, true, ""},
      {"MFETCH PREV \"C\" INTO :A", StatementKind::kFetch, "C", FetchDirection::kPrev, 0, true, ""},
      {"FETCH SAME C INTO :A", StatementKind::kFetch, "C", FetchDirection::kSame, 0, false, ""},
      {"MFETCH POS(12) \"C\" INTO :A", StatementKind::kFetch, "C", FetchDirection::kPos, 12, true,
       ""},
      {"FETCH POS ( 3 ) C", StatementKind::kFetch, "C", FetchDirection::kPos, 3, false, ""},
      {"FETCH NEXT INTO :A", StatementKind::kFetch, "", FetchDirection::kNext, 0, false, ""},
      {"FETCH POS INTO :A", StatementKind::kFetch, "POS", FetchDirection::kNext, 0, false, ""},
      {"FETCH FIRSTC INTO :A", StatementKind::kFetch, "FIRSTC", FetchDirection::kNext, 0, false,
       ""},
      {"FETCH \"with \"\"quote\"\"   \" INTO :A", StatementKind::kFetch, "with \"quote\"",
       FetchDirection::kNext, 0, false, ""},
      {"CLOSE \"SQL_CURSOR_0001\"", StatementKind::kClose, "SQL_CURSOR_0001",
       FetchDirection::kNext, 0, false, ""},
      {"CLOSE", StatementKind::kClose, "", FetchDirection::kNext, 0, false, ""},
      {"DESCRIBE", StatementKind::kDescribe, "", FetchDirection::kNext, 0, false, ""},
      {"DESCRIBE        \"C                 \"", StatementKind::kDescribe, "C",
       FetchDirection::kNext, 0, false, ""},
      // Faults of the forms.
      {"DECLARE C FOR SELECT 1", StatementKind::kMalformed, "", FetchDirection::kNext, 0, false,
       "CURSOR expected"},
      {"DECLARE C CURSOR SELECT 1", StatementKind::kMalformed, "", FetchDirection::kNext, 0, false,
       "FOR expected"},
      {"DECLARE C CURSOR FOR", StatementKind::kMalformed, "", FetchDirection::kNext, 0, false,
       "DECLARE without a query"},
      {"DECLARE \"ABCDEFGHIJKLMNOPQRS\" CURSOR FOR SELECT 1", StatementKind::kMalformed, "",
       FetchDirection::kNext, 0, false, "cursor name longer than 18 characters"},
      {"FETCH POS (?) C INTO :A", StatementKind::kMalformed, "", FetchDirection::kNext, 0, false,
       "POS takes a row number in parentheses"},
      {"FETCH C D INTO :A", StatementKind::kMalformed, "", FetchDirection::kNext, 0, false,
       "INTO expected"},
      {"CLOSE A B", StatementKind::kMalformed, "", FetchDirection::kNext, 0, false,
       "one cursor name expected"},      {"EXISTS TABLE", StatementKind::kMalformed, "", FetchDirection::kNext, 0, false,
       "EXISTS TABLE without a table name"},
      {"EXISTS TABLE \"A\".\"B\" C", StatementKind::kMalformed, "", FetchDirection::kNext, 0,
       false, "one table name expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Translation t = translate_statement(c.text);
    // ASSERT, because the kind decides what the other fields mean. A wrong kind ends the whole
    // test, not just this row, and prints the translator's own account of the problem.
    ASSERT_EQ(t.kind, c.kind) << t.problem;
    // A malformed row uses its sql column for the expected problem text. Its cursor, direction,
    // position and mass are only fillers, so the loop goes on before they are compared.
    if (c.kind == StatementKind::kMalformed) {
      EXPECT_EQ(t.problem, c.sql);
      // Problem positions count from 1, so this catches a problem reported without a place. The
      // exact position is not pinned by these rows.
      EXPECT_GE(t.problem_pos, 1);
      continue;
    }
    EXPECT_EQ(t.cursor, c.cursor);
    EXPECT_EQ(t.direction, c.direction);
    EXPECT_EQ(t.position, c.position);
    EXPECT_EQ(t.mass, c.mass);
    // The query ends before the clauses that belong to the cursor: "for update of a for reuse" is
    // cut off, and WITH HOLD is passed over before the FOR. The same words inside a string do not
    // end it, so (SELECT 'FOR UPDATE' FROM T) comes back whole.
    EXPECT_EQ(t.sql, c.sql);
  }
  // EXISTS TABLE names its table, and its owner when one is given: quoted
  // names as they stand, words in upper case.
  struct Exists {
    const char* text;
    // Tells a name written with an owner from one without. The owner string cannot do this alone:
    // two rows expect the same owner string and are told apart by this flag.
    bool owner_named;
    const char* owner;
    const char* table;
  } exists[] = {
      {"EXISTS TABLE \"O'R\".\"A\"\"B\" ", true, "O'R", "A\"B"},
      {"exists table deuser.t1", true, "DEUSER", "T1"},
      {"EXISTS TABLE \"t1\"", false, "", "t1"},
      {"EXISTS TABLE \"\".\"T\"", true, "", "T"},
  };
  for (const Exists& e : exists) {
    SCOPED_TRACE(e.text);
    Translation t = translate_statement(e.text);
    // ASSERT, since the owner and table are meaningful only for kExistsTable. The first row has a
    // single quote in its owner and a doubled quote in its table name: the former stays, the
    // latter becomes one quote.
    ASSERT_EQ(t.kind, StatementKind::kExistsTable) << t.problem;
    EXPECT_EQ(t.owner_named, e.owner_named);
    EXPECT_EQ(t.owner, e.owner);
    EXPECT_EQ(t.table, e.table);
  }
  // A DECLARE's query keeps the positions of the whole text.
  const std::string text = "DECLARE C CURSOR FOR SELECT X FROM NOTHERE";
  Translation t = translate_statement(text);
  // Offsets into the SQL count from 0 and the position returned counts from 1. NOTHERE stands at
  // offset 14 of the query; the 21 bytes of "DECLARE C CURSOR FOR " put it at offset 35 of the
  // whole text, so 36 is expected. Positions counted from the start of the query would give 15.
  EXPECT_EQ(source_position(t, static_cast<int>(t.sql.find("NOTHERE"))),
            static_cast<int>(text.find("NOTHERE")) + 1);
}

// statement_shape is given SQL in the form the rewrites leave it, with question marks for host
// variables and SYSKEY_ROWID around a key's value. A marker takes its column from what it is
// compared with or assigned to, or from its place in an INSERT. Where neither applies, as in LIMIT
// ?, it is kUnknown, but it still has its entry.
TEST(Dialect, TheShapeOfAStatementPlacesItsMarkers) {
  using K = MarkerPlace::Kind;
  struct Marker {
    // Decides which of the other fields are compared: qualifier, column and pattern for kColumn,
    // table and index for kInsertValue. For kUnknown just the kind and the offset are checked.
    K kind;
    // In a comparison this is the qualifier as written, a for a.X = ?, and not the table behind
    // the alias. In an INSERT with a column list it is the table's own name, such as DEADM.
    const char* qualifier;
    const char* column;  // kInsertValue: the table
    // The place of the value within its own row, counted from 0 with constants included. VALUES
    // (?, 0, ?), (lower(?), ?) gives 0 and 2, then 1 for the last marker, because the count starts
    // again with the second row. The marker inside lower() is not a plain value and stays unknown.
    int index;
    // True for a marker behind LIKE or NOT LIKE, whose value is a pattern for the column and not
    // one of the column's own values.
    bool pattern;
  };
  struct Case {
    const char* sql;
    std::vector<Marker> markers;
  } cases[] = {
      // The DEADM statements, with blanks in place of their tabs.
      {"DELETE FROM DEADM WHERE ((DocumentURL = ?)  AND (Servernode = ?)  AND (ServerDb = ?)  "
       "AND (Username = ?)  AND (Password = ?))",
       {{K::kColumn, "", "DocumentURL", 0, false},
        {K::kColumn, "", "Servernode", 0, false},
        {K::kColumn, "", "ServerDb", 0, false},
        {K::kColumn, "", "Username", 0, false},
        {K::kColumn, "", "Password", 0, false}}},
      {"INSERT INTO DEADM (DocumentURL,  ActionNumber) VALUES  (?,?)",
       {{K::kColumn, "DEADM", "DocumentURL", 0, false},
        {K::kColumn, "DEADM", "ActionNumber", 0, false}}},
      {"INSERT INTO T VALUES (?, 0, ?), (lower(?), ?)",
       {{K::kInsertValue, "", "T", 0, false},
        {K::kInsertValue, "", "T", 2, false},
        {K::kUnknown, "", "", 0, false},
        {K::kInsertValue, "", "T", 1, false}}},
      {"INSERT INTO Container (Inode, Size) VALUES (?, 0)",
       {{K::kColumn, "Container", "Inode", 0, false}}},
      {"UPDATE T SET A = ?, B=? WHERE C <> ? AND ? >= D AND E != ? AND F<=?",
       {{K::kColumn, "", "A", 0, false},
        {K::kColumn, "", "B", 0, false},
        {K::kColumn, "", "C", 0, false},
        {K::kColumn, "", "D", 0, false},
        {K::kColumn, "", "E", 0, false},
        {K::kColumn, "", "F", 0, false}}},
      {"SELECT Syskey FROM Inode WHERE lower(Name) = lower(?) AND Parentdirectory = ?",
       {{K::kColumn, "", "Name", 0, false}, {K::kColumn, "", "Parentdirectory", 0, false}}},
      {"SELECT * FROM T a, U b WHERE a.X = ? AND \"b\".\"Y\" LIKE ? AND Z NOT LIKE ?",
       {{K::kColumn, "a", "X", 0, false},
        {K::kColumn, "b", "Y", 0, true},
        {K::kColumn, "", "Z", 0, true}}},
      {"SELECT A FROM T WHERE B BETWEEN ? AND ? OR C NOT IN (?, 'x', ?) OR D IN (SELECT ?)",
       {{K::kColumn, "", "B", 0, false},
        {K::kColumn, "", "B", 0, false},
        {K::kColumn, "", "C", 0, false},
        {K::kColumn, "", "C", 0, false},
        {K::kUnknown, "", "", 0, false}}},
      // The implicit key as the dialect writes it.
      {"UPDATE Inode SET Container = ? WHERE rowid = SYSKEY_ROWID(?)",
       {{K::kColumn, "", "Container", 0, false}, {K::kColumn, "", "SYSKEY", 0, false}}},
      {"SELECT A FROM T a WHERE a.rowid = SYSKEY_ROWID(?) OR SYSKEY(a.rowid) > ? OR "
       "? < SYSKEY(rowid)",
       {{K::kColumn, "a", "SYSKEY", 0, false},
        {K::kColumn, "a", "SYSKEY", 0, false},
        {K::kColumn, "", "SYSKEY", 0, false}}},
      {"SELECT A FROM T LIMIT ?", {{K::kUnknown, "", "", 0, false}}},
      {"SELECT ? + 1, '?' FROM T WHERE A = ? + 1", {{K::kUnknown, "", "", 0, false},
                                                    {K::kColumn, "", "A", 0, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    StatementShape shape = statement_shape(c.sql);
    // Both lists are indexed together below, so they must be equally long. Markers come in the
    // order of the text, and a question mark inside a string is none: SELECT ? + 1, '?' FROM T
    // WHERE A = ? + 1 has two.
    ASSERT_EQ(shape.markers.size(), c.markers.size());
    for (size_t i = 0; i < c.markers.size(); ++i) {
      SCOPED_TRACE(i);
      const MarkerPlace& m = shape.markers[i];
      const Marker& e = c.markers[i];
      EXPECT_EQ(m.kind, e.kind);
      // The offset counts bytes from 0 in the text given to statement_shape. Checking it for
      // unknown markers too shows that none was skipped or taken twice.
      EXPECT_EQ(c.sql[m.offset], '?');
      // A function or sum around the marker need not hide the column: lower(Name) = lower(?) still
      // gives Name, and A = ? + 1 gives A. The implicit key is reported as SYSKEY and never as
      // rowid, on whichever side of the comparison the marker stands.
      if (e.kind == K::kColumn) {
        EXPECT_EQ(m.column.qualifier, e.qualifier);
        EXPECT_EQ(m.column.column, e.column);
        EXPECT_EQ(m.pattern, e.pattern);
      } else if (e.kind == K::kInsertValue) {
        EXPECT_EQ(m.table, e.column);
        EXPECT_EQ(m.index, e.index);
      }
    }
  }
}

// Tables are gathered from the whole statement, subqueries included, while the select list is that
// of the outer query alone. Each select item keeps its place even if nothing is known about it, so
// an index into the list is also the number of the result column.
TEST(Dialect, TheShapeOfAStatementNamesItsTablesAndSelectList) {
  StatementShape s = statement_shape(
      "SELECT DISTINCT TableName, COUNT(*) N, MAX(a.Size) AS M, SUM(Size), AVG(DISTINCT Size), "
      "12.50, 'abc', x + 1, T.Y FROM Inode a JOIN \"Other\" ON a.K = \"Other\".K, main.T WHERE 1 "
      "IN (SELECT 1 FROM Deep)");
  // Tables stand in the order of the text, whether they come from a comma list, a JOIN or a
  // subquery. Deep, named only inside the IN, is the fourth.
  ASSERT_EQ(s.tables.size(), 4u);
  EXPECT_EQ(s.tables[0].name, "Inode");
  EXPECT_EQ(s.tables[0].alias, "a");
  EXPECT_EQ(s.tables[1].name, "Other");
  // The word behind a table's name is its alias unless it is a keyword of the statement: here ON
  // follows "Other" and must not be taken for one.
  EXPECT_EQ(s.tables[1].alias, "");
  EXPECT_EQ(s.tables[2].name, "T");
  // From main.T just the table's name T is kept, without the schema in front of it.
  EXPECT_EQ(s.tables[3].name, "Deep");
  using K = SelectItem::Kind;
  // One kind for each of the nine items, in their order. An aggregate is known by its function
  // even with DISTINCT inside, and an alias with or without AS changes nothing. The sum x + 1 is
  // kUnknown, although it begins with a column.
  const K kinds[] = {K::kColumn, K::kCount,  K::kMax,     K::kSum,   K::kAvg,
                     K::kNumber, K::kString, K::kUnknown, K::kColumn};
  ASSERT_EQ(s.select.size(), std::size(kinds));
  for (size_t i = 0; i < std::size(kinds); ++i) EXPECT_EQ(s.select[i].kind, kinds[i]) << i;
  EXPECT_EQ(s.select[0].column.column, "TableName");
  EXPECT_EQ(s.select[2].column.qualifier, "a");
  EXPECT_EQ(s.select[2].column.column, "Size");
  // A number is kept as its text, so the final zero of 12.50 survives; as a floating-point value
  // it would be lost, and with it the number of decimals written.
  EXPECT_EQ(s.select[5].literal, "12.50");
  EXPECT_EQ(s.select[6].literal, "abc");
  EXPECT_EQ(s.select[8].column.qualifier, "T");
  // The type of a cast is its type name; an alias goes as before.
  StatementShape c = statement_shape("SELECT CAST(CASE A WHEN 1 THEN 2 END AS FLOAT(38)) AS X, "
                                     "CAST(B AS CHAR(3)), CAST(C AS) FROM T");
  ASSERT_EQ(c.select.size(), 3u);
  EXPECT_EQ(c.select[0].kind, SelectItem::Kind::kCast);
  // The type runs from the cast's own AS to its closing parenthesis, so the parentheses of
  // FLOAT(38) belong to it. The CASE before that AS and the AS X behind the cast must not disturb
  // the search.
  EXPECT_EQ(c.select[0].literal, "FLOAT(38)");
  EXPECT_EQ(c.select[1].literal, "CHAR(3)");
  // A cast without a type name is unknown but still counts as the third item.
  EXPECT_EQ(c.select[2].kind, SelectItem::Kind::kUnknown);
  // A compound query's later select lists, each in its place.
  StatementShape k = statement_shape(
      "SELECT NULL, 'ALIAS' FROM DUAL UNION ALL SELECT 1, (SELECT 'x' UNION SELECT 'y') FROM DUAL "
      "EXCEPT SELECT A, 'VIEW' FROM T ORDER BY 2");
  // select holds the list of the first query only. The lists behind UNION ALL and EXCEPT go to
  // branches, one entry each.
  ASSERT_EQ(k.select.size(), 2u);
  EXPECT_EQ(k.select[0].kind, SelectItem::Kind::kNull);
  // The UNION inside the parentheses opens no branch, as it belongs to the subquery. Counting it
  // would give three and move the list with 'VIEW' away from index 1.
  ASSERT_EQ(k.branches.size(), 2u);
  EXPECT_EQ(k.branches[0][0].kind, SelectItem::Kind::kNumber);
  // A subquery used as an item is unknown as a whole, and its own items do not spill into the list
  // around it.
  EXPECT_EQ(k.branches[0][1].kind, SelectItem::Kind::kUnknown);
  EXPECT_EQ(k.branches[1][0].kind, SelectItem::Kind::kColumn);
  EXPECT_EQ(k.branches[1][1].literal, "VIEW");
  // A "*" of all columns leaves the items unknown; so does a statement
  // that is no query.
  EXPECT_TRUE(statement_shape("SELECT *, A FROM T").select.empty());
  EXPECT_TRUE(statement_shape("SELECT T.* FROM T").select.empty());
  // Here the star multiplies. It means all columns only as an item of its own or behind a
  // qualifier and a dot, so this list keeps its single item.
  EXPECT_EQ(statement_shape("SELECT A*2 FROM T").select.size(), 1u);
  EXPECT_TRUE(statement_shape("DELETE FROM T").select.empty());
  // The conflict clause has to be stepped over; otherwise OR would be read as the table's name.
  StatementShape u = statement_shape("UPDATE OR REPLACE Inode SET Size = 1");
  ASSERT_EQ(u.tables.size(), 1u);
  EXPECT_EQ(u.tables[0].name, "Inode");
}

// These are the forms the rewrites produce for an implicit key and for a DECODE, next to CASE
// expressions that resemble them but must not be taken for one.
TEST(Dialect, TheFileSystemsSelectItemsAndTablesAreRead) {
  using K = SelectItem::Kind;
  StatementShape s = statement_shape(
      "SELECT SYSKEY(rowid) AS Syskey, CASE WHEN ParentDirectory IS NULL THEN X'00' ELSE "
      "ParentDirectory END, X'00ff', CASE WHEN a.K IS 1 THEN 'x' WHEN a.K IS (SELECT CASE WHEN B "
      "IS 1 THEN 2 END) THEN NULL END, CASE WHEN K IS 1 THEN 2 WHEN L IS 2 THEN 3 END, CASE K WHEN "
      "1 THEN 2 END, x'01' b FROM Inode a");
  // A CASE counts as kDecode when its WHENs test one and the same column with IS. The fifth item
  // tests K and then L, and the sixth has its operand behind CASE, so both are kUnknown.
  const K kinds[] = {K::kColumn, K::kDecode,  K::kBytes,  K::kDecode,
                     K::kUnknown, K::kUnknown, K::kBytes};
  ASSERT_EQ(s.select.size(), std::size(kinds));
  for (size_t i = 0; i < std::size(kinds); ++i) EXPECT_EQ(s.select[i].kind, kinds[i]) << i;
  // The call SYSKEY(rowid) is read back as the column SYSKEY, the same name the markers of a key
  // comparison get.
  EXPECT_EQ(s.select[0].column.column, "SYSKEY");
  EXPECT_EQ(s.select[1].column.column, "ParentDirectory");
  // The results are the values behind each THEN and then the one behind ELSE: here X'00' and the
  // column ParentDirectory, which lets a caller weigh the types of both.
  ASSERT_EQ(s.select[1].results.size(), 2u);
  EXPECT_EQ(s.select[1].results[0].kind, K::kBytes);
  // A byte literal is kept as its hex digits, without the X and the quotes.
  EXPECT_EQ(s.select[1].results[0].literal, "00");
  EXPECT_EQ(s.select[1].results[1].kind, K::kColumn);
  EXPECT_EQ(s.select[2].literal, "00ff");
  EXPECT_EQ(s.select[3].column.qualifier, "a");
  EXPECT_EQ(s.select[3].column.column, "K");
  // The second WHEN compares a.K with a subquery that holds a CASE of its own. Its WHEN, THEN and
  // END must be skipped as a unit; the 2 inside would otherwise count as a third result.
  ASSERT_EQ(s.select[3].results.size(), 2u);
  EXPECT_EQ(s.select[3].results[0].kind, K::kString);
  EXPECT_EQ(s.select[3].results[1].kind, K::kNull);
  EXPECT_EQ(s.select[6].literal, "01");
  struct Case {
    const char* sql;
    const char* table;
  } cases[] = {
      {"CREATE TABLE Inode (InodeSyskey CHAR BYTE(8))", "Inode"},
      {"create table if not exists main.\"T x\" (a)", "T x"},
      {"CREATE TABLE C AS SELECT 1", "C"},
      {"CREATE INDEX I ON T (A)", ""},
      {"SELECT 1", ""},
  };
  // The name comes back without its schema and quotes, with a blank inside it kept, as in T x. IF
  // NOT EXISTS is stepped over and CREATE TABLE ... AS SELECT counts too, but CREATE INDEX does
  // not, though it mentions a table.
  for (const Case& c : cases) EXPECT_EQ(created_table(c.sql), c.table) << c.sql;
}

// Forms SQLite takes as the kernel writes them: substr, which counts
// bytes in bytes; X'..' literals; a subquery in an UPDATE's SET.
TEST(Dialect, FormsSqliteTakesAsTheyStandPassUnchanged) {
  const char* const texts[] = {
      "UPDATE inode SET DepthFirstKey = substr(InodeSyskey, 7, 2) WHERE ((DepthFirstKey IS NULL) "
      "AND (ParentDirectory IS NULL))",
      "UPDATE T SET A = (SELECT max(B) FROM U WHERE U.C = X'0A0b') WHERE A IS NULL",
  };
  // The texts hold near misses for several rewrites: InodeSyskey contains SYSKEY without being
  // that word, U.C is a column with its table and not a table with its owner, and the A = behind
  // SET is no alias of a select list.
  for (const char* text : texts) {
    Translation t = translate_statement(text);
    EXPECT_EQ(t.kind, StatementKind::kSql) << text;
    EXPECT_EQ(t.sql, text);
  }
}

// DECODE as SQLite runs its rewrite: a column's NULL matches NULL,
// characters compare without trailing blanks as the column does, bytes
// byte for byte, and without a default no match gives NULL.
TEST(Dialect, DecodeRunsOnSqliteWithNullMatchingNull) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  // The definition needs the translator before SQLite sees it: C gains COLLATE RTRIM, and CHAR(2)
  // BYTE becomes CHAR BYTE(2). The trailing blanks in the query below are ignored because of that
  // collation.
  const char* const setup[] = {
      "CREATE TABLE T (N INTEGER, C CHAR(4), B CHAR(2) BYTE)",
      "INSERT INTO T VALUES (1, 'ab', X'0102')", "INSERT INTO T VALUES (2, NULL, NULL)",
      "INSERT INTO T VALUES (3, 'cd', X'03')",
  };
  for (const char* text : setup) {
    const std::string sql = translate_statement(text).sql;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  // The first row holds 'ab', which matches 'ab  ' and gives first. In the second, C and B are
  // NULL and match the NULL searched for, giving none and 00. The third matches nothing and takes
  // the defaults, other and its own byte 03. The last DECODE has no default, so coalesce turns its
  // NULL into a dash; without it the NULL would make the whole concatenation NULL.
  const std::string sql =
      translate_statement(
          "SELECT DECODE(C, NULL, 'none', 'ab  ', 'first', 'other') || ',' || "
          "hex(DECODE(B, NULL, X'00', B)) || ',' || coalesce(DECODE(C, 'ab', 'x'), '-') FROM T "
          "ORDER BY N")
          .sql;
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
  std::vector<std::string> rows;
  // SQLite owns the text it returns and may release it at the next step, so each row is copied
  // into a string at once. Building a string from a null pointer is not allowed, which is one more
  // reason for the coalesce in the query.
  while (sqlite3_step(st) == SQLITE_ROW)
    rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  // The statement has to go before the connection: sqlite3_close refuses with SQLITE_BUSY while a
  // prepared statement is left.
  sqlite3_finalize(st);
  sqlite3_close(db);
  EXPECT_EQ(rows, (std::vector<std::string>{"first,0102,x", "none,00,-", "other,03,-"}));
}

TEST(Dialect, PositionsInTheRewrittenTextMapBackToTheClientsText) {
  const std::string text = "CREATE TABLE T (A CHAR(10), B BOGUS(";
  Translation t = translate_statement(text);
  // The text breaks off after an open parenthesis, yet the column before it is still rewritten.
  // The positions below are worked out from exactly this SQL, hence ASSERT.
  ASSERT_EQ(t.sql, "CREATE TABLE T (A CHAR(10) COLLATE RTRIM, B BOGUS(");
  // "B" stands at 1-based position 29 of the text, and later in the SQL.
  const int b_in_sql = static_cast<int>(t.sql.find(", B")) + 2;
  // The B has moved from offset 28 of the text to offset 42 of the SQL, pushed on by the 14 bytes
  // of " COLLATE RTRIM". Mapped back it must be 29 again.
  EXPECT_EQ(source_position(t, b_in_sql), 29);
  EXPECT_EQ(text[29 - 1], 'B');
  // Inserted bytes map to the place of their insertion; an unknown offset to 1.
  EXPECT_EQ(source_position(t, static_cast<int>(t.sql.find("COLLATE"))), 26);
  EXPECT_EQ(source_position(t, -1), 1);
  // An offset beyond the SQL gives the last byte of the text, position 36 here, so the result
  // always points into what the client sent.
  EXPECT_EQ(source_position(t, 100000), static_cast<int>(text.size()));
}

}  // namespace
