// GetInfo: whether the system serves the target of an application reference: only an
// application of kind 3 or 18 whose target is the local machine.
#include "catalogue/CaseFold.h"
#include "backend/ExportBoundary.h"
#include "hostbind/HostFunctions.h"
#include "hostbind/HostStatus.h"

#include <cstdint>
#include <cstring>

namespace {

using hostbind::Answer;
using hostbind::kAnswerHostCallFailed;
using hostbind::kAnswerNotServed;
constexpr int32_t kTargetSelector = 1;
constexpr int32_t kKindQuestion = 4;

bool IsServedKind(int32_t kind) { return kind == 3 || kind == 18; }

bool IsLocalTarget(const char* text, size_t length) {
  static constexpr char kLocalName[] = "localhost";
  static constexpr char kLoopback[] = "127.0.0.1";
  if (catalogue::EqualIgnoringCase(text, length, kLocalName, sizeof kLocalName - 1)) {
    return true;
  }
  return length == sizeof kLoopback - 1 && std::memcmp(text, kLoopback, length) == 0;
}

Answer AnswerTarget(uint32_t applicationReference, int32_t selector) {
  if (selector != kTargetSelector) return kAnswerNotServed;

  void* table = hostbind::GetCInterfaceFunctionTable();
  if (table == nullptr) table = hostbind::GetCIntVIServerFuncs();
  if (table == nullptr) return kAnswerHostCallFailed;
  const auto applicationKind =
      static_cast<ApplicationKindFunction*>(table)[kApplicationKindTableIndex];
  // A table without this entry cannot answer; calling through null would crash the host.
  if (applicationKind == nullptr) return kAnswerHostCallFailed;
  int32_t kind = 0;
  if (applicationKind(applicationReference, kKindQuestion, &kind, nullptr) != 0) {
    return kAnswerHostCallFailed;
  }
  if (!IsServedKind(kind)) return kAnswerNotServed;

  // The host keeps the target text; only its bytes are read here.
  hostbind::HostHandle target;
  if (hostbind::TargetURL(applicationReference, &target) != hostbind::kHostDone) {
    return kAnswerHostCallFailed;
  }
  int32_t count = 0;
  const char* text = "";
  // A target without a block is no target, as a null one.
  if (target.HasBlock()) {
    std::memcpy(&count, target.Block(), sizeof count);
    text = reinterpret_cast<const char*>(target.Block() + sizeof count);
  }
  if (count < 0) count = 0;
  return IsLocalTarget(text, static_cast<size_t>(count)) ? hostbind::kAnswerDone
                                                         : kAnswerNotServed;
}

}  // namespace

extern "C" uint32_t GetInfo(uint32_t applicationReference, void*, void*, void*,
                            int32_t selector) {
  return static_cast<uint32_t>(backend::ExportBoundary(
      kAnswerHostCallFailed, [&] { return AnswerTarget(applicationReference, selector); }));
}
