// The client milliseconds of statement profiling.
#include "client/runtime/client_clock.h"

#include <ctime>

#include "client/runtime/areas.h"
#include "client/support/moves.h"

namespace {

// Processor time, not elapsed time, so a blocked process adds nothing; a failed reading counts as
// 0.
int32_t process_clock() {
  timespec t{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0;
  int64_t microseconds = int64_t{t.tv_sec} * 1000000 + t.tv_nsec / 1000;
  // Rounds to the nearest millisecond: 1499 microseconds give 1, 1500 give 2.
  return static_cast<int32_t>((microseconds + 500) / 1000);
}

// One clock for the whole process, whichever sqlca is worked on.
int32_t (*processor_clock)() = process_clock;

}  // namespace

bool p03profiling(const sqlcatype* sqlca) {
  const sqlca_options_area* options = sqlca->areas.options;
  return options != nullptr &&
         (options->profile_kind == profile_on || options->profile_kind == profile_with_processor_time);
}

int32_t p03processor_ms() { return processor_clock(); }

void p03set_processor_clock(int32_t (*clock)()) {
  processor_clock = clock != nullptr ? clock : process_clock;
}

void p03sqlclock(sqlcatype* sqlca, int16_t kind) {
  if (kind != clock_start && kind != clock_subtract && kind != clock_add) {
    support_case_error("p03sqlclock", kind);
  }
  sqlca_packet_area* area = sqlca->areas.packet;
  if (area == nullptr) return;
  // Wrapping arithmetic: the value is a difference of readings.
  auto now = static_cast<uint32_t>(p03processor_ms());
  // With readings of 100 at start, 130 at add, 150 at subtract and 160 at add, the value runs
  // -100, 30, -120, 40: the 20 between add and subtract are left out.
  auto value = static_cast<uint32_t>(area->client_ms);
  if (kind == clock_start) value = 0u - now;
  if (kind == clock_add) value += now;
  if (kind == clock_subtract) value -= now;
  area->client_ms = static_cast<int32_t>(value);
}
