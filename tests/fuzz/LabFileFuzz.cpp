// The lab-file reader on any bytes: it never fails but by its errors, every error names
// a line of the text, and a lab that reads writes back (as capture writes it) into text
// that reads as the same lab. Beside it, any field written by LabField reads back as
// the very bytes it was made of (a '#', a quote or a blank in a name included).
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

bool SameNames(const inspector::Lab& a, const inspector::Lab& b) {
  const auto logical = [](const inspector::LabLogicalName& x, const inspector::LabLogicalName& y) {
    return x.name == y.name && x.vi == y.vi && x.driver == y.driver &&
           x.driverClass == y.driverClass && x.prefix == y.prefix;
  };
  const auto device = [](const inspector::LabDevice& x, const inspector::LabDevice& y) {
    return x.name == y.name && x.deviceClass == y.deviceClass && x.prefix == y.prefix;
  };
  for (int i = 0; i < 3; ++i) {
    if (a.sources[i].missing != b.sources[i].missing || a.sources[i].failure != b.sources[i].failure) {
      return false;
    }
  }
  return std::equal(a.logicalNames.begin(), a.logicalNames.end(), b.logicalNames.begin(),
                    b.logicalNames.end(), logical) &&
         std::equal(a.devices.begin(), a.devices.end(), b.devices.begin(), b.devices.end(),
                    device) &&
         a.visaNames == b.visaNames && a.sessions == b.sessions;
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
    if (!SameNames(*lab, *reread)) Fail("a written lab reads as another", written);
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
