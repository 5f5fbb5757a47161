// Options of the precompiler, the utilities, audit and the user-key tool:
// their record defaults, their scans of the process's command line, the
// handlers of their own letters and the words left after the options. The
// connect options and the common frame live in option_analysis.cpp.
#include "client/rte/component_options.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "client/rte/argument_lines.h"
#include "client/rte/blank_fields.h"

namespace {

// Fills the option record of one component from the command line. Each analysis function sets the
// record's defaults and calls run_scan, which offers every accepted letter to sql12_connect_option
// first, then to the component's own handler, and hands the words left over to mk_args. The kind
// in byte 3 of the record decides how refused letters, objects and leftover words are treated, so
// the caller must have set it before the scan. Handlers report failure by clearing *an->ok, which
// stops the scan, and run_scan then writes the component's own failure text.
uint8_t kind_of(const void* record) { return static_cast<const unsigned char*>(record)[3]; }

bool is_utility(uint8_t kind) {
  // The utilities have a run of consecutive kinds and one more outside it, so a range test alone
  // would miss the last.
  return (kind >= sql12_kind_utility_first && kind <= sql12_kind_utility_last) ||
         kind == sql12_kind_utility_extra;
}

void fail(sql12_analysis* an, const char* text) {
  *an->ok = 0;
  sql_set_errtext(an->errtext, text);
}

// This bit records that something other than a connect option was given; run_scan and mk_args set
// it too.
void own_option(sql12_analysis* an) { *an->option_set |= sql12_os_component; }

// The first `length` bytes of `text` into a blank-padded field of `width`.
void put_field(char* field, int width, const char* text, size_t length) {
  // Cut to the width before the copy. text needs only length bytes and no zero byte, so a piece of
  // a longer argument can be passed.
  size_t n = std::min(length, static_cast<size_t>(width));
  std::memset(field, ' ', static_cast<size_t>(width));
  std::memcpy(field, text, n);
}

bool has_letter(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    char ch = text[i];
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) return true;
  }
  return false;
}

// One part of -m: read from its first four characters; a part with a letter
// is ignored.
void margin_part(const char* text, size_t length, int16_t* field) {
  // Looks at the whole part, not just the four characters read below: "1234x" is ignored and the
  // margin keeps its value.
  if (has_letter(text, length)) return;
  char digits[5];
  // Four characters and the zero byte fill digits, so "123456" is read as "1234".
  size_t n = std::min<size_t>(length, 4);
  std::memcpy(digits, text, n);
  digits[n] = '\0';
  int32_t value = 0;
  // The margin is written only when sql12_numeric accepts the digits; otherwise the earlier value
  // stays.
  if (sql12_numeric(digits, &value)) *field = sql12_to16(value);
}

// The index in `argv` of the word `word` points to, 0 when it is none of them.
int index_of(const char* word, int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    // Compares addresses, not texts, because the same text may stand twice on the command line. It
    // works since the words left over are pointers taken from argv itself.
    if (argv[i] == word) return i;
  }
  return 0;
}

// ---- Objects of the utilities --------------------------------------------------

// Identifier `i` of the last split into a blank-padded field of 18,
// upper-cased unless it was written in double quotes.
void take_object_part(const char* arg, int i, char* field) {
  // The offsets in ctu belong to the last split, so arg must be the very text that was given to
  // check_idents.
  put_field(field, 18, arg + ctu.pos[i], static_cast<size_t>(ctu.len[i]));
  // Raises only what was copied: an identifier longer than 18 has been cut to the field.
  if (ctu.upper[i] == 1) move_toupper(field, std::min<int>(ctu.len[i], 18));
}

