// Text services of the option analysis: the option scanner that every
// client component uses (getopt conventions with argument permutation),
// the process's argument vector, the splitting of an option argument into
// identifiers (user,password or owner.table, quoted identifiers keep their
// case), and the argument line of at most 132 characters that a database
// utility expects: (user,password,database) command 'file' arguments.
#pragma once

#include <cstdint>

// ---- Option scanner ---------------------------------------------------------
// A word that begins with "-" (and is not "-" alone) holds one or more option
// letters; a letter followed by ':' in `letters` takes an argument: the rest
// of its word or, when that is empty, the next word. Words that do not begin
// with "-" may stand anywhere; they are passed over and handed out afterwards
// as the words left over, in their order. "--" ends the options.
// Each scan has its own state, so nested or repeated scans never disturb
// each other.

struct sql12_optscan {
  int argc;                  // words in argv; argv[0] is the program name
  const char* const* argv;
  const char* letters;       // e.g. "u:d:r:b:"
  bool messages;             // write the scanner's own messages to stderr
  int index;                 // next word to read (1 after the start)
  int inword;                // next letter inside argv[index], 0 = new word
  const char* optarg;        // argument of the letter just returned
  int optopt;                // letter of the last '?' or ':'
  int word;                  // index of the word that held the letter just returned
  bool ended;                // -1 has been returned
  bool dashdash;             // the options ended with the word "--"
};

// Starts a scan of argv[1..argc-1].
void sql12_scan_start(sql12_optscan* scan, int argc, const char* const* argv,
                      const char* letters, bool messages);

// The next option letter; '?' for a letter not in the list and ':' for a
// letter whose argument is missing (the letter itself in scan->optopt);
// -1 when no options are left.
int sql12_scan_next(sql12_optscan* scan);

// The words left over: the word `take_back` first when it is not 0 (the
// index of a word to hand back, e.g. an option that was refused), then the
// non-option words passed over so far, then every word not yet read (behind
// "--" when the options ended there). Stores up to `capacity` of them in
// `words` and returns how many there are in all.
int sql12_scan_left(const sql12_optscan* scan, int take_back, const char** words, int capacity);

// ---- The process's arguments ------------------------------------------------
// The argument vector the components scan. A program may register its own
// (main's argc/argv, kept by reference, not copied); otherwise it is read
// once from /proc/self/cmdline.
void sql12_set_process_args(int argc, const char* const* argv);
void sql12_process_args(int* argc, const char* const** argv);

// ---- Identifiers ---------------------------------------------------------------

constexpr int sql12_max_idents = 3;

// The identifier table `ctu` (one per process, filled by each split): the
// position (0-based offset into the argument), the length (0 = empty) and
// the upper-case flag (1 = not quoted, to be turned to upper case) of up to
// three identifiers.
struct ident_table {
  int32_t pos[sql12_max_idents];
  int32_t len[sql12_max_idents];
  uint8_t upper[sql12_max_idents];
};
extern ident_table ctu;

inline constexpr char MISSING_QUOTE[] = "missing quote in your argument string";
inline constexpr char ILLEGAL_SEPARATOR[] = "illegal seperator sequence";
inline constexpr char ILLEGAL_ARGUMENT[] = "illegal argument string";

// Splits the zero-ended option argument `arg` at `separator` into at most
// `n` (1 to 3) identifiers in `ctu`. An identifier in double quotes is taken
// without its quotes and keeps its case. On a malformed argument *ok is 0
// and `errtext` (40 characters) holds the reason, blank-padded; otherwise
// *ok is 1 and `errtext` is unchanged. Text behind the n-th identifier is
// not examined.
void check_idents(const char* arg, char separator, int n, uint8_t* ok, char* errtext);

// Turns a to z into A to Z in the first `length` bytes of `text`.
void move_toupper(char* text, int length);

// ---- Argument line -------------------------------------------------------------

constexpr int sql12_argline_width = 132;

// The parts of the argument line `sal` (one per process), blank-padded, with
// a flag per part that tells whether it was given.
struct arg_line_parts {
  char user[18];
  char password[18];
  char database[18];
  char command[12];
  char filename[64];
  char args[132];
  bool user_found;
  bool password_found;
  bool database_found;
  bool command_found;
  bool filename_found;
  bool args_found;
};
extern arg_line_parts sal;

// Builds the argument line (132 characters, blank-padded, unterminated) from
// the process's arguments with the option letters "u:d:r:b:":
//   -u user,password  -d database  -r file (command "run")  -b file ("batch")
// as "(user,password,database) command 'file' arguments".
void sqlargl(char* line);
// The same as sqlargl.
void sqlargs(char* line);

// Copies characters of `source` from the 1-based position *source_pos until
// the text's zero byte, the position `source_limit` (included), or the
// character `stop`, into `dest` from the 1-based position *dest_pos up to
// `dest_limit` (included); both positions advance past what was copied.
void mk_a_line(const char* source, int* source_pos, int source_limit, char stop,
               int* dest_pos, char* dest, int dest_limit);

// Length of `field` without its trailing blanks and zero bytes.
int str_len(const char* field, int width);

// The first 1-based position in first..last (both included) of `text` that
// holds `ch`, else 0.
int str_chr(const char* text, char ch, int first, int last);
