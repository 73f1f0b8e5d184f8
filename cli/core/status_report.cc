/*
 * Formats what status prints: round-trip times, state words, one line per target, and an aligned
 * table. Alignment rests on DisplayWidth, which decodes UTF-8 by hand and counts terminal columns
 * from a few code point ranges, so names in wide scripts still line up. Host names go through
 * Escaped both before they are shown and before they are measured.
 */
#include "cli/core/status_report.h"

#include <algorithm>
#include <array>
#include <utility>

#include "cli/core/ipv4.h"
#include "cli/core/parse.h"
#include "cli/util/translate.h"

namespace qitong::cli {
namespace {

// The code point starting at `at` and its length; a stray byte counts
// as one (Escaped text has none).
std::pair<char32_t, std::size_t> Decode(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(at);
  const std::size_t length = lead < 0x80             ? 1
                             : (lead & 0xE0) == 0xC0 ? 2
                             : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0 ? 4
                                                     : 1;
  // An invalid lead byte, or a sequence cut off by the end of the text, counts as one code point
  // of that byte's value, so the walk always moves forward.
  if (length == 1 || at + length > text.size()) return {lead, 1};
  // "é" is C3 A9: the lead C3 gives length 2 and C3 & 0x1F = 3; then 3 << 6 | (A9 & 0x3F) = 0xC0 |
  // 0x29 = 0xE9.
  auto code = static_cast<char32_t>(lead & (0x7Fu >> length));
  for (std::size_t i = 1; i < length; ++i) {
    code = static_cast<char32_t>(code << 6 | (byte(at + i) & 0x3Fu));
  }
  return {code, length};
}

// A short list of ranges, not full Unicode tables; any code point outside these ranges counts as
// one column.
bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
         (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool IsCombining(char32_t c) {
  // Includes zero-width spaces and joiners (200B–200F) and variation selectors, which take no
  // column either.
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0xFE00 && c <= 0xFE0F);
}

std::string Padded(const std::string& text, std::size_t width) {
  // Pads by display width, not bytes. The min keeps the subtraction from wrapping when the text is
  // already wider.
  return text + std::string(width - std::min(width, DisplayWidth(text)), ' ');
}

}  // namespace

std::string FormatRtt(std::int64_t rtt_us) {
  // Values that would show as "100.0 ms" in tenths switch to whole milliseconds. 99 950 µs gives
  // "100 ms"; 99 949 gives tenths 999, so "99.9 ms".
  if (rtt_us >= 99'950) return std::to_string((rtt_us + 500) / 1000) + " ms";
  // Tenths, rounded half up.
  const std::int64_t tenths = (rtt_us + 50) / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
         " ms";
}

std::string_view StateName(TargetState state) {
  // Fixed, untranslated words, unlike StateText below.
  return state == TargetState::kUp ? "up" : "down";
}

std::string_view StateText(TargetState state) {
  return state == TargetState::kUp ? Tr("up") : Tr("down");
}

std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto [code, length] = Decode(text, at);
    at += length;
    width += IsCombining(code) ? 0u : IsWide(code) ? 2u : 1u;
  }
  return width;
}

namespace {

// A name not looked up yet has no address to show.
std::string AddressColumn(const StatusTarget& target) {
  return target.found ? FormatIpv4(target.address) : "-";
}

}  // namespace

std::string StatusLine(const StatusTarget& target, const Verdict& verdict) {
  std::string line = Escaped(target.host) + " " + AddressColumn(target) + " " +
                     std::string(StateText(verdict.state));
  if (verdict.state == TargetState::kUp) {
    line += " " + FormatRtt(verdict.rtt_us);
  }
  return line + "\n";
}

std::string StatusTable(const std::vector<StatusTarget>& targets,
                        const std::vector<Verdict>& verdicts) {
  // The MAC column, header included, appears only if some target has a MAC; otherwise it is
  // skipped when lines are joined.
  const bool macs =
      std::any_of(targets.begin(), targets.end(),
                  [](const StatusTarget& t) { return t.mac.has_value(); });
  using Row = std::array<std::string, 5>;
  std::vector<Row> rows;
  rows.reserve(targets.size() + 1);
  rows.push_back({Tr("HOST"), Tr("ADDRESS"), macs ? Tr("MAC") : "", Tr("STATE"),
                  Tr("TIME")});
  std::size_t up = 0;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const StatusTarget& target = targets[i];
    // Verdicts are matched to targets by index, so `verdicts` must be at least as long as
    // `targets`.
    const Verdict& verdict = verdicts[i];
    const bool is_up = verdict.state == TargetState::kUp;
    up += is_up ? 1 : 0;
    rows.push_back({Escaped(target.host), AddressColumn(target),
                    target.mac ? FormatMac(*target.mac) : "",
                    std::string(StateText(verdict.state)),
                    is_up ? FormatRtt(verdict.rtt_us) : ""});
  }
  // Widths cover the header and every row, so a long header or a long host sets its column's
  // width.
  std::array<std::size_t, 5> widths{};
  for (const Row& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
  }
  std::string out;
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c == 2 && !macs) continue;
      line += (line.empty() ? "" : "  ") + Padded(row[c], widths[c]);
    }
    // Drops padding after the last shown column, such as a down row's empty TIME cell.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  out +=
      Format(TrN("{0} of {1} host up", "{0} of {1} hosts up", targets.size()),
             up, targets.size()) +
      "\n";
  return out;
}

}  // namespace qitong::cli