// Splits `arg` at dots into 1 to `max` identifiers; 0 for a malformed
// object: a bad split, no identifier, more than `max`, or a dot behind the
// last one.
int split_object(const char* arg, int max) {
  uint8_t ok = 1;
  // The reason given by check_idents is dropped; callers report one text for every malformed
  // object.
  char errtext[sql_errtext_width];
  check_idents(arg, '.', max, &ok, errtext);
  if (ok == 0) return 0;
  int last = -1;
  for (int i = 0; i < max; ++i) {
    // An empty identifier before the last one is allowed: ".b" with max 2 counts as two, the first
    // of them blank.
    if (ctu.len[i] > 0) last = i;
  }
  if (last < 0) return 0;
  // The position behind the last identifier, plus one for a closing quote. Text left there refuses
  // the object: "a.b.c" with max 2 ends at 3 of 5, and "a." ends at 1 of 2. A quoted name of one
  // letter ends at 1 + 1 + 1 = 3, its full length.
  size_t end = static_cast<size_t>(ctu.pos[last] + ctu.len[last]) + (ctu.upper[last] == 0 ? 1 : 0);
  if (end < std::strlen(arg)) return 0;
  return last + 1;
}

// Object parts for `count` identifiers of at most `max` (2 or 3): the last
// identifier always lands in the last part that `max` allows, the others
// before it; part 2 is the lowest a single identifier reaches.
void set_object(utility_options_record* r, const char* arg, int count, int max) {
  char* parts[3] = {r->ut_object1, r->ut_object2, r->ut_object3};
  // Parts of an earlier option are wiped first, but with max 2 ut_object3 is left alone.
  for (int p = 0; p < max; ++p) std::memset(parts[p], ' ', 18);
  // With max 3, one identifier goes to ut_object2, two go to ut_object2 and ut_object3, and three
  // fill all parts. With max 2, one goes to ut_object2 and two go to ut_object1 and ut_object2.
  int first = max == 3 ? (count == 3 ? 0 : 1) : (count == 2 ? 0 : 1);
  for (int i = 0; i < count; ++i) take_object_part(arg, i, parts[first + i]);
}

// -R and -B share their object rules; `action` tells them apart.
void object_of_action(sql12_analysis* an, utility_options_record* r, const char* arg,
                      uint8_t action) {
  // Set before the object is looked at, so the action also stands for a utility that takes no
  // object.
  r->ut_action = action;
  uint8_t kind = kind_of(r);
  // Kinds 4 and 5 take up to three identifiers, kinds 2 and 3 up to two. For other kinds the
  // argument is ignored without a failure.
  int max = (kind == 4 || kind == 5) ? 3 : (kind == 2 || kind == 3) ? 2 : 0;
  if (max == 0) return;  // this utility takes no object
  int count = split_object(arg, max);
  if (count == 0) return fail(an, ILLEGAL_COMPONENT_OBJECT);
  set_object(r, arg, count, max);
}

// ---- The scan frame ---------------------------------------------------------------

// A letter of the component itself (not a connect option).
using own_letter = void (*)(sql12_analysis* an, void* record, int letter,
                            const sql12_optscan* scan);

