// The page generator's query output (see query_output.h).
#include "gateway/commands/query_output.h"

#include <string>

#include "gateway/base/format.h"
#include "gateway/commands/event_texts.h"
#include "gateway/commands/page_state.h"
#include "gateway/db/result.h"
#include "gateway/forms/text_units.h"

namespace {

using forms_text::unit_at;

// In bytes, as UCString arrays are sized here: room for 499 two-byte characters and the zero unit.
constexpr uint16_t kMessageSize = 1000;
constexpr uint32_t kBytePieceSize = 5000;

// One row's bytes, collected so that a row goes out in one write: units
// narrowed as the output-handle writers narrow them (a unit above 255
// becomes a zero byte), escaped on request.
class RowText {
 public:
  explicit RowText(uint32_t escape) : escape_(escape != 0) {}
  void literal(const char* text) { bytes_ += text; }
  // A unit of the template's own, never escaped.
  void raw(unsigned u) { bytes_ += static_cast<char>(u < 256 ? u : 0); }
  void unit(unsigned u) {
    if (escape_) {
      switch (u) {
        case '&':
          bytes_ += "&amp;";
          return;
        case '<':
          bytes_ += "&lt;";
          return;
        case '>':
          bytes_ += "&gt;";
          return;
        case '"':
          bytes_ += "&quot;";
          return;
        default:
          break;
      }
    }
    // The switch sees the full unit and narrowing comes last, so 0x0126 becomes a zero byte and is
    // not mistaken for '&' (0x26).
    raw(u);
  }
  void text(const UCString* t, size_t n) {
    for (size_t i = 0; t != nullptr && i < n; ++i) unit(unit_at(t, i));
  }
  // Page fragments ignore what the output makes of them.
  void write(OutputHandle* fh) const {
    if (fh != nullptr && fh->write != nullptr && !bytes_.empty()) {
      fh->write(fh, bytes_.data(), bytes_.size());
    }
  }

 private:
  bool escape_;
  std::string bytes_;
};

bool is_name_unit(unsigned u) {
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
}

void newline(OutputHandle* fh) {
  if (fh != nullptr && fh->write != nullptr) fh->write(fh, "\n", 1);
}

// A text as it is (the template's lead and trail).
void write_text(OutputHandle* fh, const UCString* text) {
  if (text != nullptr) uc_fhwrite(text, uc_strlen(text), fh);
}

void on_error(GenPgState* state, const UCString* message) {
  gpg_sql00_ON(state->fh, state->on_error, message);
}

// What ends a query output that met a failing fetch: nothing at the end of
// the data, ON-NOTFOUND there when no row was written, else ON-ERROR with
// the fetch's message; a result that cannot tell gives ON-ERROR with its
// own message. Returns 0 after an ON-ERROR.
int report_fetch_end(GenPgState* state, Result* result, bool written, const UCString* fetch_message,
                     const UCString* error_message) {
  // This buffer is for DbResultInfo's own failure. The caller's two messages stay untouched, and
  // gpg_sql_byte relies on their being separate: after a successful fetch it passes an empty error
  // text.
  UCString message[kMessageSize] = {0};
  int32_t info[2] = {0, 0};
  if (!DbResultInfo(result, info, sizeof message, message)) {
    on_error(state, message);
    return 0;
  }
  // info[1] decides whether there is anything to report at all; only then does info[0] separate
  // the end of the data from an error.
  if (!info[1]) return 1;
  if (info[0]) {
    if (!written) gpg_sql00_ON(state->fh, state->on_notfound, fetch_message);
    return 1;
  }
  on_error(state, error_message);
  return 0;
}

}  // namespace

void SpecPrintTable(OutputHandle* fh, const ColNameValue* list, uint32_t table_form,
                    uint32_t header_row, uint32_t escape) {
  RowText row(escape);
  if (table_form) row.literal("<TR>");
  for (const ColNameValue* c = list; c != nullptr; c = c->next) {
    if (table_form) row.literal("<TD>");
    // Names end at their zero unit, values at their stored length. A column without a value still
    // gets its empty cell, which keeps later cells under their headings.
    if (header_row) {
      row.text(c->name, uc_strlen(c->name));
    } else if (c->value != nullptr) {
      row.text(c->value, c->length);
    }
    if (table_form) row.literal("</TD>");
  }
  if (table_form) row.literal("</TR>");
  row.write(fh);
}

