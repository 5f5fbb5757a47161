// The statements on the data-entry administration table (see admin_table.h).
#include "gateway/db/admin_table.h"

#include <cstring>

#include "gateway/base/format.h"
#include "gateway/db/bound_statement.h"
#include "gateway/db/odbc_calls.h"
#include "gateway/db/stored_password.h"

namespace {

// The statement texts; the runs of tabs and blanks are part of them.
constexpr const char kInsertText[] =
    "INSERT INTO DEADM (DocumentURL,\t\t\t\t       ActionNumber,\t\t\t\t       FormFieldName,"
    "\t\t\t\t       TableName,\t\t\t\t       TableFieldName,\t\t\t\t       TableFieldType,"
    "\t\t\t\t       TableFieldLength,\t\t\t\t       TableFieldDec,\t\t\t\t       "
    "BooleanTrueValue,\t\t\t\t       DateTimeFormat,\t\t\t\t       Servernode,\t\t\t\t       "
    "ServerDb,\t\t\t\t       Username,\t\t\t\t       Password) VALUES\t\t\t\t       "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
// The markers are positional: the URL, then the four values in the order Login::bind supplies
// them. The action number is not compared, so the rows of every action of the URL go together.
constexpr const char kDeleteText[] =
    "DELETE FROM DEADM WHERE ((DocumentURL = ?)\t\t\t\t\t\t\t\t\t  AND (Servernode = ?)"
    "\t\t\t\t\t\t\t\t\t  AND (ServerDb = ?)\t\t\t\t\t\t\t\t\t  AND (Username = ?)"
    "\t\t\t\t\t\t\t\t\t  AND (Password = ?))";
// A form has one row per field, so DISTINCT folds rows that repeat the same table name into one.
constexpr const char kTablenameText[] =
    "SELECT DISTINCT TableName\t\t\t\t FROM DEADM WHERE ((DocumentURL = ?)\t\t\t\t"
    "               AND (ActionNumber = ?))";
// The order of the selected columns is fixed by the column numbers 1 to 4 that DbAdmGetDbId binds.
constexpr const char kDbIdText[] =
    "SELECT DISTINCT Servernode, ServerDb, Username, Password\t\t\t\t\tFROM DEADM WHERE "
    "((DocumentURL = ?)\t\t\t\t\t\t\t\t\t  AND (ActionNumber = ?))";
constexpr const char kFieldByValueText[] =
    "SELECT DISTINCT TableFieldName\t\t\t\t\tFROM DEADM WHERE ((DocumentURL = ?)\t\t\t\t\t  "
    "AND (ActionNumber = ?)\t\t\t\t\t  AND (FormFieldName = ?)\t\t\t\t\t  AND  "
    "(BooleanTrueValue = ?))";
// The three markers equal the first three of the query by value, and the result columns are bound
// by position as 1, 2 and 3.
constexpr const char kFieldByNameText[] =
    "SELECT DISTINCT TableFieldName,\t\t\t\t\t BooleanTrueValue,\t\t\t\t\t DateTimeFormat"
    "\t\t\t\t\tFROM DEADM WHERE ((DocumentURL = ?)\t\t\t\t\t  AND (ActionNumber = ?)"
    "\t\t\t\t\t  AND (FormFieldName = ?))";

// Column sizes of the parameters.
constexpr UDWORD kUrlSize = 180;
// These sizes count characters without the zero byte. The same constant cuts the text in
// NarrowParameter and is given to the driver at binding; the two uses must stay equal.
constexpr UDWORD kFieldNameSize = 20;
constexpr UDWORD kNameSize = 18;
constexpr UDWORD kTypeNameSize = 12;
constexpr UDWORD kTrueValueSize = 32;
constexpr UDWORD kFormatSize = 8;
constexpr UDWORD kCryptnameSize = 24;

// A result column read as text: one byte more than its column holds.
template <size_t N>
struct ColumnText {
  char text[N];
  // StmtBindColumn presets this to SQL_NULL_DATA and the fetch replaces it, so a column that was
  // never fetched also reads as empty.
  SDWORD length;
  bool empty() const { return length == SQL_NULL_DATA || text[0] == '\0'; }
};
// Each is the matching parameter size plus the zero byte, such as 18 + 1 = 19; a smaller buffer
// would make the driver cut a full-length value.
constexpr size_t kNameColumn = 19;
constexpr size_t kCryptnameColumn = 25;
constexpr size_t kTrueValueColumn = 33;
constexpr size_t kFormatColumn = 9;

// N comes from the buffer's own type, so the size told to the driver cannot drift from the real
// one. The driver keeps the addresses of text and length and writes through them at the fetch, so
// c must still exist then.
template <size_t N>
int bind_column(BoundStatement& s, UWORD column, ColumnText<N>& c, uint16_t errmax,
                UCString* errbuf) {
  return StmtBindColumn(s, column, c.text, static_cast<SDWORD>(N), &c.length, errmax, errbuf);
}

// Returns 0 so that a caller can report and leave in one statement.
int fail(const char* text, uint16_t errmax, UCString* errbuf) {
  uc_ascstrcpymax(errmax, errbuf, text, nullptr);
  return 0;
}

// The login values of a row: never NULL, the password as its cryptname.
struct Login {
  // The driver reads these buffers at StmtExecute, not when they are bound, so the object must
  // stay alive and in place until then.
  TextParameter node, db, user, password;
  Login(const UCString* servernode, const UCString* serverdb, const UCString* username,
        const UCString* plain) {
    NarrowParameter(node, servernode, kNameSize);
    NarrowParameter(db, serverdb, kNameSize);
    NarrowParameter(user, username, kNameSize);
    // The plain password is converted directly and never copied into this object. DbAdmDelete
    // relies on equal passwords giving equal cryptnames, since it compares the stored text.
    ascuc_pencrypt(sizeof password.text, password.text, plain);
  }
  // explicit_bzero is used because a plain memset of a dying object may be optimized away.
  ~Login() { explicit_bzero(password.text, sizeof password.text); }
  Login(const Login&) = delete;
  Login& operator=(const Login&) = delete;