void prec_letter(sql12_analysis* an, void* record, int letter, const sql12_optscan* scan) {
  auto* r = static_cast<precompiler_options_record*>(record);
  const char* arg = scan->optarg;
  (void)an;
  // The letters O, T and X write the same pr_tracekind, so the last one given wins: -X -O leaves
  // 4. C, R, e, q and p clear flags that start at 1, while most of the others set flags that start
  // at 0.
  switch (letter) {
    case 'C':
      r->pr_c = 0;
      break;
    case 'O':
      r->pr_tracekind = 4;
      break;
    case 'R':
      r->pr_r = 0;
      break;
    case 'T':
      r->pr_tracekind = 2;
      break;
    case 'X':
      r->pr_tracekind = 3;
      break;
    case 'Y':
      r->pr_y = 1;
      break;
    case 'l':
      r->pr_l = 1;
      break;
    case 'c':
      r->pr_cflag = 1;
      break;
    case 'o':
      r->pr_o = 1;
      break;
    case 'W':
      r->pr_w_upper = 1;
      break;
    case 's':
      r->pr_s = 1;
      break;
    case 'w':
      r->pr_w = 1;
      break;
    case 'i':
      r->pr_i = 1;
      break;
    case 'L':
      r->pr_l_upper = 1;
      break;
    case 'z':
      r->pr_z = 1;
      break;
    case 'V':
      r->pr_v = 1;
      break;
    case 'h':
      r->pr_h = 1;
      break;
    case 'q':
      // The delimiter and its flag change together, here and for the decimal sign below;
      // prec_args_init sets the matching pairs.
      r->pr_delimiter = '"';
      r->pr_q = 0;
      break;
    case 'p':
      r->pr_decimal = ',';
      r->pr_p = 0;
      break;
    case 'e':
      r->pr_e = 0;
      break;
    // The argument is the last word the scan read, joined to its letter or not.
    case 'r':
      // For "-rfile" as word 2 the scan stands at 3, giving 2; for "-r file" as words 2 and 3 it
      // stands at 4, giving 3.
      mk_prec_input_fn(r, arg, scan->index - 1);
      break;
    case 'F':
      mk_prec_trace_fn(r, arg);
      break;
    case 'P':
      mk_prec_prog_fn(r, arg);
      break;
    case 'm':
      mk_prec_margin(r, arg);
      break;
    case 'D':
      mk_prec_datetime(r, arg);
      break;
    case 'M':
      mk_prec_sys_tpmon(r, arg);
      break;
    case 'H':
      mk_prec_mode(r, arg);
      break;
    case 'E':
      mk_prec_cansi(r, arg);
      break;
    default:
      break;
  }
}

void dcomp_letter(sql12_analysis* an, void* record, int letter, const sql12_optscan* scan) {
  auto* r = static_cast<utility_options_record*>(record);
  const char* arg = scan->optarg;
  // V, L, s, r, b, i, e, R, B and O all write ut_action, so the last of them decides what the
  // utility does. A, P, c and C write fields of their own and combine with any action.
  switch (letter) {
    case 'A':
      r->ut_a = 1;
      break;
    case 'P':
      r->ut_p = 1;
      break;
    case 'c':
      r->ut_c = 1;
      break;
    case 'V':
      r->ut_action = sql12_action_v;
      break;
    case 'L':
      r->ut_action = sql12_action_l;
      break;
    case 's':
      r->ut_action = sql12_action_s;
      break;
    case 'r':
      mk_dcomp_r_fn(r, arg);
      break;
    case 'b':
      mk_dcomp_b_fn(r, arg);
      break;
    case 'i':
      mk_dcomp_import(r, arg);
      break;
    case 'e':
      mk_dcomp_export(r, arg);
      break;
    case 'R':
      // R, B and O can refuse their argument, so their handlers need the analysis to report it.
      mk_dcomp_r_obj(an, r, arg);
      break;
    case 'B':
      mk_dcomp_b_obj(an, r, arg);
      break;
    case 'O':
      mk_dcomp_object(an, r, arg);
      break;
    case 'C':
      mk_dcomp_code_type(r, arg);
      break;
    default:
      break;
  }
}

void audit_letter(sql12_analysis* an, void* record, int letter, const sql12_optscan* scan) {
  auto* r = static_cast<audit_options_record*>(record);
  (void)an;
  switch (letter) {
    case 'V':
      r->au_v = 7;
      break;
    case 'c':
      mk_audit_cntrl(r, scan->optarg);
      break;
    case 'l':
      mk_audit_logfile(r, scan->optarg);
      break;
    case 'o':
      mk_audit_output(r, scan->optarg);
      break;
    default:
      break;
  }
}

void userx_letter(sql12_analysis* an, void* record, int letter, const sql12_optscan* scan) {
  auto* r = static_cast<userx_options_record*>(record);
  (void)an;
  // V and b both write ux_mode; the later one wins.
  switch (letter) {
    case 'V':
      r->ux_mode = 7;
      break;
    case 'b':
      mk_userx_b_fn(r, scan->optarg);
      break;
    default:
      break;
  }
}

