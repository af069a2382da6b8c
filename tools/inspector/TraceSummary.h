// What a support trace says, in one screen: for each process that wrote to it, the
// plug-in that wrote it, its requests by mode with the slowest of each and its slowest
// stage, each worker run with its duration and result, each library binding, the
// warm-up's steps, the stretches of answers that were not yet the whole list, the
// sources cut at the plug-in's bound and the lines the trace itself dropped.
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

struct TraceStep {
  std::string name;
  std::string at;
  std::optional<double> ms;
  std::string status;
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

struct TraceProcess {
  int64_t pid = 0;
  std::string date, utc, plugin, version, build, program;  // of its start line
  std::string firstAt, lastAt;
  size_t lines = 0;
  std::vector<TraceRequests> requests;  // by mode, in order of mode
  std::vector<TraceWorkerRun> workers;
  std::vector<TraceBinding> bindings;
  std::vector<TraceStep> steps;
  std::vector<TraceIncomplete> incomplete;
  std::vector<std::string> releases;  // "configuration=closed session=... status=0"
  // Sources that announced more entries than the plug-in reads: "12:00:01.000 visa:
  // announced 2147483647, read 1048576".
  std::vector<std::string> cuts;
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
