#include "tests/plugin/ExplorerLab.h"

#include "backend/BackendState.h"
#include "backend/QueryExports.h"
#include "catalogue/BackgroundTask.h"
#include "tests/plugin/RequestHarness.h"
#include "tests/support/PlatformShim.h"
#include "tests/support/TestClock.h"
#include "tests/support/ThreadCount.h"
#include "tools/backends/StandInHub.h"
#include "tools/host/HostStandIn.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace explorer {
namespace {

using standin_backends::Library;
using testing_threads::ThreadCount;

constexpr char kName1[] = "Bench1";
constexpr char kName2[] = "Bench2";
constexpr char kDevice1[] = "PXI1Slot2";
constexpr char kDevice2[] = "PXI1Slot3";
constexpr char kVisa1[] = "GPIB0::2::INSTR";
constexpr char kVisa2[] = "GPIB0::3::INSTR";
constexpr char kOpenRow[] = "Bench1 [open]";  // the session's own name is its base name's

// The held request's stop: its first text read is the first session's name, once the
// host has answered (it asks for VISA names only, so it reads no type class before).
constexpr char kHeldAt[] = "KdVariantPStrGetStringAttr";
constexpr uint32_t kVisaNamesOnly = 0x2000;
constexpr char kReadAttribute[] = "zoModInst_GetInstalledDeviceAttributeViString";

// The limit for one wait, not a delay: WaitUntil returns as soon as its condition holds.
constexpr auto kPatience = std::chrono::seconds(10);

standin_backends::Device Device(const char* name) {
  return {.name = {.text = name}, .deviceClass = {.text = "DMM"}, .prefix = {.text = "zoDmm"}};
}

standin_backends::LogicalName LogicalName(const char* name) {
  return {.name = name, .vi = "vi1", .driver = "acmeDmm", .driverClass = "IviDmm",
          .prefix = "acme5"};
}

standin_backends::Scenario Machine() {
  standin_backends::Scenario lab;
  lab.logicalNames = {LogicalName(kName1)};
  lab.devices = {Device(kDevice1)};
  lab.visaNames = {kVisa1};
  // Nothing has changed at the start. This flag works the other way round from the other two
  // notices: a device change sets it to 0, while a store or VISA change sets its own flag to 1.
  lab.configurationCurrent = 1;
  lab.noticesClear = true;  // as a real library's notices: a read takes them
  lab.trackHandles = true;
  return lab;
}

void ListSession(bool listed) {
  if (listed) {
    // The session bears the name of the lab's logical name, so it adds no row to the list: it only
    // turns "Bench1" into "Bench1 [open]".
    standin::SetOpenSessions({{.name = kName1, .baseName = kName1}});
  } else {
    standin::SetOpenSessions({});
  }
}

hostbind::VariantRef BothKinds() {
  static const hostbind::VariantRef attributes =
      standin::MakeControlAttributes(harness::kBothKinds, std::nullopt);
  return attributes;
}

// A worker's back-end calls are held at the step gate one at a time, except the reads of
// one device after its first: the walk makes no decision between them (it looks at its
// session before each device and after the last), so a step lets a device's reads go
// together.
bool HeldAsAStep(const standin_backends::Call& call) {
  if (call.entryPoint != kReadAttribute) return true;
  // A read whose third and fourth arguments are both 0 is held; with 0 and 1 it goes straight on.
  // The size test comes first because it guards the two index reads.
  return call.arguments.size() > 3 && call.arguments[2] == 0 && call.arguments[3] == 0;
}

// Polls on the calling thread and gives false once kPatience has passed. The condition is tested
// before the clock, so one that already holds succeeds at once. It may run many times and must not
// change anything.
template <typename Condition>
bool WaitUntil(Condition condition) {
  const auto giveUp = std::chrono::steady_clock::now() + kPatience;
  for (int spins = 0; !condition(); ++spins) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    // The first hundred tries only yield, which keeps short waits short; after that the loop
    // sleeps so that a long wait does not occupy a processor.
    if (spins < 100) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }
  return true;
}

bool Searching(const harness::Answer& answer) {
  return std::any_of(answer.rows.begin(), answer.rows.end(), [](const std::string& row) {
    return row.starts_with("<Searching for more>");
  });
}

std::string Rows(const harness::Answer& answer) {
  std::string text;
  for (const std::string& row : answer.rows) text += (text.empty() ? "" : ", ") + row;
  return "[" + text + "]";
}

}  // namespace

