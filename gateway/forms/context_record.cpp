// The design context's record and its parts: creation and deletion, and the
// copies into and out of it (form text and name, parse result, tags, table 1
// of a definition list, login). The byte format is in context_buffer.cpp.
#include "gateway/forms/context_record.h"

#include <cstdlib>
#include <cstring>

#include "gateway/base/entries.h"
#include "gateway/base/format.h"

namespace {

// The return value stays with the caller, which must still free its own allocations and return 0.
void malloc_failed(size_t errmax, UCString* errbuf) {
  uc_sprintfmax(errmax, errbuf, "%s", kMallocFailed);
}

// A new terminated copy of the text; NULL when no memory is left.
UCString* copy_text(const UCString* text) {
  // The length is in characters of two bytes, and the added one is the terminating zero unit: a
  // text of 5 characters takes 12 bytes. The text must not be NULL, so callers test for that
  // first.
  const size_t bytes = 2 * (uc_strlen(text) + 1);
  auto* copy = static_cast<UCString*>(std::malloc(bytes));
  if (copy != nullptr) std::memcpy(copy, text, bytes);
  return copy;
}

// Copies the text into a field of `units` units, cut to units - 1
// characters and zero-filled behind it; NULL gives the empty text.
void put_field(UCString* field, size_t units, const UCString* text) {
  // Clearing the whole field first supplies both the terminator and the zero fill. For the 19
  // units of a table name, 38 bytes are cleared; a name of 25 characters is cut to 18, so 36 bytes
  // are copied and the last unit stays zero.
  std::memset(field, 0, 2 * units);
  if (text == nullptr) return;
  size_t n = uc_strlen(text);
  if (n > units - 1) n = units - 1;
  std::memcpy(field, text, 2 * n);
}

void free_table(DdlInfo* table) {
  if (table == nullptr) return;
  std::free(table->columns);
  std::free(table);
}

}  // namespace

// The zeroed record is what makes every part absent. The storing functions rely on this, because
// they free the old part before or after putting in the new one.
int ContextCreate(Context** context, size_t errmax, UCString* errbuf) {
  *context = static_cast<Context*>(std::calloc(1, sizeof(Context)));
  if (*context == nullptr) {
    uc_sprintfmax(errmax, errbuf, "%s %s", kContextCreationError, kMallocFailed);
    return 0;
  }
  return 1;
}

int ContextDelete(Context* context) {
  if (context == nullptr) return 1;
  std::free(context->form);
  std::free(context->form_name);
  // One free() is enough for the parse result and for the tag array: the tag chain is never kept
  // in the parse result, and the array's records have NULL pointers.
  std::free(context->parse);
  std::free(context->tags);
  free_table(context->table);
  // The login holds a password, so it is wiped before its memory goes back to the heap. A plain
  // memset just before free() may be dropped by the compiler; explicit_bzero is not.
  if (context->login != nullptr) explicit_bzero(context->login, sizeof(ConnectParms));
  std::free(context->login);
  std::free(context);
  return 1;
}

int Form2Context(Context** context, const UCString* form, const UCString* form_name,
                 size_t errmax, UCString* errbuf) {
  Context* c = *context;
  // The old texts go before the new ones are copied, so the arguments must not point into this
  // context, and a failed copy leaves both form and name absent.
  std::free(c->form);
  std::free(c->form_name);
  c->form = nullptr;
  c->form_name = nullptr;
  if (form == nullptr || form_name == nullptr) return 1;
  UCString* text = copy_text(form);
  if (text == nullptr) {
    uc_sprintfmax(errmax, errbuf, "%s (Form2Context,(*ContextH)->Form)", kMallocFailed);
    return 0;
  }
  UCString* name = copy_text(form_name);
  if (name == nullptr) {
    // Nothing is stored until both copies exist, so a form text never stands in the context
    // without its name through this function.
    std::free(text);
    uc_sprintfmax(errmax, errbuf, "%s (Form2Context,(*ContextH)->FormName)", kMallocFailed);
    return 0;
  }
  c->form = text;
  c->form_name = name;
  return 1;
}

int Context2Form(const Context* context, UCString** form, UCString** form_name, size_t errmax,
                 UCString* errbuf) {
  *form = nullptr;
  *form_name = nullptr;
  if (context->form == nullptr) return 1;
  UCString* text = copy_text(context->form);
  UCString* name = context->form_name != nullptr ? copy_text(context->form_name) : nullptr;
  // A NULL name counts as a failure only if the context has a name to copy. Whichever copy did
  // succeed is freed, and the caller's pointers keep the NULL set above.
  if (text == nullptr || (context->form_name != nullptr && name == nullptr)) {
    std::free(text);
    std::free(name);
    malloc_failed(errmax, errbuf);
    return 0;
  }
  *form = text;
  *form_name = name;
  return 1;
}

