/*
 * Builds the shared steps of the request benchmarks on one path: get past the warm-up, serve a lab
 * and fill the catalogues, then time requests or check a floor. Requests go through Ask, and each
 * helper rewinds the host first, which ends the life of any earlier answer. Steps that can set off
 * refreshes wait for the tasks to go idle, so that no worker runs into a later timing.
 */
#include "bench/RequestFloorRun.h"

#include "bench/LabScenario.h"
#include "bench/MedianTiming.h"
#include "bench/RequestEntry.h"
#include "catalogue/BackgroundTask.h"
#include "platform/Platform.h"

#include <cstdio>

namespace bench {

uint32_t Ask(int32_t mode, hostbind::VariantRef attributes, KdRawHandle* array) {
  *array = nullptr;
  return GetIOControlNames(kApplicationReference, kIviControlType, nullptr, array,
                           attributes.value, mode);
}

// Three separate loads, not one snapshot: the result holds only while nobody starts a task. A task
// that never ran also counts as idle.
bool TasksIdle() {
  return !catalogue::ModularInstrumentTask().IsBusy() && !catalogue::VisaTask().IsBusy() &&
         !catalogue::WarmUpTask().IsBusy();
}

bool WaitForIdleTasks() {
  for (int wait = 0; wait < 60000; ++wait) {
    if (TasksIdle()) return true;
    platform::SleepMilliseconds(1);
  }
  return false;
}

bool PastWarmUp(hostbind::VariantRef attributes, double* firstAnswer) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    standin::lean::Rewind();
    KdRawHandle array = nullptr;
    uint32_t status = 0;
    // Each attempt is timed alone, so the refused ones and the sleeps between them stay out of the
    // figure.
    const double seconds = Seconds([&] { status = Ask(kModeAsTheyStand, attributes, &array); });
    // Status 2 means ask again: up to 1000 attempts, 10 ms apart, so at least 10 s before giving
    // up. Any other status ends the loop, and a failed one still leaves its time in `firstAnswer`.
    if (status != 2) {
      if (firstAnswer != nullptr) *firstAnswer = seconds;
      return status == 0 && WaitForIdleTasks();
    }
    platform::SleepMilliseconds(10);
  }
  return false;
}

double TimeAsk(int32_t mode, hostbind::VariantRef attributes, KdRawHandle* array) {
  standin::lean::Rewind();
  KdRawHandle answer = nullptr;
  uint32_t status = 0;
  const double seconds = Seconds([&] { status = Ask(mode, attributes, &answer); });
  // A failure is only reported; the caller still gets the seconds.
  if (status != 0) std::fprintf(stderr, "request in mode %d failed with %u\n", mode, status);
  if (array != nullptr) *array = answer;
  return seconds;
}

bool ServeAndFill(const Lab& lab, hostbind::VariantRef attributes) {
  ServeLab(lab);
  standin::SetOpenSessions(lab.sessions);
  standin::lean::Rewind();
  KdRawHandle array = nullptr;
  if (Ask(kModeFull, attributes, &array) != 0 || !WaitForIdleTasks()) {
    std::fprintf(stderr, "the full request that fills the catalogues failed\n");
    return false;
  }
  return true;
}

bool FloorOfRequest(hostbind::VariantRef attributes, uint32_t displayFilter, CheckedFloor* floor,
                    const std::function<void(hostbind::HostHandle)>& answered) {
  KdRawHandle array = nullptr;
  floor->request = Traced([&] { Ask(kModeAsTheyStand, attributes, &array); });
  if (answered) answered(hostbind::HostHandle{array});
  // The script must be made before the floors are traced, because Traced rewinds the host and the
  // answer goes with it.
  if (!ScriptFromAnswer(hostbind::HostHandle{array}, floor->request.newHandleSizes,
                        kApplicationReference, kIviControlType, attributes, displayFilter,
                        &floor->script)) {
    std::fprintf(stderr, "the answer has a shape the floor does not make\n");
    return false;
  }
  const standin::lean::CallTrace forwarded = Traced([&] { ForwardedFloor(floor->script); });
  const standin::lean::CallTrace direct = Traced([&] { DirectFloor(floor->script); });
  const standin::lean::CallTrace& request = floor->request;
  floor->same = forwarded.digest == request.digest && direct.digest == request.digest &&
                forwarded.calls == request.calls && direct.calls == request.calls;
  if (!floor->same) {
    // The figures are still taken, marked: the floor must follow the request's calls.
    std::fprintf(stderr,
                 "the floor's host calls differ from the request's (calls %llu, %llu, %llu)\n",
                 static_cast<unsigned long long>(request.calls),
                 static_cast<unsigned long long>(forwarded.calls),
                 static_cast<unsigned long long>(direct.calls));
  }
  return true;
}

const char* SizeName(size_t logicalNames) {
  // Rounds down to a named size: 25000 gives "10k", and anything below 10000 gives "1k".
  return logicalNames >= 100000 ? "100k" : logicalNames >= 10000 ? "10k" : "1k";
}

}  // namespace bench
