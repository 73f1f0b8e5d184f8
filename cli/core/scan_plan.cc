/*
 * Works out a scan before anything is sent. ReadSettings turns the options into ProbeSettings,
 * SubnetsOf lists the subnets that have a broadcast address, and --interface narrows them. Then
 * either every allowed subnet or each given range is checked and added to a Segments builder keyed
 * by interface, network and prefix. Every problem is collected in one Problems rather than
 * stopping at the first. Only when there are none are the segments sorted, de-duplicated and
 * stripped of empty ones, and the plan returned.
 */
#include "cli/core/scan_plan.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "cli/core/ipv4.h"
#include "cli/util/problems.h"
#include "cli/util/translate.h"

namespace qitong::cli {
namespace {

// "65,534": the counts people read in messages.
std::string Grouped(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits after it: 131072 has 6
    // digits, so one comma goes before the fourth, giving 131,072.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// A subnet with a broadcast address, on an interface that carries them.
struct Subnet {
  const ListedInterface* owner = nullptr;
  std::uint32_t address = 0;  // ours on it
  int prefix = 0;
  std::uint32_t network = 0;
  std::uint32_t broadcast = 0;
};

std::vector<Subnet> SubnetsOf(const std::vector<ListedInterface>& interfaces) {
  std::vector<Subnet> subnets;
  for (const ListedInterface& entry : interfaces) {
    // Down, loopback and non-broadcast interfaces are skipped whole; an address for which
    // DirectedBroadcast gives nothing is skipped alone.
    if (!entry.up || entry.loopback || !entry.broadcast) continue;
    for (const ListedInterface::Ipv4& ipv4 : entry.ipv4) {
      const std::optional<std::uint32_t> broadcast =
          DirectedBroadcast(ipv4.address, ipv4.prefix);
      if (!broadcast) continue;
      subnets.push_back({&entry, ipv4.address, ipv4.prefix,
                         ipv4.address & PrefixMask(ipv4.prefix), *broadcast});
    }
  }
  return subnets;
}

bool IsOwnAddress(const ListedInterface& entry, std::uint32_t address) {
  return std::any_of(entry.ipv4.begin(), entry.ipv4.end(),
                     [address](const ListedInterface::Ipv4& own) {
                       return own.address == address;
                     });
}

// Why a range of `prefix` is too wide to ask, if it is: "wider than a
// /16 (131,072 addresses)"; `beyond_any` when even --large does not help.
std::optional<std::string> WhyTooWide(int prefix, bool large,
                                      bool& beyond_any) {
  // 64-bit, so that prefix 0 (1 << 32) does not overflow.
  const std::uint64_t addresses = std::uint64_t{1} << (32 - prefix);
  beyond_any = prefix < kWidestScanPrefix;
  // A prefix below kWidestScanPrefix is refused even with --large; from there up to
  // kWidestPrefixWithoutLarge it passes only with --large; anything narrower always passes.
  if (!beyond_any && (prefix >= kWidestPrefixWithoutLarge || large)) {
    return std::nullopt;
  }
  const int limit = beyond_any ? kWidestScanPrefix : kWidestPrefixWithoutLarge;
  return Format(Tr("wider than a /{0} ({1} addresses)"), limit,
                Grouped(addresses));
}

class Segments {
 public:
  ScanSegment& For(const Subnet& subnet) {
    for (ScanSegment& segment : segments_) {
      // Two ranges in the same subnet of the same interface share one segment; the first to arrive
      // sets its fields.
      if (segment.index == subnet.owner->index &&
          segment.network == subnet.network &&
          segment.prefix == subnet.prefix) {
        return segment;
      }
    }
    ScanSegment& segment = segments_.emplace_back();
    segment.interface_name = subnet.owner->name;
    segment.index = subnet.owner->index;
    segment.mac = subnet.owner->mac;
    segment.source = subnet.address;
    segment.network = subnet.network;
    segment.prefix = subnet.prefix;
    segment.broadcast = subnet.broadcast;
    return segment;
  }

  // The hosts' addresses of [first, last] within the subnet: not its own
  // address nor its broadcast, nor this machine's.
  void Add(const Subnet& subnet, std::uint32_t first, std::uint32_t last,
           std::string text) {
    ScanSegment& segment = For(subnet);
    // The text is kept even when no address of it is left; a segment emptied this way is dropped
    // later by MakeScanPlan.
    segment.ranges.push_back(std::move(text));
    for (std::uint64_t address = std::max(first, subnet.network + 1);
         address <= std::min(last, subnet.broadcast - 1); ++address) {
      const auto host = static_cast<std::uint32_t>(address);
      if (!IsOwnAddress(*subnet.owner, host)) segment.addresses.push_back(host);
    }
  }

  // The segments, each one's addresses sorted and each once.
  std::vector<ScanSegment> Sorted() && {
    // Overlapping ranges add an address more than once, and sorting then std::unique leaves each
    // once; the method is callable only on an rvalue, as it moves the segments out.
    for (ScanSegment& segment : segments_) {
      std::sort(segment.addresses.begin(), segment.addresses.end());
      segment.addresses.erase(
          std::unique(segment.addresses.begin(), segment.addresses.end()),
          segment.addresses.end());
    }
    return std::move(segments_);
  }

 private:
  std::vector<ScanSegment> segments_;
};

const Subnet* Containing(const std::vector<Subnet>& subnets,
                         std::uint32_t address) {
  for (const Subnet& subnet : subnets) {
    // Returns the first subnet in list order whose network holds the address, so with overlapping
    // subnets the earlier one wins.
    if ((address & PrefixMask(subnet.prefix)) == subnet.network) return &subnet;
  }
  return nullptr;
}

// Why `text` (first to last) is on no subnet it may be scanned on.
std::string WhyNotConnected(const std::string& text, const Ipv4Range& range,
                            const std::vector<Subnet>& allowed,
                            const std::vector<Subnet>& every,
                            const std::string& chosen,
                            const RouteInterface& route_interface) {
  // An end on an allowed subnet means the range runs past that subnet.
  for (const Subnet* subnet :
       {Containing(allowed, range.first), Containing(allowed, range.last)}) {
    if (subnet != nullptr) {
      return Format(Tr("{0} is wider than {1}'s subnet {2}: scan the "
                       "subnet, or a part of it"),
                    Quoted(text), Escaped(subnet->owner->name),
                    FormatCidr(subnet->network, subnet->prefix));
    }
  }
  // With no --interface, allowed is every, so this finds nothing the first check did not; it only
  // answers when --interface ruled the subnet out.
  if (const Subnet* other = Containing(every, range.first)) {
    return Format(Tr("{0} is on {1}'s subnet {2}, not on {3}'s: name "
                     "--interface {1} or leave it out"),
                  Quoted(text), Escaped(other->owner->name),
                  FormatCidr(other->network, other->prefix), Escaped(chosen));
  }
  // Last, whether the first address has a route at all, so the message can name the interface it
  // would leave by.
  const std::optional<std::string> way = route_interface(range.first);
  return way ? Format(Tr("{0} is not on a directly connected subnet: a "
                         "routed host's MAC address cannot be learned from "
                         "here (it would leave by {1}, for a router to pass "
                         "on)"),
                      Quoted(text), Escaped(*way))
             : Format(Tr("{0} is not on a directly connected subnet: a "
                         "routed host's MAC address cannot be learned from "
                         "here (there is no route to it)"),
                      Quoted(text));
}

// A single address that is no host's to ask.
std::optional<std::string> WhyNotAHost(const std::string& text,
                                       std::uint32_t address,
                                       const Subnet& subnet) {
  const std::string cidr = FormatCidr(subnet.network, subnet.prefix);
  // Checked only for a /32; wider ranges just leave these addresses out in Segments::Add.
  if (address == subnet.broadcast) {
    return Format(Tr("{0} is the broadcast address of {1}, not a host's"),
                  Quoted(text), cidr);
  }
  if (address == subnet.network) {
    return Format(Tr("{0} is the address of the subnet {1} itself, not a "
                     "host's"),
                  Quoted(text), cidr);
  }
  if (IsOwnAddress(*subnet.owner, address)) {
    return Format(Tr("{0} is this machine's own address on {1}"), Quoted(text),
                  Escaped(subnet.owner->name));
  }
  return std::nullopt;
}

std::optional<ProbeSettings> ReadSettings(const ScanOptions& options,
                                          Problems& problems) {
  // All three are read before any failure returns, so each bad option gets its own problem.
  const auto rate = Number(options.rate, "--rate", 1, kMaxScanRate, problems);
  const auto retries =
      Number(options.retries, "--retries", 0, kMaxScanRetries, problems);
  const auto reply_ms =
      Number(options.reply_ms, "--reply-timeout", 1, kMaxScanTryMs, problems);
  if (!rate || !retries || !reply_ms) return std::nullopt;
  ProbeSettings settings;
  // Only the pace bounds what is in flight: an ARP request holds nothing.
  settings.parallel = std::numeric_limits<int>::max();
  // Integer microseconds between sends: --rate 250 gives 4000 us.
  settings.pace_us = 1'000'000 / *rate;
  // --retries 2 makes 3 tries.
  settings.tries = static_cast<int>(*retries) + 1;
  settings.try_us = *reply_ms * 1000;
  // Most of a subnet is silent: ask everyone once before asking again.
  settings.retries_first = false;
  return settings;
}

}  // namespace

Result<Ipv4Range> ParseIpv4Range(std::string_view text) {
  const std::size_t slash = text.find('/');
  // With no slash, substr(0, npos) is the whole text and the prefix stays 32.
  const std::optional<std::uint32_t> address = ParseIpv4(text.substr(0, slash));
  if (!address) {
    return Fail(Format(Tr("{0} is not an IPv4 address or range (192.0.2.7, "
                          "192.0.2.0/24)"),
                       Quoted(text)));
  }
  Ipv4Range range;
  if (slash != std::string_view::npos) {
    Result<std::int64_t> prefix =
        ParseInteger(text.substr(slash + 1), Tr("prefix length"), 0, 32);
    if (!prefix) return Fail(Quoted(text) + ": " + prefix.error());
    range.prefix = static_cast<int>(*prefix);
  }
  range.first = *address & PrefixMask(range.prefix);
  range.last = range.first | ~PrefixMask(range.prefix);
  return range;
}

std::int64_t ScanDeadlineUs(std::size_t addresses,
                            const ProbeSettings& settings) {
  // For 254 addresses, 3 tries, a 4000 us pace and 500000 us tries: 762 sends times 4000 is
  // 3,048,000, plus 1,500,000, plus 1,000,000, is 5,548,000 us.
  const auto sends = static_cast<std::int64_t>(addresses) * settings.tries;
  return sends * settings.pace_us + settings.tries * settings.try_us +
         1'000'000;
}

Result<ScanPlan> MakeScanPlan(const ScanOptions& options,
                              const std::vector<ListedInterface>& interfaces,
                              const RouteInterface& route_interface) {
  Problems problems;
  const std::optional<ProbeSettings> settings = ReadSettings(options, problems);

  const std::vector<Subnet> every = SubnetsOf(interfaces);
  std::vector<Subnet> allowed = every;
  const std::string& chosen = options.interface_name;
  if (!chosen.empty()) {
    Result<Interface> found = ChooseInterface(interfaces, chosen, "");
    // An unknown --interface stops at once, before any range is checked.
    if (!found) return Fail(found.error());
    // Only the chosen interface's subnets stay allowed; every keeps them all, for the messages.
    std::erase_if(allowed, [&found](const Subnet& subnet) {
      return subnet.owner->index != found->index;
    });
    if (allowed.empty()) {
      const auto entry = std::find_if(interfaces.begin(), interfaces.end(),
                                      [&found](const ListedInterface& e) {
                                        return e.index == found->index;
                                      });
      // The reason follows SubnetsOf's own tests in order: down first, then no broadcasts, else no
      // subnet with a broadcast address.
      return Fail(Format(
          !entry->up ? Tr("{0} is down")
          : entry->loopback || !entry->broadcast
              ? Tr("{0} carries no broadcasts: there is no segment to scan "
                   "on it")
              : Tr("{0} has no IPv4 subnet with a broadcast address"),
          Quoted(found->name)));
    }
  }

  Segments segments;
  std::vector<std::string> notes;
  if (options.ranges.empty()) {
    if (allowed.empty()) {
      return Fail(
          Tr("no interface that is up has an IPv4 subnet with a broadcast "
             "address: there is nothing to scan"));
    }
    // One wide network (a VPN's, say) leaves the LANs to scan.
    for (const Subnet& subnet : allowed) {
      const std::string cidr = FormatCidr(subnet.network, subnet.prefix);
      bool beyond_any = false;
      // A too-wide subnet becomes a note, not a problem, so a wide network beside a LAN still lets
      // the LAN be scanned.
      if (const auto why =
              WhyTooWide(subnet.prefix, options.large, beyond_any)) {
        notes.push_back(Format(
            beyond_any ? Tr("{0}'s subnet {1} is left out: it is {2}; name "
                            "the part of it to scan")
                       : Tr("{0}'s subnet {1} is left out: it is {2}; name "
                            "the part of it to scan, or give --large"),
            Escaped(subnet.owner->name), cidr, *why));
      } else {
        segments.Add(subnet, subnet.network, subnet.broadcast, cidr);
      }
    }
  }
  for (const std::string& text : options.ranges) {
    // Each failing range adds its problem and moves on, so one run reports them all.
    Result<Ipv4Range> range = ParseIpv4Range(text);
    if (!range) {
      problems.Add(range.error());
      continue;
    }
    bool beyond_any = false;
    if (const auto why = WhyTooWide(range->prefix, options.large, beyond_any)) {
      problems.Add(Format(
          beyond_any ? Tr("{0} is {1}, more than scan asks in one run: name "
                          "narrower ranges")
                     : Tr("{0} is {1}: name a narrower range, or give --large "
                          "to scan it all"),
          Quoted(text), *why));
      continue;
    }
    const Subnet* subnet = Containing(allowed, range->first);
    if (subnet == nullptr || Containing(allowed, range->last) != subnet ||
        subnet->prefix > range->prefix) {
      problems.Add(WhyNotConnected(text, *range, allowed, every, chosen,
                                   route_interface));
      continue;
    }
    if (range->prefix == 32) {
      if (auto why = WhyNotAHost(text, range->first, *subnet)) {
        problems.Add(std::move(*why));
        continue;
      }
    }
    segments.Add(*subnet, range->first, range->last, text);
  }
  // Problems from the settings and the ranges alike end here, before any plan is built.
  if (!problems.empty()) return problems.AsFailure();
  ScanPlan plan;
  plan.segments = std::move(segments).Sorted();
  // A segment can be left empty when its ranges held only this machine's addresses.
  std::erase_if(plan.segments, [](const ScanSegment& segment) {
    return segment.addresses.empty();
  });
  if (plan.segments.empty()) {
    // With notes, every subnet was too wide; the notes follow, one a line, to say which.
    std::string why = notes.empty()
                          ? Tr("no address to ask: the ranges hold only this "
                               "machine's own addresses")
                          : Tr("there is nothing to scan");
    for (const std::string& note : notes) why += "\n" + note;
    return Fail(why);
  }
  plan.notes = std::move(notes);
  plan.settings = *settings;
  return plan;
}

}  // namespace qitong::cli
