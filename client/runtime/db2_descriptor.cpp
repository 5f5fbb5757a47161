// The DB2-style SQLDA: its fill from a parse or describe reply, its type
// codes into host types, and the values of one row through it.
#include <cstring>

#include "client/runtime/areas.h"
#include "client/runtime/foreign_descriptors.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/value_moves.h"
#include "client/runtime/value_trace.h"

namespace {

// The entries a DB2-style SQLDA holds: its capacity.
int32_t capacity_of(const sqldatype* sqlda) { return sqlda->sqln > 0 ? sqlda->sqln : 0; }

// The DB2 type of a decoded field and its length; false for a kernel type
// that has none.
bool db2_type(const colinfotype& info, int16_t language, int16_t* type, int16_t* length) {
  // The kernel length is the starting value; character, byte and graphic cases keep it, while the
  // others replace it with the fixed length of their DB2 type.
  const int32_t n = info.collength;
  *length = static_cast<int16_t>(n);
  switch (info.coltype) {
    case dtype_fixed:
      // Only a number without fraction and of exactly 5 or 10 digits becomes a binary integer. All
      // others are decimals with the digits in the low byte of sqllen and the fraction in the high
      // byte: 12 digits with 2 of fraction give 12 + 2 * 256 = 524, which p04db2t takes apart
      // again.
      if (info.colfrac == 0 && n == 5) {
        *type = db2_smallint;
        *length = 2;
      } else if (info.colfrac == 0 && n == 10) {
        *type = db2_integer;
        *length = 4;
      } else {
        *type = db2_decimal;
        *length = static_cast<int16_t>((n & 0xFF) | ((info.colfrac & 0xFF) << 8));
      }
      return true;
    case dtype_float:
    case dtype_float2:
      *type = db2_float;
      *length = 8;
      return true;
    case dtype_char:
    case dtype_char2:
      // A C program gets a zero-terminated string at any length; other languages switch from fixed
      // to varying characters above 254.
      if (language == language_c) {
        *type = db2_cstring;
      } else {
        *type = n > 254 ? db2_varchar : db2_char;
      }
      return true;
    case dtype_byte:
      *type = n > 254 ? db2_varchar : db2_char;
      return true;
    case dtype_date:
      *type = db2_date;
      *length = 10;
      return true;
    case dtype_time:
      *type = db2_time;
      *length = 8;
      return true;
    case dtype_timestamp:
      *type = db2_timestamp;
      *length = 26;
      return true;
    case dtype_graphic:
    case dtype_vargraphic:
      *type = n > 254 ? db2_vargraphic : db2_graphic;
      return true;
    // Long columns are described with length 0. If sqllen stays 0, p04db2t makes a host length of
    // 2 from it, just the length bytes and no characters.
    case dtype_long_char:
    case dtype_long_byte:
      *type = db2_long_varchar;
      *length = 0;
      return true;
    case dtype_long_other1:
    case dtype_long_other2:
      *type = db2_long_vargraphic;
      *length = 0;
      return true;
    case dtype_smallint:
      *type = db2_smallint;
      *length = 2;
      return true;
    case dtype_integer:
      *type = db2_integer;
      *length = 4;
      return true;
    default:  // 6, and 18 on
      return false;
  }
}

// The bytes of storage a DB2 entry's host variable has for its host type.
int32_t db2_room(int16_t host_type, int32_t host_length) {
  // The integer types ignore sqllen. A packed decimal holds two digits a byte plus a sign
  // half-byte, so 5 digits need 5 / 2 + 1 = 3 bytes and 6 digits need 4.
  switch (host_type) {
    case htype_int2: return 2;
    case htype_int4: return 4;
    case htype_packed: return host_length / 2 + 1;
    default: return host_length;
  }
}

struct db2_fields {
  db2_sqlvar* entries;
};

// Callback that presents one entry as a value_field. It reads sqltype, sqllen and sqldata afresh
// on each call, so what the caller changed after the describe counts, while the kernel's side of
// the field still comes from colinfo.
void db2_field(sqlcatype*, void* descriptor, int32_t entry, int32_t, bool output,
               value_field* f) {
  db2_sqlvar& var = static_cast<db2_fields*>(descriptor)->entries[entry];
  f->info = &var.colinfo;
  f->colio = var.colinfo.colio;
  int32_t indicator = 0;
  int16_t type = -1;
  int32_t length = 0;
  int16_t frac = 0;
  // The error field must hold a defined value before this call: p04db2t writes it only for an
  // unknown type, and only over a 0.
  p04db2t(&var, f->name, &type, &length, &frac, &indicator, &f->error);
  f->host.address = var.sqldata;
  f->host.type = type;
  f->host.length = length;
  f->host.length16 = static_cast<int16_t>(length);
  f->host.frac = frac;
  f->host.room = db2_room(type, length);
  // Storage of no bytes cannot take a value, nor give one.
  if (f->host.room <= 0 && f->error == 0) f->error = rte_value_buffer_short;
  f->indicator_type = htype_int2;
  // Output hands on the address, because the indicator is yet to be written; input hands on the
  // value p04db2t has already read, which is 0 for a type without the NULL bit or a null sqlind.
  if (output) {
    f->indicator = var.sqlind;
  } else {
    f->input_indicator = indicator;
  }
}

// The result keeps pointers to both arguments, so the caller's db2_fields must live until the
// entries have been processed.
value_entries db2_entries_of(sqldatype* sqlda, db2_fields* fields) {
  fields->entries = db2_entries(sqlda);
  value_entries e{};
  e.head = sqlda;
  e.descriptor = fields;
  // p04db2dsfi stores the full count in sqld even when the entries do not suffice, so the walk is
  // limited to the capacity: sqld 5 with sqln 3 gives 3 entries. A negative sqld gives none.
  int32_t described = sqlda->sqld;
  if (described > capacity_of(sqlda)) described = capacity_of(sqlda);
  e.count = described > 0 ? described : 0;
  e.field = db2_field;
  e.single_row = true;
  return e;
}

}  // namespace

