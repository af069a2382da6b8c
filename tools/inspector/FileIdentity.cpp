// Reading a binary's version resource and PE header.
#include "tools/inspector/FileIdentity.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "tools/inspector/SystemText.h"

namespace inspector {
namespace {

// The machine word of the PE header: enough of the file is read to reach it.
std::optional<int> Bits(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char head[4096] = {};
  file.read(head, sizeof head);
  const size_t got = static_cast<size_t>(file.gcount());
  if (got < 64 || head[0] != 'M' || head[1] != 'Z') return std::nullopt;
  uint32_t header = 0;
  std::memcpy(&header, head + 60, sizeof header);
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

std::optional<std::string> StringEntry(std::vector<unsigned char>& data, const char* key) {
  struct Translation {
    WORD language;
    WORD codePage;
  };
  Translation* translations = nullptr;
  UINT length = 0;
  std::vector<std::string> blocks;
  if (VerQueryValueA(data.data(), "\\VarFileInfo\\Translation",
                     reinterpret_cast<void**>(&translations), &length)) {
    for (UINT i = 0; i < length / sizeof(Translation); ++i) {
      char block[16];
      std::snprintf(block, sizeof block, "%04x%04x", translations[i].language,
                    translations[i].codePage);
      blocks.push_back(block);
    }
  }
  blocks.push_back("040904b0");
  for (const std::string& block : blocks) {
    char* text = nullptr;
    UINT size = 0;
    const std::string query = "\\StringFileInfo\\" + block + "\\" + key;
    if (VerQueryValueA(data.data(), query.c_str(), reinterpret_cast<void**>(&text), &size) &&
        text != nullptr && size > 0) {
      return std::string(text, strnlen(text, size));
    }
  }
  return std::nullopt;
}

}  // namespace

bool FileIdentity::StandIn() const {
  return description && description->find("stand-in") != std::string::npos;
}

FileIdentity IdentifyFile(const std::string& path) {
  FileIdentity identity;
  identity.bits = Bits(path);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return identity;
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return identity;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length) &&
      info != nullptr && length >= sizeof *info && info->dwSignature == 0xFEEF04BD) {
    identity.version = std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
                       std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
                       std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
                       std::to_string(LOWORD(info->dwFileVersionLS));
  }
  identity.versionText = StringEntry(data, "FileVersion");
  identity.description = StringEntry(data, "FileDescription");
  if (identity.versionText) {
    const std::string& text = *identity.versionText;
    const size_t at = text.find("(build ");
    const size_t end = at == std::string::npos ? at : text.find(')', at);
    if (end != std::string::npos) identity.build = text.substr(at + 7, end - at - 7);
  }
  return identity;
}

std::string IdentityText(const FileIdentity& identity) {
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
  if (identity.bits != 32) return {};
  return ": it is a 32-bit library, and a 64-bit program loads only 64-bit ones";
}

void AddIdentityJson(const FileIdentity& identity, nlohmann::json& object) {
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