// There is no default case, so a compiler can warn about a new event without a name. The final
// return is for values outside the enumeration.
const char* Name(Event event) {
  switch (event) {
    case Event::kRequestChanged: return "request in mode 0";
    case Event::kRequestAll: return "request in mode 1";
    case Event::kRequestAsItStands: return "request in mode 2";
    case Event::kRelease: return "release";
    case Event::kOpenStore: return "a program opens a store";
    case Event::kCloseStore: return "the program closes its store";
    case Event::kDeviceCount: return "device count";
    case Event::kDeviceRead: return "device read";
    case Event::kStoreChange: return "store change";
    case Event::kDeviceChange: return "device change";
    case Event::kVisaChange: return "VISA change";
    case Event::kSessionChange: return "the host's session opens or closes";
    case Event::kHeldRequest: return "mode-0 request held after the host's answer";
    case Event::kHeldRequestEnds: return "the held request ends";
    case Event::kDeviceWalkStep: return "device walk step";
    case Event::kVisaWalkStep: return "VISA walk step";
  }
  return "?";
}

// A release followed by a device read gives "release; device read".
std::string Describe(const std::vector<Event>& sequence) {
  std::string text;
  for (const Event event : sequence) text += (text.empty() ? "" : "; ") + std::string(Name(event));
  return text.empty() ? "(no event)" : text;
}

bool Commute(Event first, Event second) {
  if (first == second) return false;
  const auto labOrHeldEnd = [](Event event) {
    // Relies on the four lab changes standing side by side in the enumeration. An event inserted
    // between them would silently count as one of them.
    return (event >= Event::kStoreChange && event <= Event::kSessionChange) ||
           event == Event::kHeldRequestEnds;
  };
  const auto stepOrHeldEnd = [](Event event) {
    return event == Event::kDeviceWalkStep || event == Event::kVisaWalkStep ||
           event == Event::kHeldRequestEnds;
  };
  // The end of the held request belongs to both groups, so it commutes with a lab change and with
  // a walk step. A lab change and a walk step do not commute with each other: kStoreChange with
  // kVisaWalkStep fits neither line and gives false.
  return (labOrHeldEnd(first) && labOrHeldEnd(second)) ||
         (stepOrHeldEnd(first) && stepOrHeldEnd(second));
}

void Settle() {
  // Counted before any request has started a worker; the wait at the end compares against this
  // number.
  const size_t threads = ThreadCount();
  if (!standin_backends::SelectBackends(standin_backends::kFullBackends)) {
    std::fprintf(stderr, "the stand-in back-ends cannot be found\n");
    std::exit(1);
  }
  standin_backends::SetScenario(Machine());
  ListSession(true);
  // A pause for a running device refresh ends as if its time ran out: the walk it waits
  // for moves only at a step.
  testing_platform::TakeOverPauses([](uint32_t) {});
  harness::AskPastWarmUp(1);
  harness::WaitForIdleTasks();
  harness::Ask(0);
  harness::WaitForIdleTasks();
  // The last device refresh began long enough ago for mode 0 to start the next one.
  testing_clock::AdvanceCalendarSeconds(21);

  // This thread is the driver's: its calls go past every gate, for good.
  static thread_local standin_backends::PassGates passBackEnds;
  // The static storage keeps the pass alive after this function returns. As a plain local it would
  // end here, and the driver's own requests would later stop at the gates with nobody to let them
  // through.
  static thread_local standin::PassGates passHost;
  // The gates close only after the settling requests are done. Closed earlier, they would hold the
  // workers that WaitForIdleTasks waits for.
  standin_backends::StepThreads(&HeldAsAStep);
  standin::Hold(kHeldAt);
  // A child forked from this process has this thread only: the workers must be gone.
  if (!WaitUntil([&] { return ThreadCount() <= threads; })) {
    std::fprintf(stderr, "the settling workers never ended\n");
    std::exit(1);
  }
}

Lab::Lab() = default;

Lab::~Lab() {
  // A future from std::async waits for its thread when it is destroyed. With the gate still closed
  // that thread could never end, so the gate is opened first.
  if (held_.valid()) {
    standin::Release(kHeldAt);
    held_.wait();
  }
}

