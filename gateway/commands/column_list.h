// The column list of an open query result: one record per column, in column
// order, holding the column's name and the value of the row read last as
// text, so that the page generator can write a row as a table row, as plain
// values or through a list format that names columns, and write the row
// read last once more later (a named result read in pieces).
//
// Values are read whole, in pieces of the database layer, into a text that
// grows as needed. A NULL value reads as "?", a column of the ODBC type
// SQL_LONGVARBINARY as "LONG" without being read.
#pragma once

#include <cstdint>

#include "gateway/base/ucstring.h"

struct Result;

// Room of a column name (64 characters and the terminator).
constexpr uint32_t kColumnListNameSize = 130;

struct ColNameValue {
  uint32_t number;                     // from 1
  UCString name[kColumnListNameSize];  // as the database layer gives it
  UCString* value;                     // the row read last; NULL before the first
  uint32_t length;                     // characters of value
  uint32_t capacity;                   // bytes of value's block
  ColNameValue* next;
};

// Builds the list of the result's columns. 0 with the database layer's
// message when the very first column is refused (a result without
// columns), or with "Malloc failed." (nothing kept).
int InitColNamesValues(Result* result, ColNameValue** list, uint16_t errmax, UCString* errbuf);
// Reads the values of the current row into the list, column by column. 0
// with the database layer's message, or "Malloc failed.".
int GetColValues(Result* result, ColNameValue* list, uint16_t errmax, UCString* errbuf);
// The value of the first column whose name equals `name` ignoring case:
// 1 with *value (NULL when the column holds none yet) and *length, else 0.
int GetColValue(const UCString* name, const UCString** value, uint32_t* length,
                const ColNameValue* list);
// Frees the values and the records.
void ExitColNamesValues(ColNameValue* list);

// A record's value made empty (a value of no characters), and `n`
// characters of `text` appended to it; 0 when memory fails, the value then
// as it was. For GetColValues and for tests that build a list by hand.
int ClearColValue(ColNameValue* column);
int AppendColValue(ColNameValue* column, const UCString* text, uint32_t n);