// A letter not in the list or without its argument, for the kinds that end
// their scan there: -r, -b, -R, -B and -U alone have their own meaning;
// another word of two characters that starts with "-" is handed back as the
// first word left over (its index returned, else 0).
int refused_letter(sql12_analysis* an, void* record, int code, const sql12_optscan* scan) {
  uint8_t kind = kind_of(record);
  int letter = scan->optopt;
  // Only a missing argument has special meanings. A letter that is not in the list goes straight
  // to the test at the end.
  if (code == ':') {
    if (is_utility(kind)) {
      auto* r = static_cast<utility_options_record*>(record);
      if (letter == 'r' || letter == 'b') {
        // Without a file name the run or batch input is standard input, noted in the record by the
        // word STDIN.
        put_field(r->ut_file, sizeof r->ut_file, "STDIN", 5);
        r->ut_action = letter == 'r' ? sql12_action_run : sql12_action_batch;
        own_option(an);
        return 0;
      }
      if (letter == 'R' || letter == 'B') {
        // Blank parts mean that no object was named. All three are wiped, since an earlier option
        // may have filled them.
        std::memset(r->ut_object1, ' ', 18);
        std::memset(r->ut_object2, ' ', 18);
        std::memset(r->ut_object3, ' ', 18);
        r->ut_action = letter == 'R' ? sql12_action_restore : sql12_action_backup;
        own_option(an);
        return 0;
      }
    }
    if (kind == sql12_kind_userx && letter == 'b') {
      auto* r = static_cast<userx_options_record*>(record);
      put_field(r->ux_file, sizeof r->ux_file, "STDIN", 5);
      // The same mode that mk_userx_b_fn sets for -b with a file; keep the two in step.
      r->ux_mode = 2;
      own_option(an);
      return 0;
    }
    // Reached by the utilities as well, because their branch above returns only for r, b, R and B.
    if (letter == 'U') {
      mk_userkey(an, "");  // blanks select the key "DEFAULT"
      return 0;
    }
  }
  const char* word = scan->argv[scan->word];
  // "-x" is handed back by its index; a longer word such as "-xy" is dropped and 0 returned, which
  // sql12_scan_left reads as none.
  if (word[0] == '-' && std::strlen(word) == 2) return scan->word;
  return 0;
}

// The scan of one component over argv with its letters. The precompiler
// refuses a bad letter; the others end the scan there.
void run_scan(sql12_analysis* an, void* record, int argc, const char* const* argv,
              const char* letters, own_letter handle, const char* failure_text) {
  // Without arguments the record keeps its defaults and ok is left as it was.
  if (argc < 2 || argv == nullptr) return;
  const bool precompiler = kind_of(record) == sql12_kind_precompiler;
  sql12_optscan scan;
  // Only the precompiler lets the scanner write its own messages about bad letters.
  sql12_scan_start(&scan, argc, argv, letters, precompiler);
  bool refused = false;
  int take_back = 0;
  // The next letter is read before ok is examined, so a failure stops the
  // scan one letter later.
  for (int c; (c = sql12_scan_next(&scan)) != -1;) {
    if (*an->ok == 0) break;
    if (c == '?' || c == ':') {
      if (precompiler) {
        *an->ok = 0;
        // Not a break: the loop reads one more letter and then stops at the test of ok above.
        continue;
      }
      take_back = refused_letter(an, record, c, &scan);
      refused = true;
      break;
    }
    // Connect options come first and do not set the component bit. A letter that
    // sql12_connect_option accepts does not reach the component's handler.
    if (sql12_connect_option(an, c, scan.optarg)) continue;
    handle(an, record, c, &scan);
    own_option(an);
  }
  // A refused letter is a regular end for these kinds, so their words are still collected. After a
  // failed option they are not.
  if (refused || *an->ok == 1) {
    int count = sql12_scan_left(&scan, take_back, nullptr, 0);
    std::vector<const char*> words(static_cast<size_t>(count));
    // Same arguments as the counting call, so the vector is filled exactly.
    sql12_scan_left(&scan, take_back, words.data(), count);
    mk_args(an, record, words.data(), count, argc, argv);
  }
  // Written last, so this text replaces the one a handler may have left, such as that for a bad
  // object.
  if (*an->ok == 0) fail(an, failure_text);
}

