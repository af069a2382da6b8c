// The working part of the stand-in host: handles, variants, the open-session list, the
// interface table and application targets, with the contract checks that note a fault
// when the caller breaks the host's rules. No recording and no injected failures here:
// this is what any sound host does. Not thread-safe by itself; StandInState holds the
// one instance under its lock.
#pragma once

#include "hostbind/HostSignatures.h"
#include "tools/host/HostRecords.h"
#include "tools/host/HostScenario.h"
#include "tools/host/HostStatuses.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace standin {

struct Variant {
  std::map<std::string, uint32_t> numbers;
  std::map<std::string, std::optional<std::string>> texts;  // nullopt: read gives null
  // Absent numbers whose read still writes this value (SetAbsentNumber).
  std::map<std::string, uint32_t> absentLeavings;
};

class HostModel {
 public:
  // `applicationKindEntry` goes into entry 18 of the interface table.
  explicit HostModel(void* applicationKindEntry);

  // The host functions' host side, each named after its export and with its
  // signature, so that the exports hand their calls on unchanged; `function` in the
  // fault messages is the export name.
  int32_t PStrCmp(const unsigned char* left, const unsigned char* right);
  KdRawHandle DSNewHClr(size_t size) { return NewHandle(size, true); }
  KdRawHandle DSNewHandle(size_t size) { return NewHandle(size, false); }
  int32_t DSSetHandleSize(KdRawHandle handle, size_t size);
  int32_t DSDisposeHandle(KdRawHandle handle);
  int32_t KdVariantPStrSetUI32Attr(void* slot, const unsigned char* key, uint32_t value);
  int32_t KdVariantPStrGetUI32Attr(void* variant, const unsigned char* key, uint32_t* value);
  // Keeps a copy of the text it was given, for the call log (TakeCopiedText).
  int32_t KdVariantPStrSetStringAttr(void* slot, const unsigned char* key, KdRawHandle text);
  int32_t KdVariantPStrGetStringAttr(void* variant, const unsigned char* key,
                                     KdRawHandle* text);
  int32_t GetIOControlOpenSessionsEx(uint32_t applicationReference,
                                     const unsigned char* controlType, void* attributes,
                                     uint32_t one, KdRawHandle* sessions);
  void* GetCInterfaceFunctionTable() { return fromInterfaceTable_ ? table_.data() : nullptr; }
  void* GetCIntVIServerFuncs() { return fromVIServerFuncs_ ? table_.data() : nullptr; }
  int32_t TargetURL(uint32_t applicationReference, KdRawHandle* text);
  int32_t ApplicationKind(uint32_t applicationReference, int32_t question, int32_t* kind,
                          void* unused);
  // The text that the last set-string call was given, once.
  std::optional<std::string> TakeCopiedText() { return std::exchange(copiedText_, {}); }

  KdRawHandle NewHandle(size_t size, bool clear, bool hostKept = false);

  // Settings and views used by the test interface.
  KdRawHandle MakeBlock(const unsigned char* bytes, size_t size, bool hostKept);
  KdRawHandle MakeText(std::string_view text, bool hostKept);
  std::optional<std::string> ReadText(KdRawHandle handle) const;
  bool IsLive(KdRawHandle handle) const;
  bool WasReleased(KdRawHandle handle) const;
  size_t BlockSize(KdRawHandle handle) const;
  std::vector<KdRawHandle> LiveCallerHandles() const;
  void ReleaseAsHost(KdRawHandle handle);

  Variant* NewVariant();
  Variant* FindVariant(void* reference) const;  // null for null or a foreign reference
  VariantView View(void* reference) const;
  ArrayView ReadArray(KdRawHandle array);  // notes a fault for a foreign row variant

  void SetOpenSessions(const std::vector<Session>& sessions, int32_t status, bool list);
  void* SessionVariant(size_t index) const;
  void SetInterfaceTables(bool fromInterfaceTable, bool fromVIServerFuncs);
  void* Table() { return table_.data(); }
  void SetApplicationKind(uint32_t applicationReference, int32_t kind, int32_t status);
  void SetTarget(uint32_t applicationReference, std::optional<std::string> target,
                 int32_t status);

  const std::vector<Fault>& Faults() const { return faults_; }
  void Note(FaultKind kind, std::string message);

 private:
  struct Block {
    // The cell the handle points to. It outlives the release, so a released handle's
    // address is never handed out again and a second release is told from a new handle.
    std::unique_ptr<unsigned char*> cell;
    std::unique_ptr<unsigned char[]> bytes;
    size_t size = 0;
    uint64_t serial = 0;
    bool live = true;
    bool hostKept = false;
  };
  struct Answer {
    int32_t status = 0;
    int32_t kind = 0;
    std::optional<std::string> text;
  };

  int32_t Release(const char* function, KdRawHandle handle, bool byHost);
  Block* LiveBlock(const char* function, KdRawHandle handle);
  const Block* FindBlock(KdRawHandle handle) const;
  // The variant in an element slot of a live array, made when the slot is empty; null
  // (with a fault noted) when the slot is no element slot or holds no variant of ours.
  Variant* SlotVariant(const char* function, void* slot);
  // The variant behind the address of a variant reference: 0 with the variant (null
  // for a null reference), or kArgumentError with a fault noted.
  int32_t ReferencedVariant(const char* function, void* reference, Variant** variant);

  std::unordered_map<KdRawHandle, Block> blocks_;
  // The live blocks by the address of their bytes, so that finding the array that holds
  // a slot costs a lookup, not a walk over every block ever made (large name lists).
  std::map<uintptr_t, KdRawHandle> liveBlocksByStart_;
  uint64_t nextSerial_ = 1;
  std::vector<std::unique_ptr<Variant>> variants_;
  std::unordered_set<const Variant*> knownVariants_;
  std::vector<Fault> faults_;
  std::optional<std::string> copiedText_;

  std::vector<Variant*> sessions_;
  int32_t sessionStatus_ = 0;
  bool sessionList_ = false;  // false: answer with a null handle

  std::array<void*, 32> table_{};
  bool fromInterfaceTable_ = true;
  bool fromVIServerFuncs_ = true;
  std::unordered_map<uint32_t, Answer> kinds_;
  std::unordered_map<uint32_t, Answer> targets_;
};

}  // namespace standin