// Scans left to right, and each branch moves i past what it used. With NAME holding 7, "$$5
// $NAME!" gives "$5 7!".
void SpecPrintFormat(OutputHandle* fh, const UCString* format, const ColNameValue* list,
                     uint32_t escape) {
  if (format == nullptr) return;
  // The format is the template's own markup: only values are escaped.
  RowText row(escape);
  const size_t length = uc_strlen(format);
  size_t i = 0;
  while (i < length) {
    const unsigned u = unit_at(format, i);
    if (u != '$') {
      row.raw(u);
      ++i;
      continue;
    }
    // Tested before the name scan, which would find no name after the first '$' and drop it, then
    // treat the second as the start of a name.
    if (i + 1 < length && unit_at(format, i + 1) == '$') {
      row.raw('$');
      i += 2;
      continue;
    }
    size_t end = i + 1;
    while (end < length && is_name_unit(unit_at(format, end))) ++end;
    const size_t name_length = end - (i + 1);
    // The limit leaves room for the zero unit in `name`. A longer name writes nothing, yet i = end
    // still skips all of it, so no part of it shows up as text.
    if (name_length > 0 && name_length < kColumnListNameSize / 2) {
      UCString name[kColumnListNameSize];
      uc_strncpy(name, format + 2 * (i + 1), name_length);
      // Two zero bytes make the one zero unit that ends the name for GetColValue.
      name[2 * name_length] = name[2 * name_length + 1] = 0;
      const UCString* value = nullptr;
      uint32_t value_length = 0;
      if (GetColValue(name, &value, &value_length, list)) row.text(value, value_length);
    }
    // With no name after the '$', end is i + 1, so just the '$' is dropped.
    i = end;
  }
  row.write(fh);
}

int gpg_sql_txt(OutputHandle* fh, Result* result, uint32_t header_row, uint32_t table_form,
                const UCString* format, const UCString* lead, const UCString* trail,
                uint32_t start_row, uint32_t row_count, uint32_t* rows_read, GenPgState* state,
                ColNameValue* list) {
  // Continues a named result: after 4 rows read, a start row of 0 becomes 4, and row 4 is written
  // again from `list` without a fetch. The caller must therefore pass the same list, still filled,
  // with the same counter.
  if (start_row == 0) start_row = *rows_read != 0 ? *rows_read : 1;
  if (*rows_read > start_row) {
    gpg_sql00_ON_asc(fh, state->on_error, kIllegalStartrow);
    return 0;
  }
  UCString message[kMessageSize] = {0};
  bool written = false;
  bool fetch_failed = false;
  bool read_failed = false;
  // start_row is the number of the next row to write. With nothing read, start row 3 and a count
  // of 2, rows 1 and 2 are fetched and skipped, rows 3 and 4 are written, and *rows_read ends at
  // 4.
  for (uint32_t left = row_count; row_count == 0 || left > 0;) {
    if (*rows_read < start_row) {
      if (!DbSqlFetchRow(result, sizeof message, message)) {
        fetch_failed = true;
        break;
      }
      // Counted before the values are read, so the counter keeps step with the result's position
      // even when GetColValues fails.
      ++*rows_read;
      if (*rows_read < start_row) continue;  // skipped: no row of the count
      if (!GetColValues(result, list, sizeof message, message)) {
        read_failed = true;
        break;
      }
    }
    // Lead and header wait until a row is at hand, so an empty result leaves neither on the page.
    if (!written) {
      write_text(fh, lead);
      if (header_row && table_form) {
        SpecPrintTable(fh, list, table_form, 1, state->escape_values);
        newline(fh);
      }
    }
    if (format != nullptr) {
      SpecPrintFormat(fh, format, list, state->escape_values);
    } else {
      SpecPrintTable(fh, list, table_form, 0, state->escape_values);
    }
    if (table_form) newline(fh);
    written = true;
    if (row_count != 0) --left;
    // Puts start_row one above *rows_read, which makes the next pass fetch exactly one row.
    ++start_row;
  }
  // Comes before the error reports, so markup opened by the lead is closed even when a later row
  // fails.
  if (written) write_text(fh, trail);
  if (read_failed) {
    on_error(state, message);
    return 0;
  }
  if (!fetch_failed) return 1;
  return report_fetch_end(state, result, written, message, message);
}

int gpg_sql_byte(OutputHandle* fh, Result* result, GenPgState* state) {
  UCString message[kMessageSize] = {0};
  const bool fetched = DbSqlFetchRow(result, sizeof message, message) != 0;
  bool written = false;
  if (fetched) {
    unsigned char piece[kBytePieceSize];
    // Declared outside the loop because the same flags go into every read of the value and the
    // loop condition tests them: flags[1] asks for another piece, flags[0] suppresses the write.
    int32_t flags[2] = {0, 0};
    do {
      UCString read_message[kMessageSize] = {0};
      int32_t n = 0;
      if (!DbSqlGetFieldBinary(result, sizeof piece, piece, &n, flags, sizeof read_message,
                               read_message)) {
        // Pieces written before a failed read stay in the output; the error text follows them.
        on_error(state, read_message);
        return 0;
      }
      if (!flags[0] && n > 0) {
        const long w = fh->write(fh, piece, static_cast<size_t>(n));
        if (w != n) {
          gpg_sql00_ON_asc(fh, state->on_error, kErrorWritingOutput);
          return 0;
        }
        written = true;
      }
    } while (flags[1]);
  }
  if (written) return 1;
  // Reached without a row, or with a row whose value gave no bytes. The helper's result is
  // ignored, since 0 here means that nothing was written, whatever was reported.
  report_fetch_end(state, result, false, message, fetched ? UCNULL : message);
  return 0;
}
