/*
 * Reads a user's markers text into Marker values, choosing JSON or CSV by the first non-blank
 * character. Both paths check the marker count, then each entry's coordinates and label in order,
 * and stop at the first bad one with an error that names the marker or the line. SplitCsv turns
 * CSV text into records, each with the line it starts on, and ParseCsvMarkers checks them against
 * the fixed header x,z,label. ParseMarkers clears the output both on entry and on failure, so a
 * caller gets either every marker or none.
 */
#include "markers.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "utf8_text.h"

namespace vmap {
namespace {

// Strips only spaces and tabs, from both ends: " x\t" gives "x".
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// from_chars does not take a leading '+', so it is dropped first. The text fails when it is empty,
// when characters follow the number ("12abc"), on an error status, or when the value is not
// finite. For example, " +3.5 " gives 3.5.
bool ParseCoordinate(std::string_view text, double& value) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && status == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Length is checked in bytes before UTF-8 validity, and `where` leads the message, as in "marker
// 3: label longer than 1000 bytes".
bool CheckLabel(const std::string& label, const std::string& where, std::string& error) {
  if (label.size() > kMaxMarkerLabel) {
    error = where + ": label longer than " + std::to_string(kMaxMarkerLabel) + " bytes";
    return false;
  }
  if (!IsUtf8(label)) {
    error = where + ": label is not UTF-8 text";
    return false;
  }
  return true;
}

// Needs a top-level array, and checks its size against kMaxMarkers before reading any entry.
// Entries are then checked in order; the markers pushed before a failure are cleared by
// ParseMarkers.
bool ParseJsonMarkers(std::string_view text, std::vector<Marker>& markers, std::string& error) {
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& parseError) {
    error = std::string("not valid JSON: ") + parseError.what();
    return false;
  }
  if (!json.is_array()) {
    error = "a JSON markers file is an array of {\"x\", \"z\", \"label\"}";
    return false;
  }
  if (json.size() > kMaxMarkers) {
    error = "more than " + std::to_string(kMaxMarkers) + " markers";
    return false;
  }
  for (std::size_t i = 0; i < json.size(); ++i) {
    const nlohmann::json& entry = json[i];
    // Markers are numbered from 1 in messages.
    const std::string where = "marker " + std::to_string(i + 1);
    if (!entry.is_object()) {
      error = where + ": not an object with x, z and label";
      return false;
    }
    Marker marker;
    // One loop reads both coordinates; the key's first letter picks the field that gets the value.
    for (const char* key : {"x", "z"}) {
      const auto found = entry.find(key);
      if (found == entry.end() || !found->is_number() || !std::isfinite(found->get<double>())) {
        error = where + ": \"" + key + "\" is not a number";
        return false;
      }
      (key[0] == 'x' ? marker.x : marker.z) = found->get<double>();
    }
    const auto label = entry.find("label");
    if (label == entry.end() || !label->is_string()) {
      error = where + ": \"label\" is not a string";
      return false;
    }
    // The label is kept exactly as written, with no trimming.
    marker.label = label->get<std::string>();
    if (!CheckLabel(marker.label, where, error)) return false;
    markers.push_back(std::move(marker));
  }
  return true;
}

// RFC 4180 records; line ends LF or CR LF. Returns false on a quote out of
// place, with the line it is on.
bool SplitCsv(std::string_view text, std::vector<std::vector<std::string>>& records, std::vector<int>& lines,
              std::string& error) {
  // `line` counts every LF passed, including those inside quoted fields, so the numbers in errors
  // match the file's real lines.
  std::size_t i = 0;
  int line = 1;
  while (i < text.size()) {
    std::vector<std::string> fields;
    // The line a record starts on; an unclosed quote is reported here, and it is stored in
    // `lines`.
    const int recordLine = line;
    bool recordEnded = false;
    while (!recordEnded) {
      std::string field;
      // Quoted field: a doubled quote becomes one quote, and line breaks are kept in the field.
      // For example, "a""b",c gives a"b and then c.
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
        // After a closing quote only a comma, LF, CR LF or the end of the text may follow, so "a"b
        // fails.
        if (i < text.size() && text[i] != ',' && text[i] != '\n' &&
            !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
          error = "line " + std::to_string(line) + ": text after a closing quote";
          return false;
        }
      } else {
        // An unquoted field runs up to a comma, LF or CR LF. A lone CR stays in the field.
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
      // A comma always starts another field, even at the end of the text: "a," gives "a" and "".
      if (i < text.size() && text[i] == ',') {
        ++i;
      } else {
        // Ends the record by skipping CR and then LF. At the end of the text neither is there, and
        // only the line count moves.
        if (i < text.size() && text[i] == '\r') ++i;
        if (i < text.size()) ++i;  // the LF
        ++line;
        recordEnded = true;
      }
    }
    // Blank lines carry nothing.
    if (fields.size() == 1 && fields[0].empty()) continue;
    // The record and its start line are pushed together, so lines[r] belongs to records[r]. A line
    // holding only "" is also dropped as blank.
    records.push_back(std::move(fields));
    lines.push_back(recordLine);
  }
  return true;
}

// Record 0 must be exactly the three names x, z and label, in that order; each is trimmed first.
bool ParseCsvMarkers(std::string_view text, std::vector<Marker>& markers, std::string& error) {
  std::vector<std::vector<std::string>> records;
  std::vector<int> lines;
  if (!SplitCsv(text, records, lines, error)) return false;
  if (records.empty() || records[0].size() != 3 || Trim(records[0][0]) != "x" || Trim(records[0][1]) != "z" ||
      Trim(records[0][2]) != "label") {
    error = "line 1: a CSV markers file starts with the header x,z,label";
    return false;
  }
  // records is known to be non-empty here, so the subtraction cannot wrap.
  if (records.size() - 1 > kMaxMarkers) {
    error = "more than " + std::to_string(kMaxMarkers) + " markers";
    return false;
  }
  for (std::size_t r = 1; r < records.size(); ++r) {
    // Uses the line the record starts on, so a marker after a multi-line quoted label still gets
    // its true line.
    const std::string where = "line " + std::to_string(lines[r]);
    if (records[r].size() != 3) {
      error = where + ": " + std::to_string(records[r].size()) + " fields, not 3 (x,z,label)";
      return false;
    }
    Marker marker;
    if (!ParseCoordinate(records[r][0], marker.x) || !ParseCoordinate(records[r][1], marker.z)) {
      error = where + ": x and z must be numbers";
      return false;
    }
    // Coordinates are trimmed by ParseCoordinate, but the label is kept untrimmed.
    marker.label = records[r][2];
    if (!CheckLabel(marker.label, where, error)) return false;
    markers.push_back(std::move(marker));
  }
  return true;
}

}  // namespace

// Clearing first means the markers already in the vector never mix with the new ones.
bool ParseMarkers(std::string_view text, std::vector<Marker>& markers, std::string& error) {
  markers.clear();
  // Drops a UTF-8 byte order mark, the bytes EF BB BF.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // Empty or all-blank text goes to CSV, which fails because there is no header record.
  const bool json = first != std::string_view::npos && text[first] == '[';
  const bool parsed = json ? ParseJsonMarkers(text, markers, error) : ParseCsvMarkers(text, markers, error);
  // A failed parse may already have pushed some markers, and these are removed.
  if (!parsed) markers.clear();
  return parsed;
}

}  // namespace vmap
