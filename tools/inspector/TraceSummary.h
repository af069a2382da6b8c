// What a support trace says, in one screen however long the trace: for each process
// that wrote to it, the plug-in that wrote it, each kind of event folded into one line
// (its count, total and worst time and statuses: the requests by mode, the worker runs
// by task, the bindings by library and outcome, the warm-up's steps, the releases), the
// counts of the last answer by source, and the stretches of answers that were not yet
// the whole list, by kind. Each event is also kept one by one, for --json.
//
// Built from lines read by diagnostics/TraceRecord.h, so it takes any file: lines that
// are not trace lines are counted and named, never fatal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/TraceRecord.h"

namespace inspector {

struct TraceRequests {
  int64_t mode = 0;
  size_t count = 0;
  std::map<std::string, size_t> statuses;  // answer status to how many
  double totalMs = 0;
  // The slowest request of this mode and its slowest stage.
  double slowestMs = -1;
  std::string slowestAt;  // its time of day, or its t= when the line has none
  std::string slowestStage;
  double slowestStageMs = 0;
};

// A kind of event folded: how often it came, how long it took in all and at worst, and
// its statuses.
struct TraceFold {
  std::string kind;  // "warm-up", "visa", ...
  size_t count = 0;
  size_t unfinished = 0;  // runs with no end line
  double totalMs = 0;
  double worstMs = -1;
  std::string worstAt;
  std::map<std::string, size_t> statuses;
  std::string lastEntries;  // a worker's: what its source held after its last run
};

struct TraceWorkerRun {
  std::string name;
  std::string at;
  std::optional<double> ms;  // none: no end line (still running, or the process ended)
  std::string status;
  std::string entries;
};

struct TraceBinding {
  std::string library;
  std::string at;
  std::string path;  // empty when the load failed
  std::string version;
  std::string description;
  std::string error;    // the load's error code, or empty
  std::string missing;  // the first entry point the library lacks, or empty
  std::optional<double> ms;
};

// Bindings of one library with one outcome (its path, or its error, or what it lacked).
struct TraceBindingFold {
  TraceBinding first;  // the first of them
  size_t count = 0;
  std::string lastAt;
};

struct TraceStep {
  std::string name;
  std::string at;
  std::optional<double> ms;
  std::string status;
  // The step's library was not loaded when it was written (the store's open after a
  // failed bind of the configuration library): its status is no answer of a library.
  bool libraryMissing = false;
};

// The last whole request line's counts.
struct TraceLastAnswer {
  std::string at;
  int64_t mode = 0;
  std::string status;
  std::map<std::string, std::string> counts;  // logical, modular, visa, sessions, ...
};

// Answers in a row that were not the whole list: the warm-up's "not yet" (status 2) or
// lists that carried the searching row.
struct TraceIncomplete {
  std::string kind;  // "warming up" or "searching"
  std::string fromAt, toAt;
  double spanMs = 0;  // from the first of these answers to the first whole one after
  size_t answers = 0;
  bool ended = false;  // a whole list came after them
};

// A source read only up to the plug-in's bound: the library announced more.
struct TraceCut {
  std::string at;
  std::string source;  // "logical-names", "modular-instruments" or "visa", as the line says
  std::string announced;
  std::string read;
};

struct TraceProcess {
  int64_t pid = 0;
  std::string date, utc, plugin, version, build, program;  // of its start line
  std::string firstAt, lastAt;
  size_t lines = 0;
  std::vector<TraceRequests> requests;  // by mode, in order of mode
  std::vector<TraceWorkerRun> workers;
  std::vector<TraceFold> tasks;         // the worker runs by task, in order of first run
  std::vector<TraceBinding> bindings;
  std::vector<TraceBindingFold> bindingFolds;  // by library and outcome, in order of first
  std::vector<TraceStep> steps;
  std::vector<TraceIncomplete> incomplete;
  std::vector<std::string> releases;  // "configuration=closed session=... status=0"
  std::optional<TraceLastAnswer> lastAnswer;
  // Sources that announced more entries than the plug-in reads, one a cut.
  std::vector<TraceCut> cuts;
  size_t droppedLines = 0;  // lines the trace dropped while its file did not keep up
};

struct TraceSummary {
  size_t lines = 0;
  std::vector<std::string> problems;  // "line 7: no tag", at most a few
  size_t problemLines = 0;
  std::vector<TraceProcess> processes;  // in order of first line
};

TraceSummary SummarizeTrace(const std::vector<diagnostics::TraceRecord>& lines);

}  // namespace inspector
