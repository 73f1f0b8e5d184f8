/*
 * Explains how a MAC text becomes a wake packet. It shows the text's bytes, each piece
 * SplitMacText cuts with its decimal value and byte, and the packet BuildWakePacket makes from it.
 * When the text is not the window's six-pair form, it adds the packet for the MAC that ProbableMac
 * finds. If ProbableMac finds none, it lists the forms that MacForms accepts.
 */
#include "cli/core/explain.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "cli/core/parse.h"
#include "cli/util/hex_dump.h"
#include "cli/util/translate.h"
#include "wake/wake_packet.h"

namespace qitong::cli {
namespace {

// The bytes between quotes; anything but printable ASCII as \xNN, since the
// text is code page 936 and the terminal is not.
std::string EscapedBytes(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
      // Quotes and backslashes are escaped too, so the quoted text stays unambiguous.
      AppendByteEscape(out, byte);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string MacWithDashes(const MacAddress& mac) {
  std::string text = FormatMac(mac);
  for (char& c : text) {
    if (c == ':') c = '-';
  }
  return text;
}

}  // namespace

bool IsWindowForm(std::string_view ansi_text) {
  // The window's form is 17 characters: six two-digit pairs and five separators.
  if (ansi_text.size() != 17) return false;
  const std::vector<std::string_view> pieces = SplitMacText(ansi_text);
  if (pieces.size() != 6) return false;
  for (const std::string_view piece : pieces) {
    if (piece.size() != 2) return false;
    for (const char c : piece) {
      if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return false;
    }
  }
  return true;
}

std::optional<MacAddress> ProbableMac(std::string_view text) {
  // Leading space and tab are trimmed, and trailing space, tab, CR and LF as well, so a pasted
  // line still parses.
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' ||
                           text.back() == '\n' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  if (std::optional<MacAddress> mac = ParseMac(text)) return mac;
  // If the trimmed text fails, it tries again with every space, tab, ':', '-' and '.' removed, for
  // example "00 11.22-33:44 55" becomes "001122334455".
  std::string digits;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == ':' || c == '-' || c == '.') continue;
    digits += c;
  }
  return ParseMac(digits);
}

std::string Explain(std::string_view ansi_text) {
  std::string out = Format(Tr("text: {0}, {1} bytes in code page 936"),
                           EscapedBytes(ansi_text), ansi_text.size()) +
                    "\n";
  const std::vector<std::string_view> pieces = SplitMacText(ansi_text);
  out += Format(Tr("pieces, cut at \"-\": {0}"), pieces.size()) + "\n";
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string value = HexTextToDecimalText(pieces[i]);
    // Holds "0xNN" and its terminator.
    char byte[8];
    static_cast<void>(
        std::snprintf(byte, sizeof(byte), "0x%02X", DecimalTextToByte(value)));
    out += "  " +
           Format(Tr("{0}. {1} value {2}, byte {3}"), i + 1,
                  EscapedBytes(pieces[i]), value, std::string_view(byte)) +
           "\n";
  }
  const std::string packet = BuildWakePacket(ansi_text);
  out += Format(Tr("packet: 6 + 16 x {0} = {1} bytes"), pieces.size(),
                packet.size()) +
         "\n" + HexDump(packet);
  // Text already in the window's form needs no suggestion.
  if (IsWindowForm(ansi_text)) return out;

  out += std::string(Tr("not the window's MAC form: six pairs of hex digits "
                        "joined by \"-\"")) +
         "\n";
  if (const std::optional<MacAddress> mac = ProbableMac(ansi_text)) {
    const std::string meant = MacWithDashes(*mac);
    const std::string standard = BuildWakePacket(meant);
    out += Format(Tr("probably meant: {0}, which gives {1} bytes"), meant,
                  standard.size()) +
           "\n" + HexDump(standard);
  } else {
    out +=
        Format(Tr("no MAC address form ({0}) matches it"), MacForms()) + "\n";
  }
  return out;
}

}  // namespace qitong::cli