// The storage must hold db2_sqlda_size(capacity) bytes, as all of them are cleared. Null host
// pointers and sqld 0 result from that clearing.
void db2_sqlda_init(sqldatype* sqlda, int16_t capacity) {
  std::memset(static_cast<void*>(sqlda), 0, db2_sqlda_size(capacity));
  std::memcpy(sqlda->sqldaid, sqlda_id, sizeof sqlda->sqldaid);
  sqlda->sqln = capacity > 0 ? capacity : 0;
}

void p04sftodb2(sqlcatype* sqlca, sqlxatype* sqlxa, db2_sqlvar* entry, int16_t* inlen,
                int16_t* outlen, const unsigned char* sfi, uint8_t init) {
  p04decode(sfi, inlen, outlen, &entry->colinfo);
  int16_t type = 0;
  int16_t length = 0;
  if (db2_type(entry->colinfo, sqlxa->xa_language, &type, &length)) {
    // The lowest bit of a DB2 type says that NULL is allowed, so VARGRAPHIC 464 becomes 465 for a
    // column with colmode 1.
    entry->sqltype = static_cast<int16_t>(type + (entry->colinfo.colmode == 1 ? 1 : 0));
    entry->sqllen = length;
  } else {
    // An unsupported kernel type still leaves a filled entry of type 0 behind the runtime error,
    // and the loops in p04db2dsfi go on with the next field.
    entry->sqltype = 0;
    entry->sqllen = length;
    p08runtimeerror(sqlca, sqlxa, rte_not_implemented);
  }
  // Without init the caller's addresses survive a repeated describe, but sqltype and sqllen have
  // been overwritten above in either case.
  if (init != 0) {
    entry->sqldata = nullptr;
    entry->sqlind = nullptr;
  }
}

