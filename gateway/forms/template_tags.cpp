// Page-generator template tags (see template_tags.h): the name tables,
// reading a template, finding and classifying its comments, the tag records
// and their parameters.
#include "gateway/forms/template_tags.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gateway/forms/html_tokens.h"
#include "gateway/forms/parser_switch.h"
#include "gateway/forms/text_units.h"


namespace {

// Built at compile time. The array starts zeroed, so writing the low byte of each unit at the even
// positions also supplies the high bytes and the terminator: "SQL_TAB" puts S at byte 0, Q at byte
// 2, and leaves bytes 14 and 15 zero.
constexpr std::array<UcGpgCommandName, kGpgCommandCount> widened_commands() {
  std::array<UcGpgCommandName, kGpgCommandCount> names{};
  for (int32_t i = 0; i < kGpgCommandCount; ++i)
    for (size_t j = 0; GpgCommandTextArray[i][j] != '\0'; ++j)
      names[i].text[2 * j] = static_cast<UCString>(GpgCommandTextArray[i][j]);
  return names;
}

// The tag tokens in the order of CommentTags.
constexpr int32_t kCommentTagTokens[kCommentTagCount] = {
    kTokSqlTab,          kTokSqlTabCvn,      kTokSqlTxt,        kTokSqlTxtCvn,
    kTokSqlOsfile,       kTokSqlDbfile,      kTokSqlOnerror,    kTokSqlOnsuccess,
    kTokSqlOnnotfound,   kTokSqlEcho,        kTokSqlTabOption,  kTokSqlTabNohead,
    kTokSqlTabHead,      kTokSqlList,        kTokSqlListCvn,    kTokSqlListFormat,
    kTokSqlListLead,     kTokSqlListTrail,   kTokSqlListStartrow, kTokSqlListMaxrows,
    kTokSqlByte,         kTokSqlByteCvn,     kTokSqlExec,       kTokSqlConnect,
    kTokSqlClose,        kTokSqlResult,      kTokSqlDebug,
};

// Joins "<!--" and each token's name. The counter n runs on through both loops, so the name stands
// directly behind the dashes. "<!--SQL_TAB" has 11 units and gets length 22; the terminator is not
// counted, because IsTag compares the length as a prefix. A name too long for the text would stop
// the build, since the result initializes a constinit table.
constexpr std::array<CommentTag, kCommentTagCount> comment_tags() {
  std::array<CommentTag, kCommentTagCount> tags{};
  for (int32_t i = 0; i < kCommentTagCount; ++i) {
    const int32_t token = kCommentTagTokens[i];
    const char* name = kHtmlTokenNames[token - kTokFirst];
    size_t n = 0;
    for (const char* p = "<!--"; *p != '\0'; ++p) tags[i].text[2 * n++] = static_cast<UCString>(*p);
    for (const char* p = name; *p != '\0'; ++p) tags[i].text[2 * n++] = static_cast<UCString>(*p);
    tags[i].length = static_cast<uint32_t>(2 * n);
    tags[i].token = token;
  }
  return tags;
}

// The loop stops at the first difference or at the end of a. Comparing the two stop characters
// then accepts full equality but no prefix: for "SQL_TAB" and "SQL_TAB_CVN" they are a zero and an
// underscore.
constexpr bool same_name(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

// CheckCommentTag looks for this prefix first.
constexpr bool every_tag_begins_with_sql() {
  for (int32_t t = kTokFirstTag; t <= kTokLastTag; ++t) {
    const char* name = kHtmlTokenNames[t - kTokFirst];
    if (name[0] != 'S' || name[1] != 'Q' || name[2] != 'L' || name[3] != '_') return false;
  }
  return true;
}
// A tag name with another beginning would be turned away by the prefix test and never be
// recognized, so it must fail the build instead.
static_assert(every_tag_begins_with_sql());

// The command number of each tag token 295 to 321: the command of its name.
constexpr std::array<int32_t, kTokLastTag - kTokFirstTag + 1> tag_commands() {
  std::array<int32_t, kTokLastTag - kTokFirstTag + 1> commands{};
  // Matching by name keeps the token numbers and the command numbers independent of each other's
  // order. A token name without a command would leave 0 here.
  for (int32_t t = kTokFirstTag; t <= kTokLastTag; ++t)
    for (int32_t c = 0; c < kGpgCommandCount; ++c)
      if (same_name(kHtmlTokenNames[t - kTokFirst], GpgCommandTextArray[c]))
        commands[t - kTokFirstTag] = c + 1;
  return commands;
}
constexpr auto kTagCommands = tag_commands();
static_assert(kTagCommands[kTokSqlExec - kTokFirstTag] == kGpgSqlExec &&
              kTagCommands[kTokSqlOnnotfound - kTokFirstTag] == kGpgSqlOnnotfound &&
              kTagCommands[kTokSqlListCvn - kTokFirstTag] == kGpgSqlListCvn &&
              kTagCommands[kTokSqlDebug - kTokFirstTag] == kGpgSqlDebug);

// 0 stands for "no command", which no GpgCommand uses because they start at 1.
int32_t command_of(int32_t token) {
  if (token < kTokFirstTag || token > kTokLastTag) return 0;
  return kTagCommands[token - kTokFirstTag];
}

// For these commands CreateGenpgInfo parses the tag's text into entries; records of other commands
// keep the text alone and an entry count of 0.
bool takes_parameters(int32_t command) {
  return command == kGpgSqlExec || command == kGpgSqlConnect || command == kGpgSqlClose ||
         command == kGpgSqlResult || command == kGpgSqlDebug;
}

using forms_text::unit_at;

// Compares the whole unit, so 0x0120 is no white space here although is_tag_blank accepts it. A
// zero unit is none either, which stops the skipping loops at the terminator.
bool is_space(unsigned u) {
  return u == ' ' || u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r';
}
bool is_letter(unsigned u) { return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'); }
// The tag's neighbours are compared by their low byte only.
bool is_tag_blank(unsigned u) {
  const unsigned low = u & 0xFF;
  return low == ' ' || low == '\t' || low == '\n' || low == '\r';
}

// The units of "<!--" and "-->" at position i of a text of n units.
bool comment_open_at(const UCString* t, size_t i, size_t n) {
  // The bound is tested before a unit is read, and as a sum, because n - 4 would wrap for a text
  // shorter than four units.
  return i + 4 <= n && unit_at(t, i) == '<' && unit_at(t, i + 1) == '!' &&
         unit_at(t, i + 2) == '-' && unit_at(t, i + 3) == '-';
}
bool comment_close_at(const UCString* t, size_t i, size_t n) {
  return i + 3 <= n && unit_at(t, i) == '-' && unit_at(t, i + 1) == '-' &&
         unit_at(t, i + 2) == '>';
}

// Returns n for "not found"; a real hit lies at n - 4 or before, so the two cannot be confused.
// The test of the low byte alone spares most positions the full comparison.
size_t find_open(const UCString* t, size_t from, size_t n) {
  for (size_t i = from; i + 4 <= n; ++i)
    if (t[2 * i] == '<' && comment_open_at(t, i, n)) return i;
  return n;
}
size_t find_close(const UCString* t, size_t from, size_t n) {
  for (size_t i = from; i + 3 <= n; ++i)
    if (t[2 * i] == '-' && comment_close_at(t, i, n)) return i;
  return n;
}

// With 0 units the source may be NULL and the result is an empty terminated text, not NULL; NULL
// means that the allocation failed. The caller frees the copy.
UCString* copy_units(const UCString* from, size_t units) {
  auto* text = static_cast<UCString*>(std::malloc(2 * units + 2));
  if (text == nullptr) return nullptr;
  if (units > 0) std::memcpy(text, from, 2 * units);
  text[2 * units] = text[2 * units + 1] = 0;
  return text;
}

}  // namespace

constinit const std::array<UcGpgCommandName, kGpgCommandCount> UcGpgCommandTextArray =
    widened_commands();
constinit const std::array<CommentTag, kCommentTagCount> CommentTags = comment_tags();

// The names must stay in lower case: WhatSqlExecTag folds the letters of the template but not
// those of this table.
const SqlExecTag SqlExecTags[kSqlExecTagCount + 1] = {
    {"servernode", kGpgNvServernode}, {"serverdb", kGpgNvServerdb}, {"user", kGpgNvUser},
    {"password", kGpgNvPassword},     {"session", kGpgNvSession},   {"result", kGpgNvResult},
    {"statement", kGpgNvStatement},   {"startrow", kGpgNvStartrow}, {"maxrows", kGpgNvMaxrows},
    {"head", kGpgNvHead},             {"format", kGpgNvFormat},     {"lead", kGpgNvLead},
    {"trail", kGpgNvTrail},           {"count", kGpgNvCount},       {"value", kGpgNvValue},
    {"level", kGpgNvLevel},           {nullptr, 0},
};

// ---- Reading and finding -------------------------------------------------------------

int ParseGenPg(ParserInput* input, GenPgInfo** chain, uint16_t errmax, UCString* errbuf) {
  if (chain != nullptr) *chain = nullptr;
  if (!ParserReady(errmax, errbuf)) return 0;
  if (input == nullptr || chain == nullptr) return 0;
  uint32_t length = 0;
  if (input->file != nullptr) {
    UCString* text = nullptr;
    // The new text is complete before the old one is freed, so a failed read leaves the input with
    // the text it had.
    if (!CreateBuffer(input->file, &text, &length)) return 0;
    std::free(input->text);
    input->text = text;
    input->length = length;
    input->read_offset = 0;
    input->capacity = 0;  // unknown: a later growth reallocates
  } else if (input->text != nullptr) {
    length = input->length > 0 ? input->length - 1 : 0;
  } else {
    return 0;
  }
  Value* values = nullptr;
  // The result is not tested, because a template without tags is a success with a NULL chain.
  GenPgTags(input->text, length, &values);
  *chain = CreateGenpgInfo(values);
  // The records hold their own copies of the tag texts, so the Values can go.
  DeleteValues(values);
  return 1;
}

int CreateBuffer(FILE* file, UCString** text, uint32_t* length) {
  constexpr size_t kBlock = 1999;
  if (file == nullptr || text == nullptr || length == nullptr) return 0;
  UCString* t = nullptr;
  size_t used = 0;      // characters
  size_t capacity = 0;  // bytes
  char block[kBlock];
  size_t n;
  while ((n = std::fread(block, 1, kBlock, file)) > 0) {
    // This limit keeps byte offsets within int32_t: twice 1073741823 is 2147483646. GenPgTags
    // casts such offsets to that type.
    if (used + n > kTemplateMaxChars) {
      std::free(t);
      return 0;
    }
    const size_t need = 2 * (used + n) + 2;
    if (need > capacity) {
      // The first allocation of 4000 bytes holds exactly one full block, 2 * 1999 + 2. A second
      // full block needs 7998 bytes and doubles the size to 8000.
      size_t grown = capacity < 4000 ? 4000 : capacity;
      while (grown < need) grown *= 2;
      auto* p = static_cast<UCString*>(std::realloc(t, grown));
      if (p == nullptr) {
        std::free(t);
        return 0;
      }
      t = p;
      capacity = grown;
    }
    uc_2uc(t + 2 * used, block, n);
    used += n;
  }
  // fread returns 0 at the end of the file as well as on an error, and ferror tells them apart.
  // For an empty file t is still NULL, which free accepts.
  if (std::ferror(file) || used == 0) {
    std::free(t);
    return 0;
  }
  t[2 * used] = t[2 * used + 1] = 0;
  *text = t;
  *length = static_cast<uint32_t>(used);
  return 1;
}

int GenPgTags(const UCString* text, uint32_t length, Value** list) {
  *list = nullptr;
  if (text == nullptr || length > kTemplateMaxChars || uc_strlen(text) != length) return 0;
  Value** tail = list;
  size_t from = 0;
  for (;;) {
    const size_t open = find_open(text, from, length);
    if (open == length) break;
    // The search starts behind the opening's own dashes, so "<!-->" does not close itself.
    const size_t close = find_close(text, open + 4, length);
    // A comment left open ends the scan; the tags found before it are kept.
    if (close == length) break;
    const size_t end = close + 3;
    const size_t bytes = 2 * (end - open);
    const int32_t token = CheckCommentTag(text + 2 * open, bytes);
    if (token != kTokComment) {
      *tail = CreateValue(token, reinterpret_cast<const char*>(text + 2 * open),
                          static_cast<int32_t>(bytes), static_cast<int32_t>(2 * open));
      tail = &(*tail)->next;
    }
    // The scan goes on behind "-->" for tags and plain comments alike. In "<!-- <!--SQL_TAB-->
    // -->" the first "-->" closes the outer comment, which is no tag, and the inner opening is
    // passed over.
    from = end;
  }
  return *list != nullptr;
}

int IsTag(const UCString* text, size_t text_bytes, const UCString* tag, size_t tag_bytes) {
  // The length test keeps memcmp within the text. The comparison is by bytes, so case and the zero
  // high bytes must match too.
  if (text == nullptr || tag == nullptr || text_bytes < tag_bytes) return 0;
  return std::memcmp(text, tag, tag_bytes) == 0;
}

int32_t CheckCommentTag(const UCString* comment, size_t bytes) {
  // Every tag name begins with "SQL_": most comments are none of them.
  constexpr size_t kSqlPrefixBytes = 2 * 8;  // "<!--SQL_"
  if (!IsTag(comment, bytes, CommentTags[0].text, kSqlPrefixBytes)) return kTokComment;
  const CommentTag* best = nullptr;
  // Several tags can fit one comment: "<!--SQL_TAB_CVN-->" begins with SQL_TAB (22 bytes) and with
  // SQL_TAB_CVN (30 bytes). With the shorter one the underscore would stand where a blank is
  // required, and the comment would be refused.
  for (const CommentTag& tag : CommentTags)
    if (IsTag(comment, bytes, tag.text, tag.length) && (best == nullptr || tag.length > best->length))
      best = &tag;
  if (best == nullptr) return kTokComment;
  const size_t units = bytes / 2;
  const size_t name_end = best->length / 2;
  // The first test keeps "-->" from overlapping the name and units - 3 from wrapping.
  if (units < name_end + 3 || !comment_close_at(comment, units - 3, units)) return kTokComment;
  if (units == name_end + 3) return best->token;
  // In "<!--SQL_TAB -->", of 15 units, both tests look at the same blank, unit 11. "<!--SQL_TAB
  // x-->" is refused for the x before the closing dashes.
  if (!is_tag_blank(unit_at(comment, name_end)) || !is_tag_blank(unit_at(comment, units - 4)))
    return kTokComment;
  return best->token;
}

GenPgInfo* CreateGenpgInfo(const Value* list) {
  GenPgInfo* head = nullptr;
  GenPgInfo** tail = &head;
  for (const Value* v = list; v != nullptr; v = v->next) {
    const int32_t token = v->value_token;
    const int32_t skip = TokenLg(kTokCommentS) + TokenLg(token);
    // For "<!--SQL_TAB t1-->" the comment has 17 characters; less 11 for the opening and the name
    // and 3 for the closing, the text is the 3 characters " t1".
    int32_t chars = v->value_length - skip - TokenLg(kTokCommentE);
    if (chars < 0 || v->text == nullptr) chars = 0;
    // The zeroed record already has no entries and no successor, so the chain is properly ended
    // after each step.
    auto* record = static_cast<GenPgInfo*>(std::calloc(1, sizeof(GenPgInfo)));
    if (record == nullptr) break;
    record->text =
        copy_units(chars > 0 ? v->text + 2 * static_cast<size_t>(skip) : nullptr, chars);
    if (record->text == nullptr) {
      std::free(record);
      break;
    }
    record->offset = v->value_offset;
    record->length = v->value_length;
    record->command = command_of(token);
    record->tag_name = PTokenText(token);
    record->text_length = chars;
    // The result is not tested: a tag whose parameters do not parse stays in the chain without
    // entries.
    if (takes_parameters(record->command))
      GetSqlExecNameValues(record->text, static_cast<uint32_t>(chars), &record->entry_count,
                           &record->entries);
    *tail = record;
    tail = &record->next;
  }
  return head;
}

// ---- Parameters ----------------------------------------------------------------------

int GetSqlExecNameValues(const UCString* text, uint32_t /*length*/, uint32_t* count,
                         Entry** entries) {
  *count = 0;
  *entries = nullptr;
  if (text == nullptr) return 0;
  uint32_t n = 0;
  Entry* list = nullptr;
  // Frees the pairs collected so far. The caller's count and list were set to zero at the start
  // and are filled only on success, so no freed list reaches the caller.
  auto fail = [&n, &list]() {
    DeleteEntries(n, list);
    return 0;
  };
  const UCString* p = text;
  uint32_t skip = 0;
  uint32_t len = 0;
  // Each round takes one name, "=" and value, moving p on by two bytes per character. The loop
  // ends with success where no letter follows the white space, so a text without pairs gives 1 and
  // no entries.
  while (GetName(p, &skip, &len)) {
    int32_t command = 0;
    if (!WhatSqlExecTag(p + 2 * skip, len, &command)) return fail();
    p += 2 * (skip + len);
    if (!GetIs(p, &skip, &len)) return fail();
    p += 2 * (skip + len);
    int quoted = 0;
    UCString* value = nullptr;
    if (!GetValue(p, &skip, &len, &quoted, &value)) return fail();
    p += 2 * (skip + len);
    // Command numbers count from 1. "user" is command 27, so its entry is named by element 26,
    // "SQL_NV_USER", and not as the template spells it.
    const UCString* name = UcGpgCommandTextArray[command - 1].text;
    const int stored = SetEntryWert(&n, &list, static_cast<uint32_t>(uc_strlen(name)), name,
                                    static_cast<uint32_t>(uc_strlen(value)), value, 0, nullptr);
    // Freed before the result is tested, so both outcomes release it.
    std::free(value);
    if (!stored) return fail();
  }
  *count = n;
  *entries = list;
  return 1;
}

const UCString* uc_skipspace(const UCString* pos) {
  if (pos == nullptr) return nullptr;
  size_t i = 0;
  while (is_space(unit_at(pos, i))) ++i;
  return unit_at(pos, i) == 0 ? nullptr : pos + 2 * i;
}

int GetName(const UCString* pos, uint32_t* skip, uint32_t* length) {
  *skip = *length = 0;
  if (pos == nullptr) return 0;
  size_t i = 0;
  while (is_space(unit_at(pos, i))) ++i;
  size_t n = 0;
  while (is_letter(unit_at(pos, i + n))) ++n;
  *skip = static_cast<uint32_t>(i);
  *length = static_cast<uint32_t>(n);
  return n > 0;
}

int GetIs(const UCString* pos, uint32_t* skip, uint32_t* length) {
  *skip = *length = 0;
  if (pos == nullptr) return 0;
  size_t i = 0;
  while (is_space(unit_at(pos, i))) ++i;
  *skip = static_cast<uint32_t>(i);
  if (unit_at(pos, i) != '=') return 0;
  *length = 1;
  return 1;
}

int GetValue(const UCString* pos, uint32_t* skip, uint32_t* length, int* quoted, UCString** text) {
  *skip = *length = 0;
  *quoted = 0;
  *text = nullptr;
  if (pos == nullptr) return 0;
  size_t i = 0;
  while (is_space(unit_at(pos, i))) ++i;
  // White space up to the end of the text is a missing value, not an empty one; an empty value has
  // to be written as "".
  if (unit_at(pos, i) == 0) return 0;
  const bool q = unit_at(pos, i) == '"';
  size_t j = q ? i + 1 : i;
  UCString* t = nullptr;
  uint32_t used = 0;
  uint32_t size = 0;
  auto fail = [&t]() {
    std::free(t);
    return 0;
  };
  for (;;) {
    const unsigned u = unit_at(pos, j);
    if (u == 0) {
      if (q) return fail();
      break;
    }
    if (q && u == '"') {
      ++j;
      break;
    }
    if (!q && is_space(u)) break;
    if (!AddChar(&t, u, &used, &size)) return fail();
    ++j;
    // A pair that stands for one double quote, looked for behind each
    // character taken.
    const unsigned a = unit_at(pos, j);
    // For "a""b" the pair behind the a adds one double quote, and the text becomes a"b. As the
    // pair is sought behind a character taken, "" at the very start closes an empty value. Reading
    // unit j + 1 is in bounds because unit j is not the terminator.
    if ((a == '"' || a == '\\') && unit_at(pos, j + 1) == '"') {
      if (!AddChar(&t, '"', &used, &size)) return fail();
      j += 2;
    }
  }
  // An empty quoted value added nothing, so t is still NULL; this gives it a terminated empty
  // text, and success always comes with a text to free.
  if (t == nullptr && !AddChar(&t, 0, &used, &size)) return fail();
  *skip = static_cast<uint32_t>(i);
  *length = static_cast<uint32_t>(j - i);
  *quoted = q ? 1 : 0;
  *text = t;
  return 1;
}

int AddChar(UCString** text, unsigned unit, uint32_t* used, uint32_t* size) {
  // Room for the used units, the new one and the terminator, in 64 bits so that doubling cannot
  // wrap. The first 16 bytes serve until 7 units are used: then 18 bytes are needed and the block
  // grows to 32.
  const uint64_t need = 2 * (static_cast<uint64_t>(*used) + 2);
  if (*text == nullptr) *size = 0;
  if (need > *size) {
    if (need > UINT32_MAX) return 0;
    uint64_t grown = *size < 16 ? 16 : *size;
    while (grown < need) grown *= 2;
    // Near the 32-bit limit a doubled size no longer fits into *size, so the exact need is taken.
    if (grown > UINT32_MAX) grown = need;
    auto* p = static_cast<UCString*>(std::realloc(*text, grown));
    if (p == nullptr) return 0;
    *text = p;
    *size = static_cast<uint32_t>(grown);
  }
  if (unit == 0) {  // only terminate (an empty text)
    (*text)[2 * *used] = (*text)[2 * *used + 1] = 0;
    return 1;
  }
  (*text)[2 * *used] = static_cast<UCString>(unit & 0xFF);
  (*text)[2 * *used + 1] = static_cast<UCString>(unit >> 8);
  ++*used;
  (*text)[2 * *used] = (*text)[2 * *used + 1] = 0;
  return 1;
}

int WhatSqlExecTag(const UCString* name, uint32_t length, int32_t* command) {
  if (name == nullptr) return 0;
  for (const SqlExecTag* tag = SqlExecTags; tag->name != nullptr; ++tag) {
    // The lengths must agree first, so neither "use" nor "users" passes for "user".
    if (std::strlen(tag->name) != length) continue;
    bool same = true;
    for (uint32_t i = 0; i < length && same; ++i) {
      unsigned u = unit_at(name, i);
      if (u >= 'A' && u <= 'Z') u += 'a' - 'A';
      same = u == static_cast<unsigned char>(tag->name[i]);
    }
    if (same) {
      *command = tag->command;
      return 1;
    }
  }
  return 0;
}

// ---- Chains ----------------------------------------------------------------------------

void DeleteGenPgInfo(GenPgInfo* chain) {
  while (chain != nullptr) {
    GenPgInfo* next = chain->next;
    // Unlike DeleteGenpgInfo, whose name differs in one letter's case, this frees the entry lists
    // as well; the tag names are static and stay.
    DeleteEntries(chain->entry_count, chain->entries);
    std::free(chain->text);
    std::free(chain);
    chain = next;
  }
}

void DeleteGenpgInfo(GenPgInfo* chain) {
  while (chain != nullptr) {
    GenPgInfo* next = chain->next;
    std::free(chain->text);
    std::free(chain);
    chain = next;
  }
}

int GenpgInfoCmp(const void* a, const void* b) {
  // The array elements are themselves pointers, hence the double indirection. The difference
  // cannot overflow as long as the offsets are not negative.
  const GenPgInfo* x = *static_cast<GenPgInfo* const*>(a);
  const GenPgInfo* y = *static_cast<GenPgInfo* const*>(b);
  return x->offset - y->offset;
}

GenPgInfo* SortGenpgInfo(GenPgInfo* chain) {
  std::vector<GenPgInfo*> records;
  for (GenPgInfo* g = chain; g != nullptr; g = g->next) records.push_back(g);
  if (records.empty()) return nullptr;
  std::stable_sort(records.begin(), records.end(),
                   [](const GenPgInfo* x, const GenPgInfo* y) { return x->offset < y->offset; });
  for (size_t i = 0; i + 1 < records.size(); ++i) records[i]->next = records[i + 1];
  // The record now last may have had a successor in the old order; keeping that link would make
  // the chain a ring.
  records.back()->next = nullptr;
  return records.front();
}
