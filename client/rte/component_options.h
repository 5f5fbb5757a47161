// Options of the database client components that read the process's command
// line: the precompiler (component kind 0), the utilities (kinds 2 to 7 and
// 10), audit (kind 8) and the user-key tool (kind 9). Each has its options
// record, whose 4th byte is the component kind, and its scan, which sqlarg3
// (option_analysis.h) runs after the connect defaults. The connect options
// u, d, n, U, S, I, t and y have the same effects in every component; every
// other letter sets a field of the record and adds 0x0400 to the option set.
//
// The scans are installed before main runs in every program that calls
// sqlarg3 (its file includes this header).
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/rte/option_analysis.h"

// Component kinds of the utilities (besides those in option_analysis.h).
constexpr uint8_t sql12_kind_utility_first = 2;
constexpr uint8_t sql12_kind_utility_last = 7;
constexpr uint8_t sql12_kind_utility_extra = 10;

// ---- Records ---------------------------------------------------------------------
// Character fields are blank-padded and unterminated; their defaults are
// blanks. File and name arguments are cut to the field's width.

// Precompiler (kind 0), fields in this order.
struct precompiler_options_record {
  unsigned char pr_header[4];  // set by the caller; [3] = component kind 0
  char pr_infile[64];          // -r, or the first word left after the options
  char pr_tracefile[64];       // -F
  int16_t pr_prog_len;         // -P: length of the program name (at most 18)
  char pr_prog[18];            // -P
  int16_t pr_module_len;       // -r: length of the module name
  char pr_module[18];          // -r: base name of the input file without extension
  int16_t pr_reserved_len;     // 0
  char pr_reserved_name[18];   // blanks
  char pr_monitor_parm[18];    // -M: the part behind the comma
  int16_t pr_left_margin;      // -m: the part before the comma
  int16_t pr_right_margin;     // -m: the part behind the comma
  int16_t pr_tracekind;        // -T 2, -X 3, -O 4
  int16_t pr_infile_index;     // -r: index of the input file name in the argument vector;
                               // not touched until an input file is named
  int16_t pr_datetime;         // 1; -D "iso" 2, "usa" 3, "eur" 4, "jis" 5
  int16_t pr_y;                // 0; -Y 1
  int16_t pr_monitor;          // 0; -M "cics" 1, "pccics" 2, "aim" 3, "utm" 4
  int16_t pr_check;            // 2; -H "syntax" 1, "nocheck" 0
  int16_t pr_e;                // 1; -e 0
  int16_t pr_language;         // 0; -E "cansi" 1, "cplus" 2
  int16_t pr_c;                // 1; -C 0
  int16_t pr_r;                // 1; -R 0
  uint8_t pr_l;                // -l 1
  uint8_t pr_cflag;            // -c 1
  uint8_t pr_o;                // -o 1
  uint8_t pr_w_upper;          // -W 1
  uint8_t pr_s;                // -s 1
  uint8_t pr_w;                // -w 1
  uint8_t pr_i;                // -i 1
  uint8_t pr_l_upper;          // -L 1
  uint8_t pr_q;                // 1; -q 0
  uint8_t pr_p;                // 1; -p 0
  uint8_t pr_z;                // -z 1
  uint8_t pr_v;                // -V 1
  uint8_t pr_h;                // -h 1
  uint8_t pr_reserved;         // not touched
  char pr_delimiter;           // "'"; -q: a double quote
  char pr_decimal;             // "."; -p: ","
  char pr_args[132];           // the words left after the options
};
static_assert(sizeof(precompiler_options_record) == 382);
static_assert(offsetof(precompiler_options_record, pr_left_margin) == 210);
static_assert(offsetof(precompiler_options_record, pr_args) == 250);

// Utilities (kinds 2 to 7 and 10).
struct utility_options_record {
  unsigned char ut_header[4];  // set by the caller; [3] = component kind
  char ut_file[64];            // -r, -b, -i, -e (behind the comma); "STDIN" for -r/-b alone
  char ut_object1[18];         // -O, -R, -B
  char ut_object2[18];         // -O, -R, -B; -e (before the comma)
  char ut_object3[18];         // -R, -B
  char ut_args[132];           // the words left after the options
  uint8_t ut_a;                // -A 1
  uint8_t ut_p;                // -P 1
  uint8_t ut_c;                // -c 1
  uint8_t ut_action;           // -r 1, -b 2, -i 3, -e 4, -R 5, -B 6, -V 7, -O 8, -L 9, -s 10
  uint8_t ut_codetype;         // 2; -C "asc" 0, "ebc" 1
};
static_assert(sizeof(utility_options_record) == 259);
static_assert(offsetof(utility_options_record, ut_args) == 122);

// Audit (kind 8).
struct audit_options_record {
  unsigned char au_header[4];  // set by the caller; [3] = component kind 8
  char au_control[64];         // -c
  char au_logfile[64];         // -l
  char au_output[64];          // -o
  uint8_t au_v;                // 0; -V 7
};
static_assert(sizeof(audit_options_record) == 197);

// User-key tool (kind 9).
struct userx_options_record {
  unsigned char ux_header[4];  // set by the caller; [3] = component kind 9
  char ux_file[64];            // -b; "STDIN" for -b alone
  uint8_t ux_mode;             // 0; -b 2, -V 7
};
static_assert(sizeof(userx_options_record) == 69);

