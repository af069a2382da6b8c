// The lab-file reader on any bytes: it never fails but by its errors, every error names
// a line of the text, and a lab that reads writes back (as capture writes it) into text
// that reads as the same lab, its failures at each step, delays, code page and capture
// mark included; the names its sources give out are a part of its own. Beside it, any
// field written by LabField reads back as the very bytes it was made of (a '#', a quote
// or a blank in a name included).
#include "tools/inspector/Lab.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s, on: \"%s\"\n", what, text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;

  std::vector<inspector::LabError> errors;
  const std::optional<inspector::Lab> lab = inspector::ParseLab(text, &errors);
  if (lab.has_value() == !errors.empty()) Fail("a lab and errors, or neither", text);
  for (const inspector::LabError& error : errors) {
    if (error.line < 1 || error.line > lines || error.message.empty()) {
      Fail("an error that names no line of the text", text);
    }
  }
  if (lab) {
    const std::string written = inspector::LabStatements(*lab);
    std::vector<inspector::LabError> again;
    const std::optional<inspector::Lab> reread = inspector::ParseLab(written, &again);
    if (!reread) Fail("a written lab does not read", written);
    if (!(*lab == *reread)) Fail("a written lab reads as another", written);
    const inspector::Lab reachable = inspector::ReachableNames(*lab);
    if (reachable.logicalNames.size() > lab->logicalNames.size() ||
        reachable.devices.size() > lab->devices.size() ||
        reachable.visaNames.size() > lab->visaNames.size()) {
      Fail("a source gives out more names than the lab holds", text);
    }
  }

  // The whole input as one field.
  const std::string statement = "visa " + inspector::LabField(text) + "\n";
  std::vector<inspector::LabError> fieldErrors;
  const std::optional<inspector::Lab> field = inspector::ParseLab(statement, &fieldErrors);
  if (!field || field->visaNames.size() != 1 || field->visaNames[0] != text) {
    Fail("a written field does not read back as itself", statement);
  }
  return 0;
}
