// The data-entry administration table DEADM: one row per field of an
// installed data-entry form, keyed by the form's document URL and an action
// number, naming the collection table and column that receive the field, the
// column's type and, for check boxes, radio buttons and options, the value
// that stands for true; each row also holds the database login of the form,
// its password as the 24-byte cryptname (stored_password.h).
//
// Columns as bound, in the order of the insert (character values narrowed
// from UCString and cut to the size; NULL where the last column says):
//    1 DocumentURL       SQL_CHAR 180   NULL when empty
//    2 ActionNumber      SQL_INTEGER    NULL below 1
//    3 FormFieldName     SQL_CHAR 20    NULL when empty
//    4 TableName         SQL_CHAR 18    NULL when empty
//    5 TableFieldName    SQL_CHAR 18    NULL when empty
//    6 TableFieldType    SQL_CHAR 12    NULL when empty
//    7 TableFieldLength  SQL_INTEGER    NULL below 1
//    8 TableFieldDec     SQL_INTEGER    NULL below 1
//    9 BooleanTrueValue  SQL_CHAR 32    NULL when empty
//   10 DateTimeFormat    SQL_CHAR 8     NULL when empty
//   11 Servernode        SQL_CHAR 18    never (a NULL argument is empty)
//   12 ServerDb          SQL_CHAR 18    never
//   13 Username          SQL_CHAR 18    never
//   14 Password          SQL_CHAR 24    the cryptname, never NULL
//
// Every operation runs on a statement of its own that it drops before it
// returns; none commits (the commands end the transaction). Results are 1
// for success and 0 with one message in errmax/errbuf; a connection that is
// not open gives "Internal Error : Bad Connection". No message holds a
// password or a cryptname.
#pragma once

#include <cstdint>

#include "gateway/base/ucstring.h"
#include "gateway/db/connection.h"

// Texts of empty registrations.
inline constexpr const char kDeadmEmptyTableName[] = "Internal Error : Empty TableName in DEADM";
inline constexpr const char kDeadmEmptyServernode[] =
    "Internal Error : Empty Servernode in DEADM";
inline constexpr const char kDeadmEmptyServerDb[] = "Internal Error : Empty ServerDb in DEADM";
inline constexpr const char kDeadmEmptyUserName[] = "Internal Error : Empty UserName in DEADM";
inline constexpr const char kDeadmEmptyPassword[] = "Internal Error : Empty Password in DEADM";
inline constexpr const char kDeadmEmptyTableFieldName[] =
    "Internal Error : Empty TableFieldName in DEADM";
inline constexpr const char kDeadmEmptyDateTimeFormat[] =
    "Internal Error : Empty DateTimeFormat in DEADM";

// Room of each login value that DbAdmGetDbId writes: 18 characters.
constexpr uint32_t kDeadmLoginSize = 38;

// Inserts one row; the password is stored as its cryptname.
int DbAdmInsert(Connection* connection, const UCString* url, int32_t action_number,
                const UCString* field_name, const UCString* table_name,
                const UCString* column_name, const UCString* type_name, int32_t length,
                int32_t decimals, const UCString* true_value, const UCString* format,
                const UCString* servernode, const UCString* serverdb, const UCString* user,
                const UCString* password, uint16_t errmax, UCString* errbuf);

// Deletes every row of the URL registered for that login (the password is
// compared as its cryptname, so the rows of a login go only with its right
// password). Deleting no row at all fails with "SQL : No Data Found": the
// form is not registered, or not for this login.
int DbAdmDelete(Connection* connection, const UCString* url, const UCString* servernode,
                const UCString* serverdb, const UCString* user, const UCString* password,
                uint16_t errmax, UCString* errbuf);

// The collection table of the form (first row) into `table` (size bytes).
// No row: "SQL : No Data Found"; a NULL or empty name: the empty-TableName
// text.
int DbAdmGetTablename(Connection* connection, const UCString* url, int32_t action_number,
                      uint32_t size, UCString* table, uint16_t errmax, UCString* errbuf);

// The login of the form (first row), the password restored to plain text;
// every out-buffer holds kDeadmLoginSize bytes. A NULL or empty value fails
// with its empty-registration text, checked in the order node, database,
// user, password.
int DbAdmGetDbId(Connection* connection, const UCString* url, int32_t action_number,
                 UCString* servernode, UCString* serverdb, UCString* user, UCString* password,
                 uint16_t errmax, UCString* errbuf);

// The column that receives one submitted field. A field whose rows carry
// true values is found by its submitted value (the chosen option's column;
// true value and format are then not written); any other field by its name,
// with its true value (empty when none) and date/time format. No row: "SQL :
// No Data Found"; a NULL or empty column name or format: its text.
int DbAdmGetFieldInfo(Connection* connection, const UCString* url, int32_t action_number,
                      const UCString* field_name, const UCString* value, uint32_t column_size,
                      UCString* column, uint32_t true_size, UCString* true_value,
                      uint32_t format_size, UCString* format, uint16_t errmax,
                      UCString* errbuf);