// Actions of the utilities.
constexpr uint8_t sql12_action_run = 1;      // -r
constexpr uint8_t sql12_action_batch = 2;    // -b
constexpr uint8_t sql12_action_import = 3;   // -i
constexpr uint8_t sql12_action_export = 4;   // -e
constexpr uint8_t sql12_action_restore = 5;  // -R
constexpr uint8_t sql12_action_backup = 6;   // -B
constexpr uint8_t sql12_action_v = 7;        // -V
constexpr uint8_t sql12_action_object = 8;   // -O
constexpr uint8_t sql12_action_l = 9;        // -L
constexpr uint8_t sql12_action_s = 10;       // -s

// ---- Letters and texts --------------------------------------------------------------

inline constexpr char sql12_prec_letters[] = "CORTXYlcoVWswhiLqpezu:d:n:U:r:y:F:P:I:t:m:S:D:M:H:E:";
inline constexpr char sql12_utility_letters[] = "APVLcsu:d:n:U:r:b:R:B:O:e:i:S:y:I:t:C:";
inline constexpr char sql12_audit_letters[] = "Vu:d:n:U:S:I:t:y:c:l:o:";
inline constexpr char sql12_userx_letters[] = "Vu:b:";

inline constexpr char ILLEGAL_OPTION_OR_PARAMETER[] = "-- illegal option or missing parameter";
inline constexpr char ILLEGAL_COMPONENT_OBJECT[] = "illegal component object";

// Installs the scans of kinds 0 and 2 to 10 into sqlarg3 (done once before
// main runs; calling it again does no harm). Returns true.
bool sql12_install_component_scans();
// Makes every program that includes this header install the scans.
inline const bool sql12_component_scans_installed = sql12_install_component_scans();

// ---- Record defaults ------------------------------------------------------------------

void prec_args_init(precompiler_options_record* record);
void dcomp_args_init(utility_options_record* record);
void audit_args_init(audit_options_record* record);
void userx_args_init(userx_options_record* record);

// ---- Scans ----------------------------------------------------------------------------
// Each sets its record's defaults and, with two process arguments or more,
// scans `argv` (argv[0] is the program name) with its letters. A failed scan
// leaves ok 0 and the component's text ("-- illegal precompiler options" or,
// for the utilities, "-- illegal option or missing parameter") in the error
// text. The precompiler refuses a letter not in its list and a missing
// argument; the others end the scan there and keep the rest as words left
// over (-r or -b alone read "STDIN", -R or -B alone name no object, -U alone
// reads the key "DEFAULT").

void prec_opt_analysis(sql12_analysis* an, precompiler_options_record* record, int argc,
                       const char* const* argv);
void dcomp_opt_analysis(sql12_analysis* an, utility_options_record* record, int argc,
                        const char* const* argv);
void audit_opt_analysis(sql12_analysis* an, audit_options_record* record, int argc,
                        const char* const* argv);
void userx_opt_analysis(sql12_analysis* an, userx_options_record* record, int argc,
                        const char* const* argv);

// The words left after the options: the precompiler takes the first as its
// input file when none was named; the precompiler and the utilities keep the
// words in their 132-character arguments field, each followed by one blank
// (a word that no longer fits, and all behind it, are dropped); a non-empty
// word adds 0x0400. Audit and the user-key tool keep none and add no bit.
// `words` are `count` pointers into `argv`.
void mk_args(sql12_analysis* an, void* record, const char* const* words, int count, int argc,
             const char* const* argv);

// ---- Handlers of the precompiler ------------------------------------------------------

// -r: input file name, its index `index` in the argument vector, module name.
void mk_prec_input_fn(precompiler_options_record* record, const char* arg, int index);
void mk_prec_trace_fn(precompiler_options_record* record, const char* arg);   // -F
void mk_prec_prog_fn(precompiler_options_record* record, const char* arg);    // -P
void mk_prec_margin(precompiler_options_record* record, const char* arg);     // -m left,right
void mk_prec_datetime(precompiler_options_record* record, const char* arg);   // -D
void mk_prec_sys_tpmon(precompiler_options_record* record, const char* arg);  // -M name[,parm]
void mk_prec_mode(precompiler_options_record* record, const char* arg);       // -H
void mk_prec_cansi(precompiler_options_record* record, const char* arg);      // -E

// ---- Handlers of the utilities ----------------------------------------------------------

void mk_dcomp_r_fn(utility_options_record* record, const char* arg);    // -r
void mk_dcomp_b_fn(utility_options_record* record, const char* arg);    // -b
void mk_dcomp_import(utility_options_record* record, const char* arg);  // -i
void mk_dcomp_export(utility_options_record* record, const char* arg);  // -e name,file
// -R and -B: the object split at dots by the component's kind; a malformed
// object gives ok 0 and "illegal component object".
void mk_dcomp_r_obj(sql12_analysis* an, utility_options_record* record, const char* arg);
void mk_dcomp_b_obj(sql12_analysis* an, utility_options_record* record, const char* arg);
void mk_dcomp_object(sql12_analysis* an, utility_options_record* record, const char* arg);  // -O
void mk_dcomp_code_type(utility_options_record* record, const char* arg);                   // -C

// ---- Handlers of audit and the user-key tool ---------------------------------------------

void mk_audit_cntrl(audit_options_record* record, const char* arg);    // -c
void mk_audit_logfile(audit_options_record* record, const char* arg);  // -l
void mk_audit_output(audit_options_record* record, const char* arg);   // -o
void mk_userx_b_fn(userx_options_record* record, const char* arg);     // -b