  // Takes the next four markers, so it must be called after everything that stands before
  // Servernode. Empty values are bound as empty text: in the delete, a comparison with NULL would
  // match no row.
  int bind(BoundStatement& s, uint16_t errmax, UCString* errbuf) {
    return StmtBindText(s, node, kNameSize, false, errmax, errbuf) &&
           StmtBindText(s, db, kNameSize, false, errmax, errbuf) &&
           StmtBindText(s, user, kNameSize, false, errmax, errbuf) &&
           StmtBindText(s, password, kCryptnameSize, false, errmax, errbuf);
  }
};

// Allocates, prepares and binds the URL and the action number of a query.
int start_query(BoundStatement& s, Connection* connection, const char* text, TextParameter& url,
                IntegerParameter& action, uint16_t errmax, UCString* errbuf) {
  // The chain stops at the first failure, so the message of that step is the one the caller gets.
  // On success the next marker to bind is number 3.
  return StmtAllocate(s, connection, errmax, errbuf) && StmtPrepare(s, text, errmax, errbuf) &&
         StmtBindText(s, url, kUrlSize, true, errmax, errbuf) &&
         StmtBindInteger(s, action, errmax, errbuf);
}

}  // namespace

// Ten bindings here and four in login.bind fill the fourteen markers in the column order of
// kInsertText. A new column needs its marker and its binding at the same position.
int DbAdmInsert(Connection* connection, const UCString* url, int32_t action_number,
                const UCString* field_name, const UCString* table_name,
                const UCString* column_name, const UCString* type_name, int32_t length,
                int32_t decimals, const UCString* true_value, const UCString* format,
                const UCString* servernode, const UCString* serverdb, const UCString* user,
                const UCString* password, uint16_t errmax, UCString* errbuf) {
  TextParameter u, field, table, column, type, truth, fmt;
  NarrowParameter(u, url, kUrlSize);
  NarrowParameter(field, field_name, kFieldNameSize);
  NarrowParameter(table, table_name, kNameSize);
  NarrowParameter(column, column_name, kNameSize);
  NarrowParameter(type, type_name, kTypeNameSize);
  NarrowParameter(truth, true_value, kTrueValueSize);
  NarrowParameter(fmt, format, kFormatSize);
  // The second member is only a placeholder; StmtBindInteger sets the indicator from the value.
  IntegerParameter action{action_number, 0};
  IntegerParameter len{length, 0};
  IntegerParameter dec{decimals, 0};
  // Declared before the statement and therefore destroyed after it: the handle is dropped while
  // the buffers bound to it still exist.
  Login login(servernode, serverdb, user, password);

  BoundStatement s;
  return StmtAllocate(s, connection, errmax, errbuf) &&
         StmtPrepare(s, kInsertText, errmax, errbuf) &&
         StmtBindText(s, u, kUrlSize, true, errmax, errbuf) &&
         StmtBindInteger(s, action, errmax, errbuf) &&
         StmtBindText(s, field, kFieldNameSize, true, errmax, errbuf) &&
         StmtBindText(s, table, kNameSize, true, errmax, errbuf) &&
         StmtBindText(s, column, kNameSize, true, errmax, errbuf) &&
         StmtBindText(s, type, kTypeNameSize, true, errmax, errbuf) &&
         StmtBindInteger(s, len, errmax, errbuf) && StmtBindInteger(s, dec, errmax, errbuf) &&
         StmtBindText(s, truth, kTrueValueSize, true, errmax, errbuf) &&
         StmtBindText(s, fmt, kFormatSize, true, errmax, errbuf) &&
         login.bind(s, errmax, errbuf) && StmtExecute(s, errmax, errbuf);
}