// The four functions from here on adapt the untyped record of a registered scan to its real type.
// The cast holds only for the kinds under which sql12_install_component_scans registers each of
// them.
void prec_scan(sql12_analysis* an, void* record, int argc, const char* const* argv) {
  prec_opt_analysis(an, static_cast<precompiler_options_record*>(record), argc, argv);
}
void dcomp_scan(sql12_analysis* an, void* record, int argc, const char* const* argv) {
  dcomp_opt_analysis(an, static_cast<utility_options_record*>(record), argc, argv);
}
void audit_scan(sql12_analysis* an, void* record, int argc, const char* const* argv) {
  audit_opt_analysis(an, static_cast<audit_options_record*>(record), argc, argv);
}
void userx_scan(sql12_analysis* an, void* record, int argc, const char* const* argv) {
  userx_opt_analysis(an, static_cast<userx_options_record*>(record), argc, argv);
}

}  // namespace

bool sql12_install_component_scans() {
  sqlarg3_set_component_scan(sql12_kind_precompiler, prec_scan);
  // All utilities share one scan, which reads the kind from the record again where they differ.
  // The last kind must stay below 255, or the 8-bit counter would wrap and the loop would not end.
  for (uint8_t kind = sql12_kind_utility_first; kind <= sql12_kind_utility_last; ++kind) {
    sqlarg3_set_component_scan(kind, dcomp_scan);
  }
  sqlarg3_set_component_scan(sql12_kind_utility_extra, dcomp_scan);
  sqlarg3_set_component_scan(sql12_kind_audit, audit_scan);
  sqlarg3_set_component_scan(sql12_kind_userx, userx_scan);
  return true;
}

// ---- Record defaults ---------------------------------------------------------------

void prec_args_init(precompiler_options_record* r) {
  // A blank input file also tells mk_args that no -r was given.
  std::memset(r->pr_infile, ' ', sizeof r->pr_infile);
  std::memset(r->pr_tracefile, ' ', sizeof r->pr_tracefile);
  r->pr_prog_len = 0;
  std::memset(r->pr_prog, ' ', sizeof r->pr_prog);
  r->pr_module_len = 0;
  std::memset(r->pr_module, ' ', sizeof r->pr_module);
  r->pr_reserved_len = 0;
  std::memset(r->pr_reserved_name, ' ', sizeof r->pr_reserved_name);
  std::memset(r->pr_monitor_parm, ' ', sizeof r->pr_monitor_parm);
  r->pr_left_margin = 0;
  r->pr_right_margin = 0;
  r->pr_tracekind = 0;
  // The value when -D is absent; its words give 2 to 5.
  r->pr_datetime = 1;
  r->pr_y = 0;
  r->pr_monitor = 0;
  // Stays 2 unless -H chooses 1 or 0.
  r->pr_check = 2;
  // This flag and pr_c, pr_r, pr_q and pr_p start at 1 because their letters clear them.
  r->pr_e = 1;
  r->pr_language = 0;
  r->pr_c = 1;
  r->pr_r = 1;
  r->pr_l = r->pr_cflag = r->pr_o = r->pr_w_upper = 0;
  r->pr_s = r->pr_w = r->pr_i = r->pr_l_upper = 0;
  r->pr_q = 1;
  r->pr_p = 1;
  r->pr_z = r->pr_v = r->pr_h = 0;
  r->pr_delimiter = '\'';
  r->pr_decimal = '.';
  std::memset(r->pr_args, ' ', sizeof r->pr_args);
}

