// The record of the runtime's entries that send orders, and the record the
// driver calls through.
#include "client/runtime/runtime_calls.h"

#include "client/runtime/call_interface.h"

const runtime_calls real_runtime_calls = {
    p10connect, sqclstm,        sqclprs,        sqclexe,   p01adscr,  sqcldrp,
    sqclrel,    p10putlongdata, p10getlongdata, p10cancel, p10finish,
};

namespace {

const runtime_calls* in_use = &real_runtime_calls;

}  // namespace

const runtime_calls* current_runtime_calls() { return in_use; }

void set_runtime_calls(const runtime_calls* calls) {
  in_use = calls != nullptr ? calls : &real_runtime_calls;
}
