// The option scanner, the process's argument vector, the identifier split
// of option arguments and the argument line of the database utilities.
#include "client/rte/argument_lines.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "client/rte/blank_fields.h"

// Turns the process's argument vector into options, identifiers and one blank-padded line of 132
// characters. sqlargl runs the whole path: it clears sal, fetches the vector through
// sql12_process_args, steps the scanner, lets a helper for each accepted letter fill parts of sal,
// gathers the words left over and joins the parts into the caller's line. check_idents is a
// separate service that leaves offsets into the caller's argument in ctu, not copies. ctu, sal and
// the remembered vector are process-wide, so a result must be used before the next call refills
// them.
ident_table ctu;
arg_line_parts sal;

namespace {

// ---- Option scanner -----------------------------------------------------------

void scan_message(const sql12_optscan* scan, const char* what, int letter) {
  if (!scan->messages) return;
  // argc is 0 when the scan was started without a vector, so argv may be read only after that
  // test.
  const char* program = scan->argc > 0 && scan->argv[0] != nullptr ? scan->argv[0] : "";
  std::fprintf(stderr, "%s: %s -- '%c'\n", program, what, letter);
}

// One step of the scan; every word passed over is handed to `passed`
// (when given) in its order.
int scan_step(sql12_optscan* scan, std::vector<int>* passed) {
  // An ended scan changes nothing any more, so index keeps marking the first unread word for
  // sql12_scan_left.
  if (scan->ended) return -1;
  // Cleared at each step, so a letter without an argument does not show the argument of the letter
  // before it.
  scan->optarg = nullptr;
  // inword is 0 between words. Otherwise the scan is still inside a word such as "-ab" and takes
  // its next letter below.
  if (scan->inword == 0) {
    for (;;) {
      // A null entry ends the vector even when argc promises more words.
      if (scan->index >= scan->argc || scan->argv[scan->index] == nullptr) {
        scan->ended = true;
        return -1;
      }
      const char* w = scan->argv[scan->index];
      // Tested before the option test, which "--" would pass too. index moves behind the word, so
      // that the words left over start with the next one.
      if (std::strcmp(w, "--") == 0) {
        ++scan->index;
        scan->dashdash = true;
        scan->ended = true;
        return -1;
      }
      // A lone "-" fails this test and is passed over like an ordinary word.
      if (w[0] == '-' && w[1] != '\0') {
        scan->inword = 1;
        break;
      }
      if (passed != nullptr) passed->push_back(scan->index);
      ++scan->index;
    }
  }
  const char* w = scan->argv[scan->index];
  int letter = static_cast<unsigned char>(w[scan->inword]);
  scan->word = scan->index;
  ++scan->inword;
  bool word_done = w[scan->inword] == '\0';
  // A ':' in the list is a mark, not a letter, so it is refused before the search. letter is not
  // the zero byte here, which strchr would find at the list's end: a word is left as soon as its
  // last letter is taken.
  const char* entry = letter == ':' ? nullptr : std::strchr(scan->letters, letter);
  if (entry == nullptr) {
    scan->optopt = letter;
    // A bad letter uses up only itself: with "x" not in the list, "-xV" goes on with "V" at the
    // next step.
    if (word_done) {
      ++scan->index;
      scan->inword = 0;
    }
    scan_message(scan, "invalid option", letter);
    return '?';
  }
  if (entry[1] == ':') {
    // In "-ujoe,pw" inword is 2 by now, so optarg points at "joe,pw" inside the word. The rest of
    // the word is used up, hence the step to the next one.
    if (!word_done) {
      scan->optarg = w + scan->inword;
      ++scan->index;
      scan->inword = 0;
      return letter;
    }
    ++scan->index;
    scan->inword = 0;
    // The next word is taken whatever it looks like: "-d -x" gives "-x" as the argument of d.
    if (scan->index < scan->argc && scan->argv[scan->index] != nullptr) {
      scan->optarg = scan->argv[scan->index];
      ++scan->index;
      return letter;
    }
    scan->optopt = letter;
    scan_message(scan, "option requires an argument", letter);
    return ':';
  }
  if (word_done) {
    ++scan->index;
    scan->inword = 0;
  }
  return letter;
}

// ---- The process's arguments -------------------------------------------------------

int g_argc = 0;
const char* const* g_argv = nullptr;
bool g_args_known = false;

void read_cmdline() {
  // Static because g_argv points into words and words points into text; both must outlive this
  // call.
  static std::string text;
  static std::vector<const char*> words;
  text.clear();
  words.clear();
  // When the file cannot be opened, text stays empty and the result is 0 words in front of the
  // closing null.
  if (FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  for (size_t start = 0; start < text.size();) {
    // Each word ends with a zero byte, so two in a row mean an empty word: "a", zero, zero, "b",
    // zero gives three words. text must not change from here on, or the stored pointers would
    // dangle.
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    words.push_back(text.c_str() + start);
    start = end + 1;
  }
  // The closing null is part of the vector, as in main's argv, but is not counted in g_argc.
  words.push_back(nullptr);
  g_argc = static_cast<int>(words.size()) - 1;
  g_argv = words.data();
}

// ---- Argument line --------------------------------------------------------------------

// A bounded line under construction.
struct Line {
  char* buf;
  int cap;
  int len;
};

// Text beyond the capacity is dropped without report, so callers need not check the room left. No
// zero byte is written.
void put(Line* line, const char* text, int n) {
  for (int i = 0; i < n && line->len < line->cap; ++i) line->buf[line->len++] = text[i];
}
void put_str(Line* line, const char* text) { put(line, text, static_cast<int>(std::strlen(text))); }

// Copies `arg` into the blank-padded field of `width` up to `limit`
// characters, stopping at a blank when `stop_at_blank`.
void copy_part(char* field, int width, const char* arg, int limit, bool stop_at_blank) {
  // Blanks come first, so whatever the copy does not reach is already padded.
  std::memset(field, ' ', width);
  for (int i = 0; i < limit && i < width && arg[i] != '\0'; ++i) {
    if (stop_at_blank && arg[i] == ' ') break;
    field[i] = arg[i];
  }
}

void mk_user_pass_l(const char* arg) {
  int length = static_cast<int>(std::strlen(arg));
  // str_chr does not stop at a zero byte, so the search is held to the text's own length and to at
  // most 132 characters.
  int limit = length < sql12_argline_width ? length : sql12_argline_width;
  // For "joe,pw" the comma is at position 4: the user has 3 characters, and arg + 4 is already the
  // first one behind the comma.
  int comma = str_chr(arg, ',', 1, limit);  // 1-based, 0 = none
  int user_len = comma != 0 ? comma - 1 : length;
  copy_part(sal.user, sizeof sal.user, arg, user_len, false);
  std::memset(sal.password, ' ', sizeof sal.password);
  // The password ends at its first blank, while the user above keeps inner blanks.
  if (comma != 0) copy_part(sal.password, sizeof sal.password, arg + comma, 18, true);
  // Both flags are set even without a comma. The password is then blank, and "joe" alone becomes
  // "(joe,,)" in the line.
  sal.user_found = true;
  sal.password_found = true;
}

void mk_dbname(const char* arg, bool quoted) {
  if (!quoted) {
    copy_part(sal.database, sizeof sal.database, arg, 18, true);
  } else {
    std::memset(sal.database, ' ', sizeof sal.database);
    sal.database[0] = '\'';
    int n = 0;
    // 16 characters and the two quotes fill the 18 of the field; a longer name is cut so that the
    // closing quote still fits.
    while (n < 16 && arg[n] != '\0' && arg[n] != ' ') {
      sal.database[1 + n] = arg[n];
      ++n;
    }
    sal.database[1 + n] = '\'';
  }
  sal.database_found = true;
}

void mk_cmd(int letter, const char* file) {
  sql47_ctop(sal.command, letter == 'r' ? "run" : "batch", sizeof sal.command);
  copy_part(sal.filename, sizeof sal.filename, file, 64, true);
  sal.command_found = true;
  sal.filename_found = true;
}

// The words left over go into the arguments part, each up to its first
// blank, one blank between them.
void mk_argl(const sql12_optscan* scan, int take_back) {
  std::memset(sal.args, ' ', sizeof sal.args);
  // Asked twice: the first call with capacity 0 only counts, the second fills a vector of that
  // size.
  int total = sql12_scan_left(scan, take_back, nullptr, 0);
  std::vector<const char*> words(static_cast<size_t>(total));
  sql12_scan_left(scan, take_back, words.data(), total);
  Line line{sal.args, static_cast<int>(sizeof sal.args), 0};
  for (const char* w : words) {
    int n = 0;
    while (w[n] != '\0' && w[n] != ' ') ++n;
    // An empty word or one that begins with a blank adds nothing, not even a separator: the words
    // "a b", "" and "c" give "a c".
    if (n == 0) continue;
    if (line.len > 0) put(&line, " ", 1);
    put(&line, w, n);
  }
  sal.args_found = true;
}

void put_trimmed(Line* line, const char* field, int width) { put(line, field, str_len(field, width)); }

// Writes no padding, so the caller blanks the line first. The options -u joe,pw -d db -r f with a
// word x left over give (joe,pw,db) run 'f' x.
void sql12_build_arg_line_from_struct(char* out) {
  Line line{out, sql12_argline_width, 0};
  bool user = sal.user_found && str_len(sal.user, sizeof sal.user) > 0;
  bool password = sal.password_found && str_len(sal.password, sizeof sal.password) > 0;
  bool database = sal.database_found && str_len(sal.database, sizeof sal.database) > 0;
  // One part with text is enough for the whole group. Both commas are then written, so that the
  // place tells which part is given: a database alone gives "(,,db)".
  if (user || password || database) {
    put_str(&line, "(");
    if (sal.user_found) put_trimmed(&line, sal.user, sizeof sal.user);
    put_str(&line, ",");
    if (sal.password_found) put_trimmed(&line, sal.password, sizeof sal.password);
    put_str(&line, ",");
    if (sal.database_found) put_trimmed(&line, sal.database, sizeof sal.database);
    put_str(&line, ")");
  }
  if (sal.command_found && str_len(sal.command, sizeof sal.command) > 0) {
    // The blank stands between parts only, so a line without the group in parentheses begins
    // directly with the command.
    if (line.len > 0) put_str(&line, " ");
    put_trimmed(&line, sal.command, sizeof sal.command);
  }
  if (sal.filename_found && str_len(sal.filename, sizeof sal.filename) > 0) {
    if (line.len > 0) put_str(&line, " ");
    put_str(&line, "'");
    put_trimmed(&line, sal.filename, sizeof sal.filename);
    put_str(&line, "'");
  }
  if (sal.args_found && str_len(sal.args, sizeof sal.args) > 0) {
    if (line.len > 0) put_str(&line, " ");
    put_trimmed(&line, sal.args, sizeof sal.args);
  }
}

// Returns nothing, so that check_idents can report and leave in one return statement.
void fail(uint8_t* ok, char* errtext, const char* text) {
  *ok = 0;
  sql_set_errtext(errtext, text);
}

}  // namespace

// ---- Option scanner -------------------------------------------------------------

void sql12_scan_start(sql12_optscan* scan, int argc, const char* const* argv, const char* letters,
                      bool messages) {
  *scan = sql12_optscan{};
  // Without a vector the scan has no words, so no later step reads argv.
  scan->argc = argv != nullptr && argc > 0 ? argc : 0;
  scan->argv = argv;
  scan->letters = letters != nullptr ? letters : "";
  scan->messages = messages;
  scan->index = 1;
}

int sql12_scan_next(sql12_optscan* scan) { return scan_step(scan, nullptr); }

int sql12_scan_left(const sql12_optscan* scan, int take_back, const char** words, int capacity) {
  int count = 0;
  // Counts beyond the capacity as well, which lets a caller ask for the size first.
  auto add = [&](const char* w) {
    if (count < capacity && words != nullptr) words[count] = w;
    ++count;
  };
  // Index 0 is the program name and cannot be handed back, so it serves as "none".
  if (take_back > 0 && take_back < scan->argc) add(scan->argv[take_back]);
  // Replay the scan to learn which words it passed over.
  sql12_optscan replay;
  // The scan keeps no list of the words it passed over. A second scan over the same words takes
  // the same steps; its messages are off, so nothing is reported twice.
  sql12_scan_start(&replay, scan->argc, scan->argv, scan->letters, false);
  std::vector<int> passed;
  // index and inword together are the position. The replay stops where the original stands or,
  // when that has ended, at its own end.
  while (!replay.ended && (scan->ended || replay.index < scan->index ||
                           (replay.index == scan->index && replay.inword < scan->inword))) {
    scan_step(&replay, &passed);
  }
  for (int i : passed) add(scan->argv[i]);
  // A word whose letters are partly read counts as used: stopped inside word 3, the unread words
  // begin at 4.
  int next = scan->index + (scan->inword > 0 ? 1 : 0);
  for (int i = next; i < scan->argc && scan->argv[i] != nullptr; ++i) add(scan->argv[i]);
  return count;
}

// ---- The process's arguments ------------------------------------------------------

void sql12_set_process_args(int argc, const char* const* argv) {
  g_argc = argv != nullptr && argc > 0 ? argc : 0;
  g_argv = argv;
  g_args_known = true;
}

void sql12_process_args(int* argc, const char* const** argv) {
  // Even a failed read is remembered, so later calls return the same vector without trying again.
  if (!g_args_known) {
    read_cmdline();
    g_args_known = true;
  }
  *argc = g_argc;
  *argv = g_argv;
}

// ---- Identifiers -----------------------------------------------------------------------

void check_idents(const char* arg, char separator, int n, uint8_t* ok, char* errtext) {
  // Cleared first, so identifiers that the split does not reach have length 0.
  ctu = ident_table{};
  *ok = 1;
  if (n < 1) n = 1;
  if (n > sql12_max_idents) n = sql12_max_idents;
  std::string_view text(arg != nullptr ? arg : "");
  const size_t end = text.size();

  // The first quote, then a closing and a further opening one per identifier.
  int quotes = 0;
  // Counting stops at 1 + 2n quotes, 5 for two identifiers. An odd count means an open quote, as
  // in "a with no closing one.
  for (size_t i = 0; i < end && quotes < 1 + 2 * n; ++i) {
    if (text[i] == '"') ++quotes;
  }
  if (quotes % 2 != 0) return fail(ok, errtext, MISSING_QUOTE);

  size_t p = 0;
  bool after_separator = false;  // the last step stepped over a separator
  for (int id = 0; id < n && p < end; ++id) {
    if (text[p] == separator) {
      // One separator where an identifier should begin stands for an empty identifier: ",pw" gives
      // length 0 and then "pw" at position 1. A second in a row, as in "a,,b" with n = 3, is
      // refused.
      if (after_separator) return fail(ok, errtext, ILLEGAL_SEPARATOR);
      ctu.pos[id] = static_cast<int32_t>(p);
      ++p;
      after_separator = true;
      continue;
    }
    if (text[p] == '"') {
      size_t close = text.find('"', p + 1);
      if (close == std::string_view::npos) return fail(ok, errtext, MISSING_QUOTE);
      ctu.pos[id] = static_cast<int32_t>(p + 1);
      ctu.len[id] = static_cast<int32_t>(close - p - 1);
      ctu.upper[id] = 0;
      size_t behind = close + 1;
      // Behind the last wanted identifier the rest is left unread, so p jumps to the end.
      if (id == n - 1 || behind >= end) {
        p = end;
        break;
      }
      // Only a separator may follow a closing quote.
      if (text[behind] != separator) return fail(ok, errtext, ILLEGAL_ARGUMENT);
      p = behind + 1;
      after_separator = true;
      continue;
    }
    // Takes everything up to the separator, blanks included: "owner.table" gives position 0,
    // length 5 and position 6, length 5.
    size_t sep = text.find(separator, p);
    size_t stop = sep == std::string_view::npos ? end : sep;
    ctu.pos[id] = static_cast<int32_t>(p);
    ctu.len[id] = static_cast<int32_t>(stop - p);
    ctu.upper[id] = 1;
    p = sep == std::string_view::npos ? end : sep + 1;
    after_separator = sep != std::string_view::npos;
  }
}

void move_toupper(char* text, int length) {
  for (int i = 0; i < length; ++i) {
    // Compares plain ASCII ranges instead of asking the locale, so other bytes stay as they are.
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
}

// ---- Argument line -----------------------------------------------------------------------

void sqlargl(char* line) {
  // The line is blank before any early return, so a process without arguments gets 132 blanks.
  std::memset(line, ' ', sql12_argline_width);
  // The zeroes clear the found flags; the text parts then need blanks of their own.
  std::memset(&sal, 0, sizeof sal);
  std::memset(sal.user, ' ', sizeof sal.user);
  std::memset(sal.password, ' ', sizeof sal.password);
  std::memset(sal.database, ' ', sizeof sal.database);
  std::memset(sal.command, ' ', sizeof sal.command);
  std::memset(sal.filename, ' ', sizeof sal.filename);
  std::memset(sal.args, ' ', sizeof sal.args);

  int argc = 0;
  const char* const* argv = nullptr;
  sql12_process_args(&argc, &argv);
  if (argc < 2) return;

  const char* program = argv[0] != nullptr ? argv[0] : "";
  // Only the last part of the path counts. A program of this name gets its database name in single
  // quotes.
  const char* slash = std::strrchr(program, '/');
  bool utility = std::strcmp(slash != nullptr ? slash + 1 : program, "utility") == 0;

  sql12_optscan scan;
  sql12_scan_start(&scan, argc, argv, "u:d:r:b:", false);
  int take_back = 0;
  for (int c; (c = sql12_scan_next(&scan)) != -1;) {
    if (c == 'u') {
      // optarg is not null in these branches: all four letters take an argument, and a missing one
      // comes back as ':'.
      mk_user_pass_l(scan.optarg);
    } else if (c == 'd') {
      mk_dbname(scan.optarg, utility);
    } else if (c == 'r' || c == 'b') {
      mk_cmd(c, scan.optarg);
    } else {
      // A refused letter ends the scan: -r or -b without a file read the
      // standard input; another word of two characters is handed back.
      if (c == ':' && (scan.optopt == 'r' || scan.optopt == 'b')) {
        mk_cmd(scan.optopt, "STDIN");
      } else {
        const char* w = argv[scan.word];
        // "-x" is handed back as the first word left over, while the longer "-xy" is dropped.
        if (w[0] == '-' && std::strlen(w) == 2) take_back = scan.word;
      }
      break;
    }
  }
  // Runs after the loop because the words left over depend on where the scan stopped.
  mk_argl(&scan, take_back);
  sql12_build_arg_line_from_struct(line);
}

void sqlargs(char* line) { sqlargl(line); }

void mk_a_line(const char* source, int* source_pos, int source_limit, char stop, int* dest_pos,
               char* dest, int dest_limit) {
  // Both positions are tested before each access, so a start outside the limits copies nothing.
  // Copying "ab,c" from 1 with stop ',' leaves the source position at 3, on the comma itself; the
  // caller has to step over it.
  while (*source_pos >= 1 && *source_pos <= source_limit && *dest_pos >= 1 &&
         *dest_pos <= dest_limit) {
    char c = source[*source_pos - 1];
    if (c == '\0' || c == stop) break;
    dest[*dest_pos - 1] = c;
    ++*source_pos;
    ++*dest_pos;
  }
}

int str_len(const char* field, int width) {
  int n = width;
  while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == '\0')) --n;
  return n;
}

int str_chr(const char* text, char ch, int first, int last) {
  // Does not stop at a zero byte, so last must lie within the text.
  for (int pos = first < 1 ? 1 : first; pos <= last; ++pos) {
    if (text[pos - 1] == ch) return pos;
  }
  return 0;
}