void dcomp_args_init(utility_options_record* r) {
  // The handlers write only the parts their option names, so everything starts blank.
  std::memset(r->ut_file, ' ', sizeof r->ut_file);
  std::memset(r->ut_object1, ' ', sizeof r->ut_object1);
  std::memset(r->ut_object2, ' ', sizeof r->ut_object2);
  std::memset(r->ut_object3, ' ', sizeof r->ut_object3);
  std::memset(r->ut_args, ' ', sizeof r->ut_args);
  r->ut_a = 0;
  r->ut_p = 0;
  r->ut_c = 0;
  r->ut_action = 0;
  // Neither of the two codes that -C can choose, so 2 shows that none was given.
  r->ut_codetype = 2;
}

void audit_args_init(audit_options_record* r) {
  // Fields whose letter is missing stay blank; the scan reports no failure for them.
  std::memset(r->au_control, ' ', sizeof r->au_control);
  std::memset(r->au_logfile, ' ', sizeof r->au_logfile);
  std::memset(r->au_output, ' ', sizeof r->au_output);
  r->au_v = 0;
}

void userx_args_init(userx_options_record* r) {
  std::memset(r->ux_file, ' ', sizeof r->ux_file);
  r->ux_mode = 0;
}

// ---- Scans ----------------------------------------------------------------------------

void prec_opt_analysis(sql12_analysis* an, precompiler_options_record* r, int argc,
                       const char* const* argv) {
  // The defaults must come first: the scan writes only what was given and tests pr_infile for
  // blanks.
  prec_args_init(r);
  run_scan(an, r, argc, argv, sql12_prec_letters, prec_letter, ILLEGAL_PREC_OPTIONS);
}

void dcomp_opt_analysis(sql12_analysis* an, utility_options_record* r, int argc,
                        const char* const* argv) {
  // Also clears what an earlier analysis left in the same record, including ut_args, which mk_args
  // fills without blanking it.
  dcomp_args_init(r);
  run_scan(an, r, argc, argv, sql12_utility_letters, dcomp_letter, ILLEGAL_OPTION_OR_PARAMETER);
}

void audit_opt_analysis(sql12_analysis* an, audit_options_record* r, int argc,
                        const char* const* argv) {
  audit_args_init(r);
  run_scan(an, r, argc, argv, sql12_audit_letters, audit_letter, ILLEGAL_PREC_OPTIONS);
}

void userx_opt_analysis(sql12_analysis* an, userx_options_record* r, int argc,
                        const char* const* argv) {
  // Mode 0 and a blank file remain when neither -V nor -b is given.
  userx_args_init(r);
  run_scan(an, r, argc, argv, sql12_userx_letters, userx_letter, ILLEGAL_PREC_OPTIONS);
}

void mk_args(sql12_analysis* an, void* record, const char* const* words, int count, int argc,
             const char* const* argv) {
  uint8_t kind = kind_of(record);
  char* field = nullptr;
  if (kind == sql12_kind_precompiler) {
    auto* r = static_cast<precompiler_options_record*>(record);
    // Without -r the first word left over is the input file. It is then taken off the list and
    // does not appear in pr_args.
    if (count > 0 && only_blanks(r->pr_infile, sizeof r->pr_infile)) {
      mk_prec_input_fn(r, words[0], index_of(words[0], argc, argv));
      own_option(an);
      ++words;
      --count;
    }
    field = r->pr_args;
  } else if (is_utility(kind)) {
    field = static_cast<utility_options_record*>(record)->ut_args;
  } else {
    return;  // audit and the user-key tool keep no words
  }
  int used = 0;
  bool full = false;
  for (int i = 0; i < count; ++i) {
    size_t length = std::strlen(words[i]);
    if (length > 0) own_option(an);
    // A word needs room for itself and the blank behind it: with 130 used, one character still
    // fits and fills the field to 132.
    if (full || length + 1 > static_cast<size_t>(sql12_argline_width - used)) {
      // Words are not cut. After the first that does not fit, later ones are dropped even if
      // short, so the field holds the first words without a gap. The dropped ones still count as
      // component options above.
      full = true;
      continue;
    }
    std::memcpy(field + used, words[i], length);
    used += static_cast<int>(length);
    field[used++] = ' ';
  }
}