int GenPgInfo2Context(Context** context, const GenPgInfo* chain, size_t errmax,
                      UCString* errbuf) {
  Context* c = *context;
  uint32_t count = 0;
  // The chain is walked twice: once to size the array, once to fill it.
  for (const GenPgInfo* t = chain; t != nullptr; t = t->next) ++count;
  GenPgInfo* tags = nullptr;
  if (count > 0) {
    // calloc leaves the fields not copied below at zero, so the array holds no pointers into the
    // caller's chain.
    tags = static_cast<GenPgInfo*>(std::calloc(count, sizeof(GenPgInfo)));
    if (tags == nullptr) {
      malloc_failed(errmax, errbuf);
      return 0;
    }
    uint32_t i = 0;
    for (const GenPgInfo* t = chain; t != nullptr; t = t->next, ++i) {
      tags[i].offset = t->offset;
      tags[i].length = t->length;
      tags[i].command = t->command;
      tags[i].text_length = t->text_length;
      tags[i].entry_count = t->entry_count;
    }
  }
  // The old array is released after the new one is complete, so running out of memory leaves the
  // previous tags and their count in place.
  std::free(c->tags);
  c->tags = tags;
  c->tag_count = count;
  return 1;
}

int Context2GenPgInfo(const Context* context, uint32_t* count, GenPgInfo** chain, size_t errmax,
                      UCString* errbuf) {
  *count = 0;
  *chain = nullptr;
  GenPgInfo* head = nullptr;
  // tail points at the link to be filled next, first head itself and then the next field of the
  // last copy. This keeps array order without a special case for the first tag.
  GenPgInfo** tail = &head;
  for (uint32_t i = 0; i < context->tag_count; ++i) {
    auto* copy = static_cast<GenPgInfo*>(std::calloc(1, sizeof(GenPgInfo)));
    if (copy == nullptr) {
      // The zeroed records end the chain after each append, so the part built so far can be
      // deleted as it stands.
      DeleteGenPgInfo(head);
      malloc_failed(errmax, errbuf);
      return 0;
    }
    const GenPgInfo& t = context->tags[i];
    copy->offset = t.offset;
    copy->length = t.length;
    copy->command = t.command;
    copy->text_length = t.text_length;
    // No entries travel with a tag: a count without its list would be
    // read as one.
    copy->entry_count = 0;
    *tail = copy;
    tail = &copy->next;
  }
  *count = context->tag_count;
  *chain = head;
  return 1;
}

int ParseInfo2Context(Context** context, const ParseInfo* info, size_t errmax, UCString* errbuf) {
  Context* c = *context;
  if (info == nullptr) {
    std::free(c->parse);
    c->parse = nullptr;
    // An empty chain needs no allocation, so this call clears the tags and cannot fail.
    return GenPgInfo2Context(context, nullptr, errmax, errbuf);
  }
  auto* copy = static_cast<ParseInfo*>(std::malloc(sizeof(ParseInfo)));
  if (copy == nullptr) {
    malloc_failed(errmax, errbuf);
    return 0;
  }
  *copy = *info;
  // The structure copy also took the caller's chain pointer. It is dropped here because the caller
  // keeps that chain and the context holds its tags as an array.
  copy->tags = nullptr;
  // The tags are stored first because that step can fail. The old parse result is replaced only
  // afterwards, so a failure leaves the old result together with its old tags.
  if (!GenPgInfo2Context(context, info->tags, errmax, errbuf)) {
    std::free(copy);
    return 0;
  }
  std::free(c->parse);
  c->parse = copy;
  return 1;
}

int Context2ParseInfo(const Context* context, ParseInfo** info, size_t errmax, UCString* errbuf) {
  *info = nullptr;
  if (context->parse == nullptr) return 1;
  auto* copy = static_cast<ParseInfo*>(std::malloc(sizeof(ParseInfo)));
  if (copy == nullptr) {
    malloc_failed(errmax, errbuf);
    return 0;
  }
  *copy = *context->parse;
  copy->tags = nullptr;
  uint32_t count = 0;
  // A failure here has already freed the partial chain, which leaves just the copy to release. The
  // count is not passed on, as the chain ends with NULL.
  if (!Context2GenPgInfo(context, &count, &copy->tags, errmax, errbuf)) {
    std::free(copy);
    return 0;
  }
  *info = copy;
  return 1;
}

