/*
 * Reads markers from JSON or CSV, where each marker has x, z and label, with kind and color
 * optional. Coordinates are bounded by kMaxMarkerCoordinate and text fields by length, UTF-8
 * validity and colour form. CoordinateProblem and TextProblem give both formats the same wording
 * for errors, and JsonErrorPlace turns the JSON library's byte position into a line and a key.
 * ParseMarkers picks the format and clears the output on failure. MarkersOutside then lists, for
 * the build's output, the markers that fall outside every map's world bounds.
 */
#include "page/markers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "base/utf8_text.h"

namespace vmap {
namespace {

// Strips only spaces and tabs, from both ends.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// %.15g gives at most 15 significant digits and no trailing zeros: 2.5 gives "2.5" and 1e20 gives
// "1e+20". Every such result fits in 32 bytes.
std::string ShortNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

// `shown` is either the user's own text or ShortNumber's form of the value.
std::string OutOfRange(const char* key, const std::string& shown) {
  return std::string("\"") + key + "\" is out of range: " + shown + " (at most " + ShortNumber(kMaxMarkerCoordinate) +
         " either way)";
}

// A coordinate's problem in the words both forms use, or "" when fine.
std::string CoordinateProblem(const char* key, double value) {
  // NaN and the infinities count as out of range. A magnitude equal to the limit passes.
  if (!std::isfinite(value) || std::fabs(value) > kMaxMarkerCoordinate) return OutOfRange(key, ShortNumber(value));
  return "";
}

// CSV's number text; "" when it is a number in range.
std::string ParseCoordinate(const char* key, std::string_view text, double& value) {
  text = Trim(text);
  // Keeps the trimmed text, with any '+', so an overflow message quotes what the user wrote, such
  // as "1e400".
  const std::string shown(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number that uses all the text but overflows is not reported as "not a number". It goes on to
  // the range message below.
  if (text.empty() || end != text.data() + text.size() ||
      (status != std::errc() && status != std::errc::result_out_of_range)) {
    return std::string("\"") + key + "\" is not a number";
  }
  // On result_out_of_range, `value` is not read; the message shows the original text instead.
  if (status == std::errc::result_out_of_range) return OutOfRange(key, shown);
  return CoordinateProblem(key, value);
}

// '#' followed by 3 or 6 hex digits, in either case: "#d33" passes, and "#12345" fails on its
// length.
bool IsColour(const std::string& text) {
  if ((text.size() != 4 && text.size() != 7) || text[0] != '#') return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// The text fields' problems, "" when fine.
std::string TextProblem(const Marker& marker) {
  // Checks run in a fixed order: label length, label UTF-8, kind length, kind UTF-8, then colour.
  // The first failure is the one reported, and an empty colour passes.
  if (marker.label.size() > kMaxMarkerLabel) {
    return "\"label\" is longer than " + std::to_string(kMaxMarkerLabel) + " bytes";
  }
  if (!IsUtf8(marker.label)) return "\"label\" is not UTF-8 text";
  if (marker.kind.size() > kMaxMarkerKind)
    return "\"kind\" is longer than " + std::to_string(kMaxMarkerKind) + " bytes";
  if (!IsUtf8(marker.kind)) return "\"kind\" is not UTF-8 text";
  if (!marker.color.empty() && !IsColour(marker.color)) {
    return "\"color\" is not a colour like #d33 or #1f77b4";
  }
  return "";
}

// Where a JSON parse error is: its line, and the key it came after.
std::string JsonErrorPlace(std::string_view text, std::size_t byte) {
  // The line is 1 plus the number of LFs before `byte`.
  const std::string_view before = text.substr(0, std::min(byte, text.size()));
  const long line = 1 + std::count(before.begin(), before.end(), '\n');
  std::string place = "line " + std::to_string(line);
  const std::size_t colon = before.rfind(':');
  const std::size_t brace = before.find_last_of("{},[");
  // If a brace, bracket or comma comes after the last colon, the error is not inside a value, so
  // only the line is given.
  if (colon == std::string_view::npos || (brace != std::string_view::npos && brace > colon)) return place;
  const std::size_t close = before.rfind('"', colon);
  // Without the close == 0 test, close - 1 would wrap around.
  if (close == std::string_view::npos || close == 0) return place;
  const std::size_t open = before.rfind('"', close - 1);
  if (open == std::string_view::npos) return place;
  return place + ", \"" + PrintableName(std::string(before.substr(open + 1, close - open - 1))) + "\"";
}

bool ParseJsonMarkers(std::string_view text, std::vector<Marker>& markers, std::string& error) {
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& parseError) {
    // The library's words name neither the marker nor the field: the place
    // comes from the byte it stopped at.
    const std::string what = parseError.what();
    // The byte the library reports is taken back by one, except 0, so it points at the character
    // where parsing stopped.
    const std::string place = JsonErrorPlace(text, parseError.byte == 0 ? 0 : parseError.byte - 1);
    // Keeps the library's message from "syntax error" onward, or the whole message when that
    // phrase is absent.
    const std::size_t reason = what.find("syntax error");
    error = place + ": not valid JSON (" + (reason == std::string::npos ? what : what.substr(reason)) + ")";
    return false;
  } catch (const nlohmann::json::out_of_range& overflow) {
    // "number overflow parsing '1e400'": the place is where that text is.
    const std::string what = overflow.what();
    const std::size_t open = what.find('\'');
    const std::size_t close = what.rfind('\'');
    // The number's text lies between the first and last single quotes of the message. Without both
    // quotes, the error just says "a number".
    const std::string number = open < close ? what.substr(open + 1, close - open - 1) : "";
    // The place given is the first spot in the file where that number's text appears.
    const std::size_t at = number.empty() ? std::string_view::npos : text.find(number);
    error = (at == std::string_view::npos ? std::string("a number") : JsonErrorPlace(text, at) + ": " + number) +
            " is out of range (at most " + ShortNumber(kMaxMarkerCoordinate) + " either way)";
    return false;
  }
  // ParseMarkers sends text that starts with '{' here, so an object gets its own message instead
  // of failing as CSV.
  if (json.is_object()) {
    error =
        "the file is a JSON object; a JSON markers file is an array of markers: "
        "[{\"x\": .., \"z\": .., \"label\": ..}, ...]";
    return false;
  }
  if (!json.is_array()) {
    error = "a JSON markers file is an array of {\"x\", \"z\", \"label\"}";
    return false;
  }
  // The count is checked before any entry is read.
  if (json.size() > kMaxMarkers) {
    error = "more than " + std::to_string(kMaxMarkers) + " markers";
    return false;
  }
  for (std::size_t i = 0; i < json.size(); ++i) {
    const nlohmann::json& entry = json[i];
    const std::string where = "marker " + std::to_string(i + 1);
    if (!entry.is_object()) {
      error = where + ": not an object with x, z and label";
      return false;
    }
    Marker marker;
    for (const char* key : {"x", "z"}) {
      const auto found = entry.find(key);
      if (found == entry.end() || !found->is_number()) {
        error = where + ": \"" + key + "\" is not a number";
        return false;
      }
      const double value = found->get<double>();
      // This is the same range rule the CSV path uses, so both formats report one limit.
      const std::string problem = CoordinateProblem(key, value);
      if (!problem.empty()) {
        error = where + ": " + problem;
        return false;
      }
      (key[0] == 'x' ? marker.x : marker.z) = value;
    }
    // The label is needed; kind and color may be left out.
    for (const char* key : {"label", "kind", "color"}) {
      const auto found = entry.find(key);
      // A missing kind or colour is skipped. A missing label falls through to the next test and
      // fails. The first letters l, k and c pick the field.
      if (found == entry.end() && key[0] != 'l') continue;
      if (found == entry.end() || !found->is_string()) {
        error = where + ": \"" + key + "\" is not a string";
        return false;
      }
      (key[0] == 'l' ? marker.label : key[0] == 'k' ? marker.kind : marker.color) = found->get<std::string>();
    }
    // The text checks run after all three fields are read, so their fixed order decides which
    // problem is reported.
    const std::string problem = TextProblem(marker);
    if (!problem.empty()) {
      error = where + ": " + problem;
      return false;
    }
    markers.push_back(std::move(marker));
  }
  return true;
}

// RFC 4180 records; line ends LF or CR LF. Returns false on a quote out of
// place, with the line it is on.
bool SplitCsv(std::string_view text, std::vector<std::vector<std::string>>& records, std::vector<int>& lines,
              std::string& error) {
  // `line` also counts LFs inside quoted fields, so the line numbers match the file.
  std::size_t i = 0;
  int line = 1;
  while (i < text.size()) {
    std::vector<std::string> fields;
    const int recordLine = line;
    bool recordEnded = false;
    while (!recordEnded) {
      std::string field;
      // Inside a quoted field, "" becomes one quote and line breaks stay in the field, so a label
      // may span several lines.
      if (i < text.size() && text[i] == '"') {
        ++i;
        for (;;) {
          if (i >= text.size()) {
            error = "line " + std::to_string(recordLine) + ": a quoted field is not closed";
            return false;
          }
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (text[i] == '\n') ++line;
          field += text[i++];
        }
        // Only a comma, LF, CR LF or the end of the text may follow a closing quote.
        if (i < text.size() && text[i] != ',' && text[i] != '\n' &&
            !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
          error = "line " + std::to_string(line) + ": text after a closing quote";
          return false;
        }
      } else {
        // Ends at a comma, LF or CR LF; a lone CR stays in the field. Any quote here is an error.
        while (i < text.size() && text[i] != ',' && text[i] != '\n' &&
               !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
          if (text[i] == '"') {
            error = "line " + std::to_string(line) + ": a quote inside a field that does not start with one";
            return false;
          }
          field += text[i++];
        }
      }
      fields.push_back(std::move(field));
      // A trailing comma gives a final empty field: "a," gives two fields.
      if (i < text.size() && text[i] == ',') {
        ++i;
      } else {
        if (i < text.size() && text[i] == '\r') ++i;
        if (i < text.size()) ++i;  // the LF
        ++line;
        recordEnded = true;
      }
    }
    // Blank lines carry nothing.
    if (fields.size() == 1 && fields[0].empty()) continue;
    // Pushed together, so lines[r] is the start line of records[r].
    records.push_back(std::move(fields));
    lines.push_back(recordLine);
  }
  return true;
}

bool ParseCsvMarkers(std::string_view text, std::vector<Marker>& markers, std::string& error) {
  std::vector<std::vector<std::string>> records;
  std::vector<int> lines;
  if (!SplitCsv(text, records, lines, error)) return false;
  // The header names the columns: x, z and label, and kind and color if
  // wanted, in any order.
  const char* const kColumns[] = {"x", "z", "label", "kind", "color"};
  // column[k] is the header position of kColumns[k], or -1 when that column is absent.
  int column[5] = {-1, -1, -1, -1, -1};
  bool headerFine = !records.empty();
  // Stops at the first unknown or repeated name. When there are no records, headerFine is false,
  // so records[0] is never read. For example, "label, x ,z,color" gives {1,2,0,-1,3}.
  for (std::size_t f = 0; headerFine && f < records[0].size(); ++f) {
    const std::string_view name = Trim(records[0][f]);
    const auto known = std::find(std::begin(kColumns), std::end(kColumns), name);
    // k is 5 for an unknown name, but the && below keeps column[5] from being read.
    const std::size_t k = static_cast<std::size_t>(known - std::begin(kColumns));
    headerFine = known != std::end(kColumns) && column[k] < 0;
    if (headerFine) column[k] = static_cast<int>(f);
  }
  // x, z and label are required; kind and color are optional.
  if (!headerFine || column[0] < 0 || column[1] < 0 || column[2] < 0) {
    error = "line 1: a CSV markers file starts with the header x,z,label (kind and color may follow)";
    return false;
  }
  // The header holds between 3 and 5 known names, and every row must have exactly that many
  // fields.
  const std::size_t fields = records[0].size();
  if (records.size() - 1 > kMaxMarkers) {
    error = "more than " + std::to_string(kMaxMarkers) + " markers";
    return false;
  }
  for (std::size_t r = 1; r < records.size(); ++r) {
    // Record 0 is the header, so record r is marker r. Both the file line and the marker number
    // are given.
    const std::string where = "line " + std::to_string(lines[r]) + ", marker " + std::to_string(r);
    if (records[r].size() != fields) {
      error = where + ": " + std::to_string(records[r].size()) + " fields, not " + std::to_string(fields) +
              " as in the header";
      return false;
    }
    Marker marker;
    for (int k = 0; k < 2; ++k) {
      // Indexes 0 and 1 of kColumns are x and z, matching marker.x and marker.z.
      const std::string problem = ParseCoordinate(kColumns[k], records[r][column[k]], k == 0 ? marker.x : marker.z);
      if (!problem.empty()) {
        error = where + ": " + problem;
        return false;
      }
    }
    // The label is kept as written, while kind and colour are trimmed.
    marker.label = records[r][column[2]];
    if (column[3] >= 0) marker.kind = std::string(Trim(records[r][column[3]]));
    if (column[4] >= 0) marker.color = std::string(Trim(records[r][column[4]]));
    const std::string problem = TextProblem(marker);
    if (!problem.empty()) {
      error = where + ": " + problem;
      return false;
    }
    markers.push_back(std::move(marker));
  }
  return true;
}

}  // namespace

bool ParseMarkers(std::string_view text, std::vector<Marker>& markers, std::string& error) {
  markers.clear();
  // Drops a UTF-8 byte order mark.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // '{' too: an object where the array belongs is a JSON mistake, not CSV.
  const bool json = first != std::string_view::npos && (text[first] == '[' || text[first] == '{');
  const bool parsed = json ? ParseJsonMarkers(text, markers, error) : ParseCsvMarkers(text, markers, error);
  // Removes any markers pushed before the failure.
  if (!parsed) markers.clear();
  return parsed;
}

// A marker is inside when it lies within the closed bounds of any area; with no areas, every
// marker is outside. Only the first 20 outside markers are named, and the rest are counted in one
// last line. For example, 25 outside gives 20 lines and "and 5 more markers outside every map".
std::vector<std::string> MarkersOutside(const std::vector<Marker>& markers, const std::vector<WorldBounds>& areas) {
  // A whole file in the wrong place would bury the build's other lines.
  constexpr std::size_t kNamed = 20;
  std::vector<std::string> lines;
  std::size_t outside = 0;
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const Marker& m = markers[i];
    const bool inside = std::any_of(areas.begin(), areas.end(), [&m](const WorldBounds& b) {
      return m.x >= b.minX && m.x <= b.maxX && m.z >= b.minZ && m.z <= b.maxZ;
    });
    // `outside` grows only for markers outside every map. The number i+1 in the line is the
    // marker's place in the file.
    if (inside || ++outside > kNamed) continue;
    // The first 40 bytes, never half a character.
    std::size_t keep = std::min<std::size_t>(m.label.size(), 40);
    while (keep > 0 && keep < m.label.size() && (static_cast<unsigned char>(m.label[keep]) & 0xc0) == 0x80) --keep;
    std::string label = m.label.substr(0, keep);
    // Line breaks become spaces, so each marker stays on one output line.
    std::replace_if(
        label.begin(), label.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    // Any other control character would reach the terminal as a command
    // (ESC clears it) or cut the line (NUL): shown as a file name is.
    label = PrintableName(label);
    lines.push_back("marker " + std::to_string(i + 1) + " (\"" + label + "\") at " + ShortNumber(m.x) + ", " +
                    ShortNumber(m.z) + " lies outside every map");
  }
  if (outside > kNamed) lines.push_back("and " + std::to_string(outside - kNamed) + " more markers outside every map");
  return lines;
}

}  // namespace vmap