// ---- Handlers of the precompiler ------------------------------------------------------

void mk_prec_input_fn(precompiler_options_record* r, const char* arg, int index) {
  sql47_ctop(r->pr_infile, arg, sizeof r->pr_infile);
  // The field has 16 bits, so the index is held within 0 to 32767 instead of being cut to its low
  // bits.
  r->pr_infile_index = static_cast<int16_t>(std::clamp(index, 0, 32767));
  const char* slash = std::strrchr(arg, '/');
  const char* base = slash != nullptr ? slash + 1 : arg;
  // The module name is the file name without its directory and last extension: "src/a.b.pc" gives
  // "a.b". Searching behind the slash keeps a dot in a directory name from counting. A name like
  // ".pc" gives length 0 and a blank module.
  const char* dot = std::strrchr(base, '.');
  size_t length = dot != nullptr ? static_cast<size_t>(dot - base) : std::strlen(base);
  length = std::min<size_t>(length, sizeof r->pr_module);
  put_field(r->pr_module, sizeof r->pr_module, base, length);
  r->pr_module_len = static_cast<int16_t>(length);
}

void mk_prec_trace_fn(precompiler_options_record* r, const char* arg) {
  sql47_ctop(r->pr_tracefile, arg, sizeof r->pr_tracefile);
}

void mk_prec_prog_fn(precompiler_options_record* r, const char* arg) {
  // The stored length is that of the cut text, so it does not exceed the field.
  size_t length = std::min(std::strlen(arg), sizeof r->pr_prog);
  put_field(r->pr_prog, sizeof r->pr_prog, arg, length);
  r->pr_prog_len = static_cast<int16_t>(length);
}

void mk_prec_margin(precompiler_options_record* r, const char* arg) {
  const char* comma = std::strchr(arg, ',');
  // A single value sets the left margin and leaves the right one unchanged.
  if (comma == nullptr) return margin_part(arg, std::strlen(arg), &r->pr_left_margin);
  margin_part(arg, static_cast<size_t>(comma - arg), &r->pr_left_margin);
  // The parts are judged one by one: "x5,72" leaves the left margin as it was and sets the right
  // one to 72.
  margin_part(comma + 1, std::strlen(comma + 1), &r->pr_right_margin);
}

void mk_prec_datetime(precompiler_options_record* r, const char* arg) {
  static constexpr const char* kWords[] = {"iso", "usa", "eur", "jis"};
  for (int i = 0; i < 4; ++i) {
    // iso gives 2, usa 3, eur 4 and jis 5. The comparison is case-sensitive, and another word
    // leaves the value unchanged without a failure.
    if (std::strcmp(arg, kWords[i]) == 0) r->pr_datetime = static_cast<int16_t>(i + 2);
  }
}

void mk_prec_sys_tpmon(precompiler_options_record* r, const char* arg) {
  const char* comma = std::strchr(arg, ',');
  size_t length = comma != nullptr ? static_cast<size_t>(comma - arg) : std::strlen(arg);
  length = std::min<size_t>(length, 8);
  static constexpr const char* kMonitors[] = {"cics", "pccics", "aim", "utm"};
  for (int i = 0; i < 4; ++i) {
    // The lengths must agree, or "cic" would match the start of "cics". For "pccics,xyz" the
    // length is 6, the monitor 2 and the parameter "xyz".
    if (std::strlen(kMonitors[i]) == length && std::strncmp(arg, kMonitors[i], length) == 0) {
      r->pr_monitor = static_cast<int16_t>(i + 1);
    }
  }
  // The parameter is stored even when the name before the comma matches no monitor.
  if (comma != nullptr) sql47_ctop(r->pr_monitor_parm, comma + 1, sizeof r->pr_monitor_parm);
}