int Ddl2Context(Context** context, const DDL* list, size_t errmax, UCString* errbuf) {
  Context* c = *context;
  const DDL* table = GetDDL(list, 1);
  if (table == nullptr) {
    free_table(c->table);
    c->table = nullptr;
    return 1;
  }
  auto* info = static_cast<DdlInfo*>(std::calloc(1, sizeof(DdlInfo)));
  const uint32_t count = table->column_count;
  // A table without columns keeps a NULL array, and the test below does not take that for a lack
  // of memory.
  DdlField* columns =
      count > 0 ? static_cast<DdlField*>(std::calloc(count, sizeof(DdlField))) : nullptr;
  if (info == nullptr || (count > 0 && columns == nullptr)) {
    std::free(info);
    std::free(columns);
    malloc_failed(errmax, errbuf);
    return 0;
  }
  info->action_offset = DDLGetAtOffsetInInput(list);
  info->action_length = DDLGetLengthInInput(list);
  put_field(info->table_name, kCtxTableNameUnits, DDLGetName(list, 1));
  put_field(info->comment, kCtxCommentUnits, DDLGetComment(list, 1));
  info->column_count = count;
  info->columns = columns;
  // Column numbers start at 1 and the array at 0, so column 1 goes to columns[0].
  for (uint32_t m = 1; m <= count; ++m) {
    DdlField& f = columns[m - 1];
    put_field(f.name, kCtxColumnNameUnits, DDLGetAttributeName(list, 1, m));
    put_field(f.field_name, kCtxCommentUnits, DDLGetAttributeComment(list, 1, m));
    put_field(f.true_value, kCtxCommentUnits, DDLGetAttributeBTV(list, 1, m));
    DDLGetAttributeLocation(list, 1, m, &f.field_offset, &f.field_length);
    f.type_no = static_cast<int32_t>(DDLGetAttributeTypeNo(list, 1, m));
    f.length = DDLGetAttributeLength(list, 1, m);
    f.decimals = DDLGetAttributeDec(list, 1, m);
  }
  // The new table is complete before the old one is freed, so an earlier failure leaves the stored
  // table untouched.
  free_table(c->table);
  c->table = info;
  return 1;
}

int Context2Ddl(const Context* context, DDL** list, size_t errmax, UCString* errbuf) {
  *list = nullptr;
  const DdlInfo* info = context->table;
  if (info == nullptr) return 1;
  DDL* built = nullptr;
  // The setters run in this order and stop at the first failure. The partial list is then deleted
  // and the caller's list stays NULL.
  if (!DDLSetName(&built, 1, info->table_name) ||
      !DDLSetAtOffsetInInput(&built, 1, info->action_offset) ||
      !DDLSetLengthInInput(&built, 1, info->action_length) ||
      !DDLSetComment(&built, 1, info->comment)) {
    DDLDeleteList(&built);
    uc_sprintfmax(errmax, errbuf, "%s", kContextCreationError);
    return 0;
  }
  for (uint32_t m = 1; m <= info->column_count; ++m) {
    const DdlField& f = info->columns[m - 1];
    DDLSetAttributeName(&built, 1, m, f.name);
    DDLSetAttributeTypeNo(&built, 1, m, f.type_no);
    DDLSetAttributeLength(&built, 1, m, f.length);
    DDLSetAttributeDec(&built, 1, m, f.decimals);
    DDLSetAttributeComment(&built, 1, m, f.field_name);
    DDLSetAttributeBTV(&built, 1, m, f.true_value);
    DDLSetAttributeAtOffsetInInput(&built, 1, m, f.field_offset);
    DDLSetAttributeLengthInInput(&built, 1, m, f.field_length);
  }
  *list = built;
  return 1;
}

int ConnectParms2Context(Context** context, const UCString* servernode, const UCString* serverdb,
                         const UCString* user, const UCString* password, size_t errmax,
                         UCString* errbuf) {
  Context* c = *context;
  auto* login = static_cast<ConnectParms*>(std::malloc(sizeof(ConnectParms)));
  if (login == nullptr) {
    malloc_failed(errmax, errbuf);
    return 0;
  }
  // The four calls write every byte of the record, 34 for each field, so malloc without clearing
  // is enough.
  put_field(login->servernode, kCtxLoginUnits, servernode);
  put_field(login->serverdb, kCtxLoginUnits, serverdb);
  put_field(login->user, kCtxLoginUnits, user);
  put_field(login->password, kCtxLoginUnits, password);
  // The old login is wiped and freed after the new values are copied, so the arguments may point
  // into it.
  if (c->login != nullptr) explicit_bzero(c->login, sizeof(ConnectParms));
  std::free(c->login);
  c->login = login;
  return 1;
}

bool LocationInText(int32_t offset, int32_t length, uint64_t chars) {
  // Only the pair of -1 means no location; a single -1 is refused by the next test.
  if (offset == -1 && length == -1) return true;
  if (offset < 0 || length < 0) return false;
  // The sum is taken in 64 bits because two large int32_t values would overflow 32. In a text of
  // 100 characters, offset 90 with length 10 passes, 95 with 10 gives 105 and fails, and offset
  // 100 with length 0 passes.
  return static_cast<uint64_t>(offset) + static_cast<uint64_t>(length) <= chars;
}

bool DdlLocationsInText(const DDL* list, uint64_t chars) {
  const DDL* table = GetDDL(list, 1);
  if (table == nullptr) return true;
  // The first location outside the text decides the result; later tables of the list are not
  // looked at.
  if (!LocationInText(table->action_offset, table->action_length, chars)) return false;
  for (uint32_t m = 1; m <= table->column_count; ++m) {
    const DDLAttribute& c = table->columns[m - 1];
    if (!LocationInText(c.field_offset, c.field_length, chars)) return false;
  }
  return true;
}
