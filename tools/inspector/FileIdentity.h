// What a binary says about itself, so that support can tell two builds, a stand-in and
// a library of the wrong bitness apart: its file version, the version text with the
// build, its description and whether it is 32- or 64-bit.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace inspector {

struct FileIdentity {
  std::optional<std::string> version;      // "1.0.0.0", of the fixed version block
  std::optional<std::string> versionText;  // the FileVersion text: "1.0.0 (build 0123abcd)"
  std::optional<std::string> build;        // the build of that text, when it names one
  std::optional<std::string> description;  // the FileDescription text
  std::optional<int> bits;                 // 32 or 64 from the PE header; none: not a PE file

  // A sample-lab stand-in of the inspector, which says so in its description.
  bool StandIn() const;
};

// The identity of the binary at `path`; each part is none when the file does not have it.
FileIdentity IdentifyFile(const std::string& path);

// "file version 1.0.0.0, build 0123abcd, 64-bit, "description"" for a person.
std::string IdentityText(const FileIdentity& identity);

// ": it is a 32-bit library, and this 64-bit program loads only 64-bit ones" for a
// 32-bit file, else empty: what a load's error 193 means.
std::string WrongBitsText(const FileIdentity& identity);

// The identity's members of a JSON object: version, versionText, build, description,
// bits and standIn (null where unknown).
void AddIdentityJson(const FileIdentity& identity, nlohmann::json& object);

}  // namespace inspector
