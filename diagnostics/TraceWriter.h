// The trace's one writer. Host threads and workers hand it finished lines and go on: a
// thread of its own takes them to the sink, so that no thread of the system ever opens
// or writes the file, or waits for the debugger. A file that blocks (a share that stops
// answering, a pipe nobody reads) or is slow (a network path, which costs a logon per
// open) then holds only the writer.
//
// Bounds: the queue holds kQueuedLines lines. A line handed while it is full is dropped
// and counted; the count goes to the sink as a "dropped lines=N" line in the place of
// the lines it stands for, as soon as the writer gets there (or, when no later line came,
// once the queue is empty). The writer takes as many lines as fit kBatchBytes and writes
// them with one open of the file.
//
// The writer runs while lines wait and ends when the queue is empty; the next line starts
// a new one. Like every worker it holds a reference to the plug-in's module while it runs
// (platform::StartDetachedThread), so an unload that comes while it writes leaves the
// module mapped until its write returns and it ends; a write that never returns keeps
// the module mapped for good rather than pull the code from under the writer. When the
// process ends, the lines the writer has not written yet are lost: the system stops it
// with every other thread, and nothing of the plug-in writes while the process ends (a
// module must not then, and the file may not answer).
//
// Shared value: the trace queue (lines, dropped count, writer running, writer writing)
//   Read by: the writer, AllWritten
//   Changed by: Hand (adds a line, counts a drop, claims the writer's start), the writer
//     (takes lines, ends)
//   Safe because: all of it under one lock that is held to copy lines in or out and
//     never across a write; "a writer runs" is cleared under that same lock once the
//     writer finds the queue empty, so a line handed after that starts a new writer and
//     none is stranded; lines are taken in order, by one thread at a time, so the sink
//     gets them in the order they were handed
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace diagnostics {

inline constexpr size_t kQueuedLines = 512;
inline constexpr size_t kBatchBytes = 64 * 1024;

enum class Sink : uint8_t { File, Debugger };

// Where the lines go, for the life of the process; called once, before the first Hand.
// `path` is copied (a file sink only).
void OpenSink(Sink sink, const char* path) noexcept;

// Hands one finished line (its line end included, at most kLineBytes) to the writer.
// Never waits for the sink; the lock it takes is held only to copy the line in.
void Hand(std::string_view line) noexcept;

// Whether every line handed so far has reached the sink or was dropped and its count
// has: for the tests, which read the file back.
bool AllWritten() noexcept;

}  // namespace diagnostics
