// The table-definition editor: an HTML table of text inputs and pulldowns,
// one row per column, whose field names follow the form-variable scheme for
// table 1, so that the posted editor rebuilds the definition through
// fnv2ddl. Every text of the definition that came from a request (table and
// column names, form-field names, true values, the form location) is
// escaped where the editor writes it as a value or link text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/base/cgi.h"
#include "gateway/base/ucstring.h"
#include "gateway/forms/table_definition.h"

// The options of the column-type pulldown, the kDdlTypeCount names of
// DataTypeText: option k (from 1) is type number k. The options of the
// date/time-format pulldown: one.
extern const char* const* const TypesText;
constexpr int kDaTiFCount = 1;
extern const char* const DaTiFExtText[kDaTiFCount];

// Writes the editor for table n of the list (its fields named for table 1
// whatever n is; "sometable" as the name when there is no table n). Empties
// errbuf; returns 1.
int oneddl2form(OutputHandle* fh, const DDL* list, uint32_t n, size_t errmax, UCString* errbuf);
// Nothing for a NULL list (1). Else oneddl2form, then the form-location
// input "fl_" with the value. Returns 1, or 0 with "Malloc failed." when no
// memory is left for the escaped form location.
int ddl2form(OutputHandle* fh, const DDL* list, uint32_t n, const UCString* location, size_t errmax,
             UCString* errbuf);
