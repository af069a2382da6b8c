// Reading the lab from the built-in text or from a file, and noticing edits of the file.
#include "tools/inspector/LabSource.h"

#include <algorithm>

#include "tools/inspector/SystemText.h"
#include "tools/inspector/Text.h"

namespace inspector {
namespace {

// Text as a common Windows editor saves it, made lab text: a UTF-8 byte-order mark is
// dropped; UTF-16 (with its mark, or betrayed by its NUL bytes) cannot be read as 8-bit
// text and is refused.
bool Decode(std::string* bytes) {
  if (bytes->rfind("\xEF\xBB\xBF", 0) == 0) bytes->erase(0, 3);
  if (bytes->rfind("\xFF\xFE", 0) == 0 || bytes->rfind("\xFE\xFF", 0) == 0) return false;
  const size_t looked = std::min<size_t>(bytes->size(), 4096);
  const auto nuls = std::count(bytes->begin(), bytes->begin() + static_cast<long>(looked), '\0');
  return looked == 0 || static_cast<size_t>(nuls) * 4 < looked;
}

// Names reach the plug-in as the system's 8-bit text, in its ANSI code page, as the real
// libraries give them and as the command line gives them to the inspector. A file that is
// UTF-8 (and not plain ASCII) is made that text line by line, so that a name typed in
// either reads the same; any other file is taken byte for byte, \xHH escapes always.
std::optional<std::string> SystemCodePageText(const std::string& text,
                                              std::vector<LabError>* errors) {
  if (IsAscii(text) || !IsUtf8(text)) return text;
  std::string system;
  int number = 0;
  for (size_t at = 0; at <= text.size();) {
    ++number;
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line(text.data() + at, end - at);
    std::optional<std::string> converted = Utf8ToSystem(line);
    if (converted) {
      system += *converted;
    } else {
      errors->push_back({number, "a character that the system's code page (" +
                                     std::to_string(SystemCodePage()) +
                                     ") cannot hold; write its bytes as \\xHH in quotes"});
    }
    if (end < text.size()) system += '\n';
    at = end + 1;
  }
  if (!errors->empty()) return std::nullopt;
  return system;
}

// A lab that names its code page (a capture does) holds the names as that machine's
// bytes: here they are made the same characters in the system's code page, so that a
// name reads as the customer saw it. A name with a character that this code page lacks
// is kept byte for byte, and said so.
void ToSystemCodePage(Lab& lab, std::vector<std::string>* notes) {
  if (!lab.codePage || *lab.codePage == SystemCodePage()) return;
  const uint32_t from = *lab.codePage;
  const uint32_t to = SystemCodePage();
  std::vector<std::string> kept;
  const auto convert = [&](std::string& text) {
    if (std::optional<std::string> converted = ConvertCodePage(text, from, to)) {
      text = std::move(*converted);
    } else if (kept.size() < 5) {
      kept.push_back(Visible(text));
    }
  };
  for (LabLogicalName& entry : lab.logicalNames) {
    for (std::string* field : {&entry.name, &entry.vi, &entry.driver, &entry.driverClass,
                               &entry.prefix}) {
      convert(*field);
    }
  }
  for (LabDevice& device : lab.devices) {
    for (std::string* field : {&device.name, &device.deviceClass, &device.prefix}) convert(*field);
  }
  for (std::string& name : lab.visaNames) convert(name);
  for (std::string& name : lab.sessions) convert(name);
  if (notes == nullptr) return;
  std::string note = "the lab's names are of code page " + std::to_string(from) +
                     " and are shown in this system's code page " + std::to_string(to);
  if (!kept.empty()) {
    std::string names;
    for (const std::string& name : kept) names += (names.empty() ? "" : ", ") + name;
    note += "; some hold a character that code page " + std::to_string(to) +
            " lacks and are kept byte for byte, so they read as other characters here: " +
            names;
  }
  notes->push_back(note);
}

std::string SampleLabFile() {
  const std::string path = ProgramFolder() + "samplelab\\lab.txt";
  return FileExists(path) ? path : std::string();
}

}  // namespace

LabSource::LabSource(const std::string& path) {
  if (!path.empty()) {
    kind_ = LabKind::File;
    path_ = FullPath(path);
  } else if (std::string sample = SampleLabFile(); !sample.empty()) {
    kind_ = LabKind::SampleFile;
    path_ = std::move(sample);
  }
}

std::string LabSource::Describe() const {
  switch (kind_) {
    case LabKind::BuiltIn:
      return "the built-in sample lab";
    case LabKind::SampleFile:
      return "the sample lab " + path_;
    case LabKind::File:
      break;
  }
  return "the lab file " + path_;
}

std::optional<Lab> LabSource::Read(std::string* error, std::vector<std::string>* notes) {
  errors_.clear();
  std::string text(SampleLabText());
  if (kind_ != LabKind::BuiltIn) {
    std::optional<std::string> file = ReadFileBytes(path_, "lab file", error);
    if (!file) return std::nullopt;
    if (!Decode(&*file)) {
      *error = "the lab file " + path_ +
               " is UTF-16 text (as PowerShell 5's '>' writes it); save it as UTF-8 or ANSI "
               "(in PowerShell: | Out-File -Encoding utf8 FILE)";
      return std::nullopt;
    }
    text = std::move(*file);
  }
  const std::string where = kind_ == LabKind::BuiltIn ? "the built-in sample lab" : path_;
  std::vector<LabError> failures;
  std::optional<std::string> system = SystemCodePageText(text, &failures);
  std::optional<Lab> lab = system ? ParseLab(*system, &failures) : std::nullopt;
  errors_ = failures;
  if (!lab) {
    // Every error at once, so that a file is mended in one go.
    for (const LabError& failure : failures) {
      if (!error->empty()) *error += "\n";
      *error += where + ":" + std::to_string(failure.line) + ": " + failure.message;
    }
    if (failures.size() > 1) *error += "\n(" + std::to_string(failures.size()) + " errors)";
    return std::nullopt;
  }
  text_ = std::move(text);
  ToSystemCodePage(*lab, notes);
  return lab;
}

std::optional<Lab> LabSource::Changed(std::string* error, std::vector<std::string>* notes) {
  if (kind_ == LabKind::BuiltIn) return std::nullopt;
  std::string problem;
  std::optional<std::string> file = ReadFileBytes(path_, "lab file", &problem);
  if (file && Decode(&*file) && *file == text_) {
    lastError_.clear();
    return std::nullopt;
  }
  std::optional<Lab> lab = file ? Read(&problem, notes) : std::nullopt;
  if (lab) {
    lastError_.clear();
  } else if (problem != lastError_) {
    lastError_ = problem;
    *error = problem;
  }
  return lab;
}

}  // namespace inspector
