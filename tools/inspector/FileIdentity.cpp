// Reading a binary's version resource (through the seam) and its PE header.
#include "tools/inspector/FileIdentity.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <utility>

#include "tools/inspector/SystemText.h"

namespace inspector {
namespace {

// The machine word of the PE header: enough of the file is read to reach it.
std::optional<int> Bits(const std::string& path) {
  // A file that can't be opened needs no check of its own: the read then yields 0 bytes and the
  // length test returns none.
  std::ifstream file(path, std::ios::binary);
  char head[4096] = {};
  file.read(head, sizeof head);
  // A file shorter than the buffer puts the stream in a failed state, so the byte count is used
  // and not the stream's state.
  const size_t got = static_cast<size_t>(file.gcount());
  // The first 64 bytes are the DOS header, whose last four, at offset 60, give the place of the PE
  // header.
  if (got < 64 || head[0] != 'M' || head[1] != 'Z') return std::nullopt;
  uint32_t header = 0;
  std::memcpy(&header, head + 60, sizeof header);
  // Six bytes must lie within what was read: the four of the signature and the two of the machine
  // word. With 4096 bytes read, the highest offset accepted is 4090. The subtraction can't wrap,
  // as at least 64 bytes are there.
  if (header > got - 6 || std::memcmp(head + header, "PE\0\0", 4) != 0) return std::nullopt;
  uint16_t machine = 0;
  std::memcpy(&machine, head + header + 4, sizeof machine);
  switch (machine) {
    case 0x014C:  // x86
    case 0x01C4:  // ARM
      return 32;
    case 0x8664:  // x64
    case 0xAA64:  // ARM64
      return 64;
  }
  return std::nullopt;
}

}  // namespace

bool FileIdentity::StandIn() const {
  return description && description->find("stand-in") != std::string::npos;
}

FileIdentity IdentifyFile(const std::string& path) {
  FileIdentity identity;
  // The bitness comes from the header alone, so a file without a version resource can still have
  // it.
  identity.bits = Bits(path);
  VersionResource resource = ReadVersionResource(path);
  identity.version = std::move(resource.fileVersion);
  identity.versionText = std::move(resource.versionText);
  identity.description = std::move(resource.description);
  if (identity.versionText) {
    const std::string& text = *identity.versionText;
    // In "1.0.0 (build 0123abcd)" the mark is at 6 and the bracket at 21. The mark is 7 characters
    // long, so the build is the 8 characters from 13. Without the mark or the bracket, `build`
    // stays none.
    const size_t at = text.find("(build ");
    const size_t end = at == std::string::npos ? at : text.find(')', at);
    if (end != std::string::npos) identity.build = text.substr(at + 7, end - at - 7);
  }
  return identity;
}

std::string IdentityText(const FileIdentity& identity) {
  // The raw version text appears only when no build was found in it; otherwise the build stands
  // for it.
  std::string text = identity.version ? "file version " + *identity.version : "no version resource";
  if (identity.build) {
    text += ", build " + *identity.build;
  } else if (identity.versionText) {
    text += " (" + *identity.versionText + ")";
  }
  if (identity.bits) text += ", " + std::to_string(*identity.bits) + "-bit";
  if (identity.description) text += ", \"" + *identity.description + "\"";
  return text;
}

std::string WrongBitsText(const FileIdentity& identity) {
  // An unknown bitness is not equal to 32 either, so it gives the empty text too.
  if (identity.bits != 32) return {};
  return ": it is a 32-bit library, and a 64-bit program loads only 64-bit ones";
}

void AddIdentityJson(const FileIdentity& identity, nlohmann::json& object) {
  // JSON strings have to be UTF-8, so each text is converted first. A missing one becomes null,
  // which keeps it apart from an empty text.
  const auto orNull = [](const std::optional<std::string>& text) {
    return text ? nlohmann::json(Utf8(*text)) : nlohmann::json();
  };
  object["version"] = orNull(identity.version);
  object["versionText"] = orNull(identity.versionText);
  object["build"] = orNull(identity.build);
  object["description"] = orNull(identity.description);
  object["bits"] = identity.bits ? nlohmann::json(*identity.bits) : nlohmann::json();
  object["standIn"] = identity.StandIn();
}

}  // namespace inspector