int DbAdmDelete(Connection* connection, const UCString* url, const UCString* servernode,
                const UCString* serverdb, const UCString* user, const UCString* password,
                uint16_t errmax, UCString* errbuf) {
  TextParameter u;
  NarrowParameter(u, url, kUrlSize);
  Login login(servernode, serverdb, user, password);

  BoundStatement s;
  if (!StmtAllocate(s, connection, errmax, errbuf) ||
      !StmtPrepare(s, kDeleteText, errmax, errbuf) ||
      !StmtBindText(s, u, kUrlSize, false, errmax, errbuf) || !login.bind(s, errmax, errbuf) ||
      !StmtExecute(s, errmax, errbuf)) {
    return 0;
  }
  // The driver reports a delete that touches no row as success; the caller
  // must not remove a form whose registration was not removed.
  SDWORD rows = 0;
  // The count belongs to the last execution on this handle, so it must be asked for before s goes
  // out of scope.
  if (!LSQLRowCount(s.hstmt, &rows, errmax, errbuf)) return 0;
  // Less than one, rather than equal to zero, also covers the -1 with which ODBC says that the
  // count is not available.
  if (rows < 1) return fail(kSqlNoDataFound, errmax, errbuf);
  return 1;
}

int DbAdmGetTablename(Connection* connection, const UCString* url, int32_t action_number,
                      uint32_t size, UCString* table, uint16_t errmax, UCString* errbuf) {
  TextParameter u;
  NarrowParameter(u, url, kUrlSize);
  IntegerParameter action{action_number, 0};
  ColumnText<kNameColumn> name;

  BoundStatement s;
  // Columns may be bound after the execution, as ODBC fills them only at the fetch. One row is
  // fetched, so if the form's rows name several tables, the first one returned decides.
  if (!start_query(s, connection, kTablenameText, u, action, errmax, errbuf) ||
      !StmtExecute(s, errmax, errbuf) || !bind_column(s, 1, name, errmax, errbuf) ||
      !StmtFetch(s, errmax, errbuf)) {
    return 0;
  }
  if (name.empty()) return fail(kDeadmEmptyTableName, errmax, errbuf);
  WidenInto(size, table, name.text);
  return 1;
}

int DbAdmGetDbId(Connection* connection, const UCString* url, int32_t action_number,
                 UCString* servernode, UCString* serverdb, UCString* user, UCString* password,
                 uint16_t errmax, UCString* errbuf) {
  TextParameter u;
  NarrowParameter(u, url, kUrlSize);
  IntegerParameter action{action_number, 0};
  ColumnText<kNameColumn> node, db, username;
  ColumnText<kCryptnameColumn> cryptname;

  BoundStatement s;
  // The result is collected in ok instead of returning early, so that every path reaches the
  // clearing of cryptname at the end.
  int ok = start_query(s, connection, kDbIdText, u, action, errmax, errbuf) &&
           StmtExecute(s, errmax, errbuf) && bind_column(s, 1, node, errmax, errbuf) &&
           bind_column(s, 2, db, errmax, errbuf) && bind_column(s, 3, username, errmax, errbuf) &&
           bind_column(s, 4, cryptname, errmax, errbuf) && StmtFetch(s, errmax, errbuf);
  if (ok) {
    // All four values are checked before the first is written, so a failed call leaves the
    // caller's buffers as they were.
    if (node.empty()) {
      ok = fail(kDeadmEmptyServernode, errmax, errbuf);
    } else if (db.empty()) {
      ok = fail(kDeadmEmptyServerDb, errmax, errbuf);
    } else if (username.empty()) {
      ok = fail(kDeadmEmptyUserName, errmax, errbuf);
    } else if (cryptname.empty()) {
      ok = fail(kDeadmEmptyPassword, errmax, errbuf);
    } else {
      // 38 bytes are 19 UCStrings: the 18 characters of a full column and the zero.
      WidenInto(kDeadmLoginSize, servernode, node.text);
      WidenInto(kDeadmLoginSize, serverdb, db.text);
      WidenInto(kDeadmLoginSize, user, username.text);
      // A caller that needs only the names may pass NULL, and the password is then not decoded at
      // all.
      if (password != nullptr) ucasc_pdecrypt(kDeadmLoginSize, password, cryptname.text);
    }
  }
  // Clears the stored form from the stack; the decoded password stays in the caller's buffer,
  // which the caller has to clear.
  explicit_bzero(cryptname.text, sizeof cryptname.text);
  return ok;
}