int16_t p04db2dsfi(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* sqlda, uint8_t with_names,
                   uint8_t keep) {
  int32_t count = 0;
  const unsigned char* fields = nullptr;
  if (!p04replyfields(sqlca, sqlxa, with_names, &count, &fields)) return 0;
  // The count is stored before the capacity check so that the caller can learn the size it needs:
  // 7 columns with sqln 2 leave sqld 7 and return 0. Unlike p04sqldsfi, this raises no runtime
  // error.
  sqlda->sqld = static_cast<int16_t>(count);
  if (capacity_of(sqlda) < count) return 0;
  db2_sqlvar* vars = db2_entries(sqlda);
  const uint8_t init = keep == 0 ? 1 : 0;
  if (with_names != 0) {
    // This return has to come before p04init, since it hands back the sqloutlen of an earlier fill
    // and leaves the entries as they are.
    if (sqlca->areas.packet->packet.part_length > 0) return sqlda->sqloutlen;
    // p04sftodb2 only ever raises the two lengths, so they must start from 0 or a longer row
    // described earlier would show through.
    p04init(&sqlda->sqlinlen, &sqlda->sqloutlen);
    for (int32_t i = 0; i < count; ++i) {
      const unsigned char* f = fields + i * named_field_info_size;
      db2_sqlvar& var = vars[i];
      // The name ends at its first blank or after 18 characters, so "ID" padded with blanks gets
      // length 2.
      int16_t n = 0;
      while (n < 18 && f[n] != ' ') ++n;
      std::memset(var.sqlname, ' ', sizeof var.sqlname);
      std::memcpy(var.sqlname, f, static_cast<size_t>(n));
      var.sqlname_length = n;
      // A named field lacks the mode and io bytes; p04namedsfi supplies them as nullable output,
      // so each supported type gets its odd DB2 code here.
      unsigned char sfi[short_field_info_size];
      p04namedsfi(f, sfi);
      p04sftodb2(sqlca, sqlxa, &var, &sqlda->sqlinlen, &sqlda->sqloutlen, sfi, init);
    }
  } else {
    p04init(&sqlda->sqlinlen, &sqlda->sqloutlen);
    // Without names in the reply the entries are called COLUMN1, COLUMN2 and so on, and each
    // 8-byte field info carries its own mode and direction.
    for (int32_t i = 0; i < count; ++i) {
      db2_sqlvar& var = vars[i];
      char name[column_name_size];
      const int n = p04columnname(i + 1, name);
      std::memset(var.sqlname, ' ', sizeof var.sqlname);
      std::memcpy(var.sqlname, name, static_cast<size_t>(n));
      var.sqlname_length = static_cast<int16_t>(n);
      p04sftodb2(sqlca, sqlxa, &var, &sqlda->sqlinlen, &sqlda->sqloutlen,
                 fields + i * short_field_info_size, init);
    }
  }
  return sqlda->sqloutlen;
}

void p04db2t(const db2_sqlvar* entry, char* name, int16_t* host_type, int32_t* host_length,
             int16_t* frac, int32_t* indicator, uint8_t* error) {
  // The buffer must have trace_name_width bytes; it is padded with blanks and gets no closing
  // zero.
  std::memset(name, ' ', trace_name_width);
  std::memcpy(name, entry->sqlname, sizeof entry->sqlname);
  // Clearing the lowest bit lets the nullable and the NOT NULL form of a type share one case
  // below.
  const int16_t type = static_cast<int16_t>(entry->sqltype & ~1);
  const int32_t length = entry->sqllen;
  *indicator = (entry->sqltype & 1) != 0 && entry->sqlind != nullptr ? *entry->sqlind : 0;
  *host_length = length;
  *frac = 0;
  switch (type) {
    case db2_date: case db2_time: case db2_timestamp: case db2_char: case db2_graphic:
      *host_type = htype_char;
      break;
    case db2_varchar: case db2_long_varchar: case db2_long_vargraphic:
      // sqllen counts the characters; the host variable has their length
      // in front of them.
      *host_type = htype_varchar;
      *host_length = length + 2;
      break;
    case db2_cstring:
      *host_type = htype_charc;
      break;
    case db2_float:
      // A FLOAT of length 4 is a 32-bit floating-point number.
      *host_type = length == 4 ? htype_float4 : htype_float8;
      *frac = -1;
      break;
    // Undoes the packing of db2_type: sqllen 524 gives 12 digits and fraction 2, for which
    // db2_room then counts 7 bytes.
    case db2_decimal:
      *host_type = htype_packed;
      *host_length = length & 0xFF;
      *frac = static_cast<int16_t>((length >> 8) & 0xFF);
      break;
    case db2_integer:
      *host_type = htype_int4;
      break;
    case db2_smallint:
      *host_type = htype_int2;
      break;
    default:  // 464 VARGRAPHIC among them
      *host_type = -1;
      // An error found earlier is kept; the unknown type is reported only if there was none.
      if (*error == 0) *error = rte_unknown_data_type;
      break;
  }
}

void p04db2din(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* sqlda) {
  // Any nonzero sqlcode, positive ones included, stops the move, and so does a row without input
  // fields.
  if (sqlca->sqlcode != 0 || sqlda->sqlinlen == 0) return;
  db2_fields fields{};
  loop_record loop{};
  p04loopinit(&loop);
  p04entriesin(sqlca, sqlxa, db2_entries_of(sqlda, &fields), &loop);
}

void p04db2dout(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* sqlda) {
  // The same guard as for input, but on sqloutlen: a statement that describes no output field has
  // nothing to store.
  if (sqlca->sqlcode != 0 || sqlda->sqloutlen == 0) return;
  db2_fields fields{};
  loop_record loop{};
  p04loopinit(&loop);
  p04entriesout(sqlca, sqlxa, db2_entries_of(sqlda, &fields), &loop);
}