void mk_prec_mode(precompiler_options_record* r, const char* arg) {
  // Another word is no failure; pr_check then keeps the value it had.
  if (std::strcmp(arg, "syntax") == 0) r->pr_check = 1;
  if (std::strcmp(arg, "nocheck") == 0) r->pr_check = 0;
}

void mk_prec_cansi(precompiler_options_record* r, const char* arg) {
  // cansi gives 1 and cplus 2; otherwise the language stays at what was set before, 0 by default.
  if (std::strcmp(arg, "cansi") == 0) r->pr_language = 1;
  if (std::strcmp(arg, "cplus") == 0) r->pr_language = 2;
}

// ---- Handlers of the utilities ----------------------------------------------------------

void mk_dcomp_r_fn(utility_options_record* r, const char* arg) {
  // The options -r, -b, -i and -e share ut_file, so a later one replaces both the file and the
  // action.
  sql47_ctop(r->ut_file, arg, sizeof r->ut_file);
  r->ut_action = sql12_action_run;
}

void mk_dcomp_b_fn(utility_options_record* r, const char* arg) {
  sql47_ctop(r->ut_file, arg, sizeof r->ut_file);
  r->ut_action = sql12_action_batch;
}

void mk_dcomp_import(utility_options_record* r, const char* arg) {
  sql47_ctop(r->ut_file, arg, sizeof r->ut_file);
  r->ut_action = sql12_action_import;
}

void mk_dcomp_export(utility_options_record* r, const char* arg) {
  const char* comma = std::strchr(arg, ',');
  size_t length = comma != nullptr ? static_cast<size_t>(comma - arg) : std::strlen(arg);
  // "tab,out.dat" puts "tab" into ut_object2 and "out.dat" into ut_file. The name is not split at
  // dots, stripped of quotes or upper-cased, unlike the objects of -R, -B and -O.
  put_field(r->ut_object2, sizeof r->ut_object2, arg, length);
  // Without a comma the file becomes blank, which also removes the name an earlier option stored.
  sql47_ctop(r->ut_file, comma != nullptr ? comma + 1 : "", sizeof r->ut_file);
  r->ut_action = sql12_action_export;
}

void mk_dcomp_r_obj(sql12_analysis* an, utility_options_record* r, const char* arg) {
  object_of_action(an, r, arg, sql12_action_restore);
}

void mk_dcomp_b_obj(sql12_analysis* an, utility_options_record* r, const char* arg) {
  object_of_action(an, r, arg, sql12_action_backup);
}

void mk_dcomp_object(sql12_analysis* an, utility_options_record* r, const char* arg) {
  r->ut_action = sql12_action_object;
  // Unlike -R and -B this does not look at the kind: every utility may name up to two identifiers
  // here.
  int count = split_object(arg, 2);
  if (count == 0) return fail(an, ILLEGAL_COMPONENT_OBJECT);
  set_object(r, arg, count, 2);
}

void mk_dcomp_code_type(utility_options_record* r, const char* arg) {
  // asc gives 0 and ebc 1; another word leaves the code type unchanged.
  if (std::strcmp(arg, "asc") == 0) r->ut_codetype = 0;
  if (std::strcmp(arg, "ebc") == 0) r->ut_codetype = 1;
}

// ---- Handlers of audit and the user-key tool ---------------------------------------------

void mk_audit_cntrl(audit_options_record* r, const char* arg) {
  // Cut or padded to the field by sql47_ctop without report; the log file and output names below
  // are treated alike.
  sql47_ctop(r->au_control, arg, sizeof r->au_control);
}

void mk_audit_logfile(audit_options_record* r, const char* arg) {
  sql47_ctop(r->au_logfile, arg, sizeof r->au_logfile);
}

void mk_audit_output(audit_options_record* r, const char* arg) {
  sql47_ctop(r->au_output, arg, sizeof r->au_output);
}

void mk_userx_b_fn(userx_options_record* r, const char* arg) {
  sql47_ctop(r->ux_file, arg, sizeof r->ux_file);
  // Overrides the mode of an earlier -V.
  r->ux_mode = 2;
}
