// Reading the lab from the built-in text or from a file, and noticing edits of the file.
#include "tools/inspector/LabSource.h"

#include <fstream>
#include <sstream>

namespace inspector {
namespace {

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return text.str();
}

}  // namespace

std::optional<Lab> LabSource::Read(std::string* error) {
  std::string text(SampleLabText());
  if (!path_.empty()) {
    std::optional<std::string> file = ReadFile(path_);
    if (!file) {
      *error = "cannot read the lab file " + path_;
      return std::nullopt;
    }
    text = std::move(*file);
  }
  LabError failure;
  std::optional<Lab> lab = ParseLab(text, &failure);
  if (!lab) {
    *error = (path_.empty() ? "the built-in sample lab" : path_) + ":" +
             std::to_string(failure.line) + ": " + failure.message;
    return std::nullopt;
  }
  text_ = std::move(text);
  return lab;
}

std::optional<Lab> LabSource::Changed(std::string* error) {
  if (path_.empty()) return std::nullopt;
  const std::optional<std::string> file = ReadFile(path_);
  if (file && *file == text_) return std::nullopt;
  return Read(error);
}

}  // namespace inspector
