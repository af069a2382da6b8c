// `explain NAME`: which source holds a name, whether the control's display filter and
// type class keep it and by which rule, whether a session marks it open, and where the
// plug-in's answer puts it. The rules are the control's (the names are compared
// ignoring the case of A to Z); the place is read from a real answer, and a place that
// the rules do not predict is reported as such.
#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "tools/inspector/Commands.h"
#include "tools/inspector/Control.h"
#include "tools/inspector/ControlRules.h"
#include "tools/inspector/SystemText.h"
#include "tools/inspector/Walk.h"

namespace inspector {
namespace {

// A source that holds the name, and what the filters make of it.
struct Holder {
  Group group = Group::Session;
  std::string description;  // for a person
  // Holds what identifies the entry; RunExplain adds "rules" and "kept" to a copy when it prints
  // JSON.
  nlohmann::json facts;     // for a script
  std::vector<Rule> rules;
  // One hiding rule is enough to lose the name. A holder without rules would count as kept.
  bool Kept() const {
    for (const Rule& rule : rules) {
      if (!rule.keeps) return false;
    }
    return true;
  }
};

// Goes through all three sources without stopping at a match, because the same name may stand in
// several, or more than once in one. The result is ordered logical names, modular instruments,
// VISA names. Each holder gets its rules here, so callers need only ask Kept().
std::vector<Holder> Holders(const Options& options, const Lab& sources, const std::string& name) {
  std::vector<Holder> holders;
  for (const LabLogicalName& e : sources.logicalNames) {
    // The holder reports the source's own spelling, which may differ in case from the name asked
    // for.
    if (!SameName(e.name, name)) continue;
    holders.push_back({Group::Logical,
                       "the logical name " + e.name + " of the configuration store (VI " + e.vi +
                           ", driver " + e.driver + ", class " + e.driverClass + ", prefix " +
                           e.prefix + ")",
                       {{"group", "logical"},
                        {"name", JsonText(e.name)},
                        {"vi", JsonText(e.vi)},
                        {"driver", JsonText(e.driver)},
                        {"class", JsonText(e.driverClass)},
                        {"prefix", JsonText(e.prefix)}},
                       {DisplayRule(options, false), LogicalTypeRule(options, e)}});
  }
  // Modular instruments share the display bit of the logical names, hence `false` for visa, but
  // have a type class rule of their own.
  for (const LabDevice& d : sources.devices) {
    if (!SameName(d.name, name)) continue;
    holders.push_back({Group::Modular,
                       "the modular instrument " + d.name + " (class " + d.deviceClass +
                           ", prefix " + d.prefix + ")",
                       {{"group", "modular"},
                        {"name", JsonText(d.name)},
                        {"class", JsonText(d.deviceClass)},
                        {"prefix", JsonText(d.prefix)}},
                       {DisplayRule(options, false), DeviceTypeRule(options, d)}});
  }
  for (const std::string& visa : sources.visaNames) {
    if (!SameName(visa, name)) continue;
    holders.push_back({Group::Visa,
                       "the VISA resource " + visa,
                       {{"group", "visa"}, {"name", JsonText(visa)}},
                       {DisplayRule(options, true), VisaTypeRule()}});
  }
  return holders;
}

// The names of the sources and sessions closest to `name`: the same once the digits are
// taken out, ignoring case (DMM3 for DMM2, Scope12 for scope1).
std::vector<std::string> Closest(const Lab& sources, const std::vector<std::string>& sessions,
                                 const std::string& name) {
  // Only digits are dropped; letters, punctuation and blanks stay. A name made of digits alone has
  // an empty key and so is close only to other such names.
  const auto key = [](const std::string& text) {
    std::string letters;
    for (const char c : text) {
      if (c < '0' || c > '9') letters += c;
    }
    return letters;
  };
  // Sessions come first, then logical names, devices and VISA names, and the result keeps that
  // order, which matters when the printed list is cut short.
  std::vector<std::string> all = sessions;
  for (const LabLogicalName& e : sources.logicalNames) all.push_back(e.name);
  for (const LabDevice& d : sources.devices) all.push_back(d.name);
  all.insert(all.end(), sources.visaNames.begin(), sources.visaNames.end());
  std::vector<std::string> closest;
  std::unordered_set<std::string> seen;
  const std::string wanted = key(name);
  for (const std::string& candidate : all) {
    // The key is compared first, so `seen` takes in only names that are listed. It compares exact
    // spellings: a name held twice is listed once, but DMM3 and dmm3 are both listed.
    if (SameName(key(candidate), wanted) && seen.insert(candidate).second) {
      closest.push_back(candidate);
    }
  }
  return closest;
}

// One row of the answer that the name stands in.
struct Place {
  // Counted from 0, as JSON gives it; the text for a person adds 1.
  size_t row = 0;  // index into the answer's rows
  bool visaPart = false;
  // None when the row could not be traced to a source, which is not the same as Group::Session.
  std::optional<Group> source;
  // Empty when no name of the same part stands on that side.
  std::string before, after;  // the neighbouring names
};

// Every row named like `name` (ignoring case): a name may stand in several, one for each
// entry of the sources that the control keeps.
std::vector<Place> FindPlaces(const Answer& answer, const Lab& sources, const Options& options,
                              const std::string& name) {
  const std::vector<Row>& rows = answer.rows;
  // Both vectors are read with the index of the row, so they must be made from these same rows,
  // unsorted and unfiltered.
  const std::vector<bool> visaPart = VisaPart(rows, sources, options.shown);
  const std::vector<std::optional<Group>> groups = RowGroups(rows, sources, options);
  std::vector<Place> places;
  for (size_t at = 0; at < rows.size(); ++at) {
    // The kind is tested first because only then is the row's name dereferenced; other kinds of
    // row are passed over.
    if (rows[at].kind != RowKind::Name || !SameName(*rows[at].name, name)) continue;
    Place place;
    place.row = at;
    place.visaPart = visaPart[at];
    place.source = groups[at];
    // A neighbour must be a name in the same part of the list. The last of the plain names
    // therefore has no "before ..." even if VISA names follow it.
    const auto neighbour = [&](size_t i) {
      return rows[i].kind == RowKind::Name && visaPart[i] == place.visaPart;
    };
    // The index is unsigned, so it is tested and then lowered: from row 2 the loop visits 1 and 0,
    // and from row 0 it does not run at all.
    for (size_t i = at; i-- > 0;) {
      if (neighbour(i)) {
        place.before = *rows[i].name;
        break;
      }
    }
    for (size_t i = at + 1; i < rows.size(); ++i) {
      if (neighbour(i)) {
        place.after = *rows[i].name;
        break;
      }
    }
    places.push_back(std::move(place));
  }
  return places;
}

// "the logical name", "the modular instrument", ... of a row's source.
const char* SourceWords(std::optional<Group> source) {
  if (!source) return "a source not known";
  switch (*source) {
    case Group::Logical:
      return "the logical name";
    case Group::Modular:
      return "the modular instrument";
    case Group::Visa:
      return "the VISA resource";
    case Group::Session:
      // Session shares the return after the switch.
      break;
  }
  return "the open session alone";
}

}  // namespace

// Compares two views of one name: what the rules make of the sources, and where the plug-in's real
// answer puts it. A failed look ends the command before anything is printed; otherwise the full
// answer is printed first and the exit code settled afterwards.
int RunExplain(const Options& options, const PluginExports& plugin, const Report& report,
               const std::vector<std::string>& labSessions) {
  // The sessions have to be in place before Look asks, since the answer marks open names by them.
  const std::vector<std::string> sessions = HoldOpenSessions(options, labSessions);
  const Lab sources = WalkAll(plugin);
  Control control(options, plugin);
  std::string error;
  // No callbacks are passed, so the wait for a growing list is silent and only the complete answer
  // is used.
  const std::optional<Answer> answer = control.Look(options.mode, &error);
  if (!answer) return report.Fail(kExitFailed, error);

  const std::string& name = options.name;
  std::vector<Holder> holders = Holders(options, sources, name);
  // HoldOpenSessions has already merged names that differ only in case, so this finds one session
  // at most.
  std::vector<std::string> open;
  for (const std::string& session : sessions) {
    if (SameName(session, name)) open.push_back(session);
  }
  // A session on a name that no source holds is added to the names, marked open, and
  // no filter narrows it.
  if (holders.empty() && !open.empty()) {
    holders.push_back({Group::Session,
                       "only the open session " + open.front() + ": no source holds the name",
                       {{"group", "session"}, {"name", JsonText(open.front())}},
                       {{"display filter", true, "a session on a name that no source holds is "
                                                 "always added to the names, marked open"}}});
  }
  // One kept holder is enough. A name held by a hidden VISA resource and a shown logical name is
  // still expected in the list.
  bool kept = false;
  for (const Holder& holder : holders) kept = kept || holder.Kept();
  const std::vector<Place> places = FindPlaces(*answer, sources, options, name);
  // True when both views say the same: expected and found, or not expected and not found. Only
  // presence is compared, not the number of rows or their order.
  const bool agrees = kept == !places.empty();
  // Looked for only when neither a source nor a session holds the name. A name that a filter hides
  // was spelt correctly and needs no suggestions.
  const std::vector<std::string> closest =
      holders.empty() ? Closest(sources, sessions, name) : std::vector<std::string>{};
  std::vector<std::string> where;
  for (const Place& place : places) {
    const Row& row = answer->rows[place.row];
    where.push_back("row " + std::to_string(place.row + 1) + " of " +
                    std::to_string(answer->rows.size()) + ", among " +
                    (place.visaPart ? "the VISA names" : "the names") +
                    (place.before.empty() ? ", first" : ", after " + place.before) +
                    (place.after.empty() ? "" : ", before " + place.after) +
                    (row.open ? ", marked open" : "") + ": " + SourceWords(place.source) + " " +
                    *row.name);
  }
  // Gives the text output a line for "in the list" even when no row has the name.
  if (where.empty()) {
    where.push_back("no (the answer has " + std::to_string(answer->rows.size()) + " rows)");
  }

  if (report.Json()) {
    nlohmann::json holderList = nlohmann::json::array();
    for (const Holder& holder : holders) {
      // A copy, because the holders are const here.
      nlohmann::json facts = holder.facts;
      nlohmann::json rules = nlohmann::json::array();
      for (const Rule& rule : holder.rules) {
        rules.push_back(
            {{"filter", rule.filter}, {"keeps", rule.keeps}, {"reason", JsonText(rule.reason)}});
      }
      facts["rules"] = rules;
      facts["kept"] = holder.Kept();
      holderList.push_back(std::move(facts));
    }
    nlohmann::json openList = nlohmann::json::array();
    for (const std::string& session : open) openList.push_back(JsonText(session));
    nlohmann::json closestList = nlohmann::json::array();
    for (const std::string& other : closest) closestList.push_back(JsonText(other));
    nlohmann::json rowList = nlohmann::json::array();
    for (const Place& place : places) {
      const Row& row = answer->rows[place.row];
      // The row counts from 0 here, while the text says "row 1" for the same place. An untraced
      // source becomes a null group.
      rowList.push_back({{"row", place.row},
                         {"part", place.visaPart ? "visa" : "names"},
                         {"name", JsonText(*row.name)},
                         {"group", place.source ? nlohmann::json(GroupName(*place.source))
                                                : nlohmann::json()},
                         {"open", row.open}});
    }
    // "row" and "part" describe the first place alone and are null when there is none; "rows"
    // carries them all.
    const Place* first = places.empty() ? nullptr : &places.front();
    report.PrintAnswer(
        {{"name", JsonText(name)},
         {"holders", holderList},
         {"sessions", openList},
         {"kept", kept},
         {"row", first ? nlohmann::json(first->row) : nlohmann::json()},
         {"part", first ? nlohmann::json(first->visaPart ? "visa" : "names") : nlohmann::json()},
         {"rows", rowList},
         {"rowCount", answer->rows.size()},
         {"agrees", agrees},
         {"closest", closestList}});
  } else {
    std::printf("%s\n", name.c_str());
    if (holders.empty()) std::printf("  held by: no source and no open session\n");
    for (const Holder& holder : holders) {
      std::printf("  held by: %s\n", holder.description.c_str());
      for (const Rule& rule : holder.rules) {
        std::printf("    %s: %s: %s\n", rule.filter.c_str(), rule.keeps ? "keeps it" : "hides it",
                    rule.reason.c_str());
      }
    }
    if (open.empty()) {
      std::printf("  open session: none\n");
    } else {
      for (const std::string& session : open) {
        // Compares exactly, so the remark appears only when the session's spelling differs in case
        // from the name as typed.
        std::printf("  open session: %s%s\n", session.c_str(),
                    session == name ? "" : " (the same name ignoring case)");
      }
    }
    for (const std::string& line : where) std::printf("  in the list: %s\n", line.c_str());
    if (!closest.empty()) {
      // A screenful at most: a big lab can hold thousands that differ only in digits.
      constexpr size_t kShown = 10;
      std::string list;
      for (size_t i = 0; i < closest.size() && i < kShown; ++i) {
        list += (list.empty() ? "" : ", ") + closest[i];
      }
      // With 13 close names, ten are printed, followed by "and 3 more".
      if (closest.size() > kShown) {
        list += ", and " + std::to_string(closest.size() - kShown) + " more (--json lists all)";
      }
      std::printf("  closest names: %s\n", list.c_str());
    } else if (holders.empty()) {
      std::printf("  closest names: none (none differs only in case or digits)\n");
    }
    // Pushes the answer out before the notes and errors that may follow it.
    std::fflush(stdout);
  }
  // A disagreement is only noted; it does not change the exit code.
  if (!agrees) {
    report.Note(std::string("the plug-in's answer does not follow these rules: it ") +
                (places.empty() ? "leaves out" : "lists") + " the name");
  }
  // This is asked before the check for an unheld name, so a back-end failure sets the exit code
  // when both apply.
  if (const std::optional<int> failed = NoBackendFailure(report)) return *failed;
  // The answer has been printed by now, closest names included. A name that is held but hidden
  // does not fail: explaining why it is hidden is a successful run.
  if (holders.empty()) {
    return report.Fail(kExitFailed, "no source and no open session holds " + name);
  }
  return kExitOk;
}

}  // namespace inspector