std::vector<Event> Lab::Possible() const {
  std::vector<Event> possible;
  for (int k = 0; k < kEvents; ++k) {
    // Needs the events to be numbered from 0 to kEvents - 1 without gaps. An event added to the
    // enumeration is never offered unless kEvents grows with it.
    const auto event = static_cast<Event>(k);
    bool can = true;
    switch (event) {
      case Event::kOpenStore: can = programStore_ == 0; break;
      case Event::kCloseStore: can = programStore_ != 0; break;
      case Event::kStoreChange: can = !storeChanged_; break;
      case Event::kDeviceChange: can = !devicesChanged_; break;
      case Event::kVisaChange: can = !visaChanged_; break;
      case Event::kHeldRequest: can = !held_.valid(); break;
      case Event::kHeldRequestEnds: can = held_.valid(); break;
      case Event::kDeviceWalkStep: can = standin_backends::StepHeld(Library::Modular) > 0; break;
      case Event::kVisaWalkStep: can = standin_backends::StepHeld(Library::Visa) > 0; break;
      // Requests, releases, device queries and the session toggle can happen at any time.
      default: break;
    }
    if (can) possible.push_back(event);
  }
  return possible;
}

// The five values are read one after another, so they describe a single moment only while the
// workers stand still. bindingOpened is not filled in here, because it takes two looks; Apply sets
// it.
Seen Lab::Look() const {
  const auto& walk = catalogue::ModularInstrumentTask();
  const auto& visa = catalogue::VisaTask();
  return {.walkRunning = walk.IsBusy(),
          .walkWanted = walk.IsWanted(),
          .visaRunning = visa.IsBusy(),
          .visaWanted = visa.IsWanted(),
          .sessionOpen = backend::CurrentModularSession() != 0};
}

void Lab::Violation(std::string what) { violations_.push_back(std::move(what)); }

void Lab::Apply(Event event) {
  const Seen before = Look();
  switch (event) {
    case Event::kRequestChanged: Request(0); break;
    case Event::kRequestAll: Request(1); break;
    case Event::kRequestAsItStands: Request(2); break;
    case Event::kRelease:
      // The promises are told before the call and get the state it started from, since the release
      // itself changes that state.
      promises_.Release(before);
      ReleasingAppRef();
      break;
    case Event::kOpenStore: {
      IviConfigHandle store = nullptr;
      if (const int32_t status = IviIni_OpenIniFile(nullptr, &store); status != 0) {
        Violation("a program's store open answered " + std::to_string(status));
      }
      // Kept as a number, so that 0 can stand for no store and Quiet can look it up among the
      // library's open handles.
      programStore_ = reinterpret_cast<uintptr_t>(store);
      break;
    }
    case Event::kCloseStore: {
      promises_.SessionLetGo(before);
      const auto store = reinterpret_cast<IviConfigHandle>(programStore_);
      if (const int32_t status = IviIni_CloseIniFile(store, 0); status != 0) {
        Violation("the program's store close answered " + std::to_string(status));
      }
      programStore_ = 0;
      break;
    }
    case Event::kDeviceCount: {
      promises_.DeviceCount(before);
      int32_t devices = 0;
      if (const int32_t status = IviIni_GetNumberOfModularInstruments(nullptr, &devices); status != 0) {
        Violation("a device count answered " + std::to_string(status));
      }
      break;
    }
    case Event::kDeviceRead: {
      char name[256] = {};
      const int32_t status = IviIni_GetModularInstrumentName(nullptr, 0, name);
      // Index 0 is the first device even after a device change, because the new device is added at
      // the end.
      if (status != 0 || std::strcmp(name, kDevice1) != 0) {
        Violation("a device read answered " + std::to_string(status) + " with '" + name + "'");
      }
      break;
    }
    case Event::kStoreChange:
      storeChanged_ = true;
      standin_backends::ChangeScenario([](standin_backends::Scenario& lab) {
        lab.logicalNames.push_back(LogicalName(kName2));
        lab.configurationChanged = 1;
      });
      break;
    case Event::kDeviceChange:
      devicesChanged_ = true;
      promises_.DeviceChange();
      standin_backends::ChangeScenario([](standin_backends::Scenario& lab) {
        lab.devices.push_back(Device(kDevice2));
        lab.configurationCurrent = 0;
      });
      break;
    case Event::kVisaChange:
      visaChanged_ = true;
      standin_backends::ChangeScenario([](standin_backends::Scenario& lab) {
        lab.visaNames.push_back(kVisa2);
        lab.visaRefreshNeeded = 1;
      });
      break;
    case Event::kSessionChange: ToggleSession(); break;
    case Event::kHeldRequest: StartHeldRequest(); break;
    case Event::kHeldRequestEnds: EndHeldRequest(); break;
    case Event::kDeviceWalkStep: standin_backends::Step(Library::Modular); break;
    case Event::kVisaWalkStep: standin_backends::Step(Library::Visa); break;
  }
  // The second look has to wait for this: a worker still running could change the state between
  // two of its reads.
  Rest(Name(event));
  Seen after = Look();
  // True only when the event found no session and left one. An event that found one already open
  // does not count.
  after.bindingOpened = !before.sessionOpen && after.sessionOpen;
  // Has to precede After, so that the promises know of the binding when they judge the change.
  if (event == Event::kOpenStore || event == Event::kDeviceRead) promises_.BindingCall(after);
  promises_.After(before, after, &violations_);
}

