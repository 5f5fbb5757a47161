// The description of a prepared or executed statement's result columns
// and parameters, answered from its column sqlda (names, kernel types) and
// its bind arrays (ODBC SQL type, precision, scale, nullability); nothing
// is sent to the kernel. SQLNumResultCols, SQLDescribeCol and
// SQLColAttributes are declared in the public header; these are the
// routines under them and the counts that prepare takes from a described
// sqlda.
//
// Texts go into the caller's buffer of size max by one rule: a text of n
// characters with n < max is copied whole with a NUL; with n >= max >= 1
// its first max - 1 characters and a NUL (cut); with max 0 nothing (cut
// when n > 0).
#pragma once

#include <cstdint>

#include "client/odbc/api_retcode.h"
#include "client/odbc/driver_records.h"

// Column icol (from 1, within the sqlda and the bind array): its name
// (without trailing blanks; a name of blanks only keeps them) into `name`
// by the text rule with *name_size_ptr the characters placed, and its
// type, precision (2147483647 for the LONG types), scale and nullability.
// Every pointer may be null. 1, or 2 when the name was cut.
api_retcode apcdesc(const sqldatype* sqlda, const attr_array* entries, uint16_t icol,
                    unsigned char* name, int16_t max_name_size, int16_t* name_size_ptr,
                    int16_t* datatype_ptr, uint32_t* precision_ptr, int16_t* scale_ptr,
                    int16_t* nullable_ptr);

// One attribute of column `column`: a number into *description_num_ptr,
// or a text into description_ptr by the text rule with its full length in
// *description_size_ptr. 1, 2 when a text was cut, 0 when the attribute
// has no answer (a type name of a kernel type without one).
api_retcode apccola(const sqldatype* sqlda, const attr_array* entries, uint16_t column,
                    uint16_t description_type, void* description_ptr, int16_t max_description_size,
                    int16_t* description_size_ptr, int32_t* description_num_ptr);

// The entries among the first sqln whose colio is 1 or 2.
int16_t apcncol(const sqldatype* sqlda);
// sqln, or 0 when it is negative.
int16_t apcnpar(const sqldatype* sqlda);

// Parameter ipar (from 1): its SQL type (times 100 for an output
// parameter when options_word is 1), precision, scale and nullability,
// each when its pointer is given. Always 1.
int16_t apcparm(const attr_array* entries, uint16_t ipar, int16_t* datatype_ptr,
                uint32_t* precision_ptr, int16_t* scale_ptr, int16_t* nullable_ptr,
                int32_t options_word);