// Looks the field up twice on one statement handle, first by name and submitted value, then by
// name alone. For an option field with one row per choice, the value selects the row; for a text
// field, the typed value normally matches nothing and the second query answers.
int DbAdmGetFieldInfo(Connection* connection, const UCString* url, int32_t action_number,
                      const UCString* field_name, const UCString* value, uint32_t column_size,
                      UCString* column, uint32_t true_size, UCString* true_value,
                      uint32_t format_size, UCString* format, uint16_t errmax,
                      UCString* errbuf) {
  TextParameter u, field, submitted;
  NarrowParameter(u, url, kUrlSize);
  NarrowParameter(field, field_name, kFieldNameSize);
  NarrowParameter(submitted, value, kTrueValueSize);
  IntegerParameter action{action_number, 0};
  ColumnText<kNameColumn> name;
  ColumnText<kTrueValueColumn> truth;
  ColumnText<kFormatColumn> fmt;

  // First by the submitted value: the column of the option that was chosen.
  // An empty value is bound as NULL and matches no row.
  BoundStatement s;
  // start_query has bound markers 1 and 2, so the field name becomes 3 and the submitted value 4,
  // as kFieldByValueText expects.
  if (!start_query(s, connection, kFieldByValueText, u, action, errmax, errbuf) ||
      !StmtBindText(s, field, kFieldNameSize, true, errmax, errbuf) ||
      !StmtBindText(s, submitted, kTrueValueSize, true, errmax, errbuf) ||
      !StmtExecute(s, errmax, errbuf) || !bind_column(s, 1, name, errmax, errbuf)) {
    return 0;
  }
  // Any fetch that returns 0 leads on to the second query, not only a missing row. Preparing the
  // new text restarts the marker count, which is why URL, action and field are all bound again
  // below.
  if (StmtFetch(s, errmax, errbuf)) {
    // A row found by value is final: an empty column name in it is an error and does not fall back
    // to the name query.
    if (name.empty()) return fail(kDeadmEmptyTableFieldName, errmax, errbuf);
    WidenInto(column_size, column, name.text);
    return 1;
  }

  // Then by the field's name alone, on the same statement.
  if (!StmtPrepare(s, kFieldByNameText, errmax, errbuf) ||
      !StmtBindText(s, u, kUrlSize, true, errmax, errbuf) ||
      !StmtBindInteger(s, action, errmax, errbuf) ||
      !StmtBindText(s, field, kFieldNameSize, true, errmax, errbuf) ||
      !StmtExecute(s, errmax, errbuf) || !bind_column(s, 1, name, errmax, errbuf) ||
      !bind_column(s, 2, truth, errmax, errbuf) || !bind_column(s, 3, fmt, errmax, errbuf) ||
      !StmtFetch(s, errmax, errbuf)) {
    return 0;
  }
  if (name.empty()) return fail(kDeadmEmptyTableFieldName, errmax, errbuf);
  // Unlike the true value, the format is required here. Both checks come before the first write,
  // so a failure leaves all three outputs untouched.
  if (fmt.empty()) return fail(kDeadmEmptyDateTimeFormat, errmax, errbuf);
  WidenInto(column_size, column, name.text);
  // NULL is a normal case, a field without a true value, and is handed on as empty text.
  WidenInto(true_size, true_value, truth.length == SQL_NULL_DATA ? "" : truth.text);
  WidenInto(format_size, format, fmt.text);
  return 1;
}
