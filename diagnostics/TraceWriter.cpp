// The trace's queue and its writer thread.
#include "diagnostics/TraceWriter.h"

#include "diagnostics/Line.h"
#include "platform/Mutex.h"
#include "platform/Platform.h"

#include <cstring>
#include <new>

namespace diagnostics {
namespace {

struct Slot {
  uint32_t length;
  uint64_t droppedBefore;  // lines dropped just before this one was handed
  char text[kLineBytes];
};

struct Queue {
  platform::Mutex lock;
  Slot slots[kQueuedLines] GUARDED_BY(lock);  // written before they are read
  size_t head GUARDED_BY(lock) = 0;  // the oldest line
  size_t size GUARDED_BY(lock) = 0;
  uint64_t dropped GUARDED_BY(lock) = 0;  // since the last line queued
  bool writerRuns GUARDED_BY(lock) = false;
  bool writing GUARDED_BY(lock) = false;
  // Set once by OpenSink, before the first line.
  Sink sink = Sink::File;
  char path[1024] = {};
};
// Made on first use (thread-safe) and never destroyed: it stays to the very end of the
// process, whoever still hands a line then. Its lines are left as the zeroed storage has
// them, so that only the pages of lines handed are ever touched.
Queue& TheQueue() {
  alignas(Queue) static unsigned char storage[sizeof(Queue)];
  static Queue* const queue = ::new (storage) Queue;
  return *queue;
}

// What one write takes: the lines taken from the queue, one after the other. Used only
// by the writer, and only one writer runs at a time.
constinit char gBatch[kBatchBytes + 1] = {};

// The "dropped" line for `count` lines, appended at `at`; its length.
size_t PutDropped(char* at, uint64_t count) noexcept {
  Line line("dropped");
  line.Number("lines", static_cast<int64_t>(count));
  const std::string_view text = line.Finish();
  std::memcpy(at, text.data(), text.size());
  return text.size();
}

// Takes, in order, the lines that fit a batch into gBatch, each after the count of the
// lines dropped before it; and the count of lines dropped after the last one, once the
// queue is empty. Returns the batch's length (0: nothing waits).
size_t TakeBatch(Queue& queue) noexcept REQUIRES(queue.lock) {
  size_t used = 0;
  while (queue.size > 0) {
    const Slot& slot = queue.slots[queue.head];
    const size_t needed = slot.length + (slot.droppedBefore > 0 ? kLineBytes : 0);
    if (used + needed > kBatchBytes) return used;
    if (slot.droppedBefore > 0) used += PutDropped(gBatch + used, slot.droppedBefore);
    std::memcpy(gBatch + used, slot.text, slot.length);
    used += slot.length;
    queue.head = (queue.head + 1) % kQueuedLines;
    --queue.size;
  }
  if (queue.dropped > 0 && used + kLineBytes <= kBatchBytes) {
    used += PutDropped(gBatch + used, queue.dropped);
    queue.dropped = 0;
  }
  return used;
}

void Send(const Queue& queue, size_t length) noexcept {
  gBatch[length] = '\0';
  switch (queue.sink) {
    case Sink::File: platform::AppendToFile(queue.path, gBatch, length); break;
    case Sink::Debugger: platform::WriteDebugOutput(gBatch); break;
  }
}

int32_t WriterMain(void*) {
  Queue& queue = TheQueue();
  for (;;) {
    size_t length = 0;
    {
      platform::MutexLock hold(queue.lock);
      length = TakeBatch(queue);
      if (length == 0) {
        queue.writerRuns = false;  // a line handed from now on starts a new writer
        return 0;
      }
      queue.writing = true;
    }
    // A line that cannot be written is lost, and nothing else changes.
    Send(queue, length);
    platform::MutexLock hold(queue.lock);
    queue.writing = false;
  }
}

}  // namespace

void OpenSink(Sink sink, const char* path) noexcept {
  Queue& queue = TheQueue();
  platform::MutexLock hold(queue.lock);
  queue.sink = sink;
  if (path != nullptr) {
    const size_t length = strnlen(path, sizeof queue.path - 1);
    std::memcpy(queue.path, path, length);
    queue.path[length] = '\0';
  }
}

void Hand(std::string_view line) noexcept {
  Queue& queue = TheQueue();
  bool start = false;
  {
    platform::MutexLock hold(queue.lock);
    if (queue.size == kQueuedLines) {
      ++queue.dropped;
    } else {
      Slot& slot = queue.slots[(queue.head + queue.size) % kQueuedLines];
      const size_t length = line.size() < kLineBytes ? line.size() : kLineBytes;
      std::memcpy(slot.text, line.data(), length);
      slot.length = static_cast<uint32_t>(length);
      slot.droppedBefore = queue.dropped;
      queue.dropped = 0;
      ++queue.size;
    }
    // Also when the line was dropped: a writer that could not be started before is tried
    // again, so that a full queue is never left without one.
    start = !queue.writerRuns;
    queue.writerRuns = true;
  }
  if (start && !platform::StartDetachedThread(&WriterMain, nullptr)) {
    // No thread now: the lines wait for the next line's try.
    platform::MutexLock hold(queue.lock);
    queue.writerRuns = false;
  }
}

bool AllWritten() noexcept {
  Queue& queue = TheQueue();
  platform::MutexLock hold(queue.lock);
  return queue.size == 0 && queue.dropped == 0 && !queue.writing;
}

}  // namespace diagnostics