void Lab::Request(int32_t mode) {
  lastAnswerListed_ = sessionListed_;  // the host answers this one's query
  const harness::Answer answer = harness::Ask(mode, BothKinds());
  if (answer.status != 0) {
    Violation("a mode-" + std::to_string(mode) + " request answered " +
              std::to_string(answer.status));
  }
}

void Lab::ToggleSession() {
  sessionListed_ = !sessionListed_;
  ListSession(sessionListed_);
}

void Lab::StartHeldRequest() {
  // Can be noted before the thread has run: Apply does not return until the request is held past
  // the host's answer or done, so no toggle can come between.
  lastAnswerListed_ = sessionListed_;
  // The async policy forces a separate thread. A deferred call would run only inside get(), on the
  // driver's thread, which passes the host's gate and would never be held.
  held_ = std::async(std::launch::async, [] {
    // Its back-end calls are a host thread's, not steps of a worker.
    const standin_backends::PassGates pass;
    return harness::Ask(0, standin::MakeControlAttributes(kVisaNamesOnly, std::nullopt)).status;
  });
}

void Lab::EndHeldRequest() {
  // The gate closes again only after get() has returned; closed sooner, it could catch the same
  // request at a later text read. get() also empties held_, which makes another held request
  // possible.
  standin::Release(kHeldAt);
  const uint32_t status = held_.get();
  standin::Hold(kHeldAt);
  if (status != 0) Violation("the held request answered " + std::to_string(status));
}

void Lab::Rest(const char* after) {
  // A task is at rest when it is idle or when its library has a call waiting at the step gate.
  // Busy without a held call means that it is still moving.
  const auto quiet = [](const catalogue::BackgroundTask& task, Library library) {
    return !task.IsBusy() || standin_backends::StepHeld(library) > 0;
  };
  // The held request is at rest if there is none, if it stands at the gate, or if it has finished.
  // The zero wait only asks whether it has finished and does not block.
  const bool rested = WaitUntil([&] {
    const bool held =
        !held_.valid() || standin::HeldCalls(kHeldAt) > 0 ||
        held_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    return held && quiet(catalogue::ModularInstrumentTask(), Library::Modular) &&
           quiet(catalogue::VisaTask(), Library::Visa);
  });
  if (!rested) {
    // Leaves held_ alone, because get() on a thread that is stuck would block the driver for good.
    Violation(std::string("after '") + after + "', a thread of the system never came to rest");
    return;
  }
  // A held request that the host gave no session to read ended by itself.
  if (held_.valid() && standin::HeldCalls(kHeldAt) == 0) {
    if (const uint32_t status = held_.get(); status != 0) {
      Violation("the held request answered " + std::to_string(status));
    }
  }
}

