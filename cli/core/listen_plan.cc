/*
 * Turns ListenOptions into a ListenPlan. Every check adds to one Problems instead of stopping, so
 * all the mistakes are reported together in one failure at the end.
 */
#include "cli/core/listen_plan.h"

#include <iterator>
#include <string>

#include "cli/core/platform.h"
#include "cli/util/problems.h"
#include "cli/util/translate.h"

namespace qitong::cli {

Result<ListenPlan> MakeListenPlan(const ListenOptions& options,
                                  Lookups& lookups) {
  Problems problems;
  // Asking for --raw where frames cannot be read is a problem, not a silent fall back to UDP.
  if (!platform::kFrames && options.raw) {
    problems.Add(Format(Tr("{0}; listen for UDP instead"),
                        Tr(platform::kWhyNoFrames.data())));
  }
  ListenPlan plan;
  // Each bad --port adds a problem; the good ones are still kept.
  for (const std::string& text : options.ports) {
    if (const std::optional<std::uint16_t> port =
            ValueOrProblem(ParsePort(text, "--port"), problems)) {
      plan.ports.push_back(*port);
    }
  }
  // The default ports apply only when no --port was given. Ports that were all invalid still fail,
  // through their problems.
  if (options.ports.empty()) {
    plan.ports.assign(std::begin(kListenPorts), std::end(kListenPorts));
  }
  if (!options.mac.empty()) {
    plan.only = ParseMac(options.mac);
    if (!plan.only) {
      problems.Add(Format(Tr("--mac {0} is not a MAC address ({1})"),
                          Quoted(options.mac), MacForms()));
    }
  }
  if (!options.timeout_s.empty()) {
    if (const std::optional<std::int64_t> seconds = Number(
            options.timeout_s, "--timeout", 1, kMaxListenTimeoutS, problems)) {
      // For example, --timeout 30 gives 30000; without --timeout the plan keeps -1.
      plan.timeout_ms = *seconds * 1000;
    }
  }
  // The interface is looked up even after earlier problems, so its problem joins the others.
  plan.chosen = ChosenInterface(options.interface_name, lookups, problems);
  if (!problems.empty()) return problems.AsFailure();
  return plan;
}

}  // namespace qitong::cli