std::vector<std::string> Lab::Quiet() {
  // Taken while all is still held, as the "before" for the promises once the workers have run out.
  const Seen held = Look();
  standin_backends::StopStepping();
  // This closes the host's gate again, but the requests below are made on the driver's thread,
  // which passes it.
  if (held_.valid()) EndHeldRequest();
  if (!harness::WaitForIdleTasks()) Violation("a refresh never ended once every gate was open");
  promises_.After(held, Look(), &violations_);
  testing_clock::AdvanceCalendarSeconds(21);

  // The control asks until the list is whole; the host says "nothing changed" whenever
  // its sessions are as it last answered.
  harness::Answer answer;
  // Normally ends early, at the first answer without a searching row or with a failure. Later
  // rounds are for an answer given while a refresh it started was still running: the next round
  // asks after that refresh has ended.
  for (int round = 0; round < 3; ++round) {
    if (sessionListed_ == lastAnswerListed_) {
      standin::SetNoOpenSessionList(1);
    } else {
      // If the session was toggled once since the last answer, the first round lists it as it now
      // is, and the second can already say that nothing changed.
      ListSession(sessionListed_);
      lastAnswerListed_ = sessionListed_;
    }
    answer = harness::Ask(0, BothKinds());
    if (!harness::WaitForIdleTasks()) Violation("a refresh started once all was quiet never ended");
    if (answer.status != 0 || !Searching(answer)) break;
  }
  if (answer.status != 0) Violation("once all was quiet, a request answered " + std::to_string(answer.status));
  if (Searching(answer)) Violation("the searching row stays once all is quiet: " + Rows(answer));

  // The lists as the lab holds them.
  std::vector<std::string> names = {sessionListed_ ? kOpenRow : kName1};
  if (storeChanged_) names.push_back(kName2);
  names.push_back(kDevice1);
  std::vector<std::string> visa = {kVisa1};
  if (visaChanged_) visa.push_back(kVisa2);
  const auto expected = [&](bool withNewDevice) {
    std::vector<std::string> rows = names;
    if (withNewDevice) rows.push_back(kDevice2);
    rows.push_back("#-1");
    rows.insert(rows.end(), visa.begin(), visa.end());
    for (const char* row : {"#-1", "#3", "#2"}) rows.push_back(row);
    return rows;
  };
  const bool whole = answer.rows == expected(devicesChanged_);
  // A list that lacks the new device passes only if the promises allow old devices; every other
  // row still has to match.
  const bool oldDevices = devicesChanged_ && promises_.DevicesMayBeOld() &&
                          answer.rows == expected(false);
  if (answer.status == 0 && !whole && !oldDevices) {
    std::string want;
    for (const std::string& row : expected(devicesChanged_)) want += (want.empty() ? "" : ", ") + row;
    Violation("once all is quiet the list is " + Rows(answer) + ", not [" + want + "]");
  }
  if (catalogue::ModularInstrumentTask().IsWanted() || catalogue::VisaTask().IsWanted()) {
    Violation("a refresh is still wanted once all is quiet");
  }

  // At most one session, and it is the process's; none when nothing may open one.
  const uint32_t session = backend::CurrentModularSession();
  const std::vector<uint32_t> sessions = standin_backends::OpenSessions();
  if (promises_.SessionExpected()) {
    // Comparing the whole list catches a second open session as well as a single one that is not
    // the session the process holds.
    if (session == 0 || sessions != std::vector<uint32_t>{session}) {
      Violation("a session should be open and the process's only one: the process holds " +
                std::to_string(session) + ", the library has " + std::to_string(sessions.size()) +
                " open");
    }
  } else if (session != 0 || !sessions.empty()) {
    Violation("no session should be open: the process holds " + std::to_string(session) +
              ", the library has " + std::to_string(sessions.size()) + " open");
  }
  // At most one handle of the system's own, the one it holds; the program's still open.
  std::vector<uint64_t> own = standin_backends::OpenHandles();
  // Takes the program's handle out of the list, so that only the system's own remain for the check
  // below. With no program store nothing is removed, and the next line ignores the result.
  const bool programsOpen = std::erase(own, programStore_) == 1;
  if (programStore_ != 0 && !programsOpen) Violation("the program's store was closed under it");
  const auto handle = reinterpret_cast<uintptr_t>(backend::CurrentConfigurationHandle());
  // A system that holds no handle must leave the list empty; otherwise its one handle must be all
  // that is left.
  if (own != (handle != 0 ? std::vector<uint64_t>{handle} : std::vector<uint64_t>{})) {
    Violation("the system holds " + std::to_string(own.size()) +
              " store handles open, not just the one it uses");
  }

  // Nothing closed twice, used once closed, or closed under a call.
  for (const standin_backends::Call& call : standin_backends::Calls()) {
    // A call with no recorded result counts as 0 here.
    const int32_t result = call.result.value_or(0);
    if (result == standin_backends::kBadSession || result == standin_backends::kBadHandle ||
        result == standin_backends::kBadList) {
      Violation(call.entryPoint + " went through a session, handle or list no longer open");
    }
  }
  for (const std::string& fault : standin_backends::CallFaults()) Violation("closed under a call: " + fault);
  if (const std::string host = standin::FaultReport(); !host.empty()) Violation("host: " + host);
  // Includes what Apply and Rest noted during the sequence, not only the findings of this last
  // check.
  return violations_;
}

}  // namespace explorer
