/*
 * Tests ParseMarkers on JSON arrays and on CSV text with a header row, checking that both forms
 * yield the same markers and refuse the same mistakes with messages that name the line and the
 * marker. Tests MarkersOutside on listing markers that no map's bounds contain, including how
 * labels are shown and how the list is capped.
 */
#include "page/markers.h"

#include <gtest/gtest.h>

namespace vmap {
namespace {

// Every case must give the same two markers. The JSON cases show that key order and extra keys do
// not matter and that a leading byte order mark is skipped. The CSV cases show LF or CR LF line
// ends, a missing final line end, spaces and a plus sign around numbers, 1e3 as a number, skipped
// blank lines, and a doubled quote inside a quoted field read as one quote.
TEST(Markers, ReadsJsonAndCsvAlike) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"json", R"([{"x": -450, "z": 120.5, "label": "Gate"}, {"label": "a, \"b\"", "z": 0, "x": 1e3}])"},
      {"json with a byte order mark and extra keys",
       "\xEF\xBB\xBF [{\"x\": -450, \"z\": 120.5, \"label\": \"Gate\", \"colour\": 1}, "
       "{\"x\": 1000, \"z\": 0, \"label\": \"a, \\\"b\\\"\"}]"},
      {"csv, LF", "x,z,label\n-450,120.5,Gate\n1000,0,\"a, \"\"b\"\"\"\n"},
      {"csv, CR LF, no last line end, spaces round numbers",
       "x,z,label\r\n -450 ,+120.5,Gate\r\n1e3,0,\"a, \"\"b\"\"\""},
      {"csv with blank lines", "x,z,label\n\n-450,120.5,Gate\n\n1000,0,\"a, \"\"b\"\"\"\n\n"},
  };
  for (const Case& c : cases) {
    std::vector<Marker> markers;
    std::string error;
    ASSERT_TRUE(ParseMarkers(c.text, markers, error)) << c.what << ": " << error;
    ASSERT_EQ(markers.size(), 2u) << c.what;
    EXPECT_EQ(markers[0].x, -450.0) << c.what;
    EXPECT_EQ(markers[0].z, 120.5) << c.what;
    EXPECT_EQ(markers[0].label, "Gate") << c.what;
    EXPECT_EQ(markers[1].x, 1000.0) << c.what;
    EXPECT_EQ(markers[1].label, "a, \"b\"") << c.what;
  }
}

// A quoted CSV field keeps its CR LF as part of the label, markup is kept byte for byte, and a
// quoted empty field gives an empty label rather than an error. Three rows after the header give
// three markers.
TEST(Markers, CsvQuotedFieldsKeepLineBreaksAndMarkup) {
  std::vector<Marker> markers;
  std::string error;
  ASSERT_TRUE(ParseMarkers("x,z,label\r\n1,2,\"two\r\nlines\"\r\n3,4,<img src=x onerror=alert(1)>\r\n5,6,\"\"\r\n",
                           markers, error))
      << error;
  ASSERT_EQ(markers.size(), 3u);
  EXPECT_EQ(markers[0].label, "two\r\nlines");
  EXPECT_EQ(markers[1].label, "<img src=x onerror=alert(1)>");
  EXPECT_EQ(markers[1].x, 3.0);
  EXPECT_EQ(markers[2].label, "");
}

// Each bad input must fail with a message containing the expected words. Markers are counted from
// 1 after the header, and lines from 1 including the header.
TEST(Markers, RefusesWhatDoesNotAddUpNamingWhere) {
  struct Case {
    const char* what;
    std::string text;
    const char* expected;
  };
  const Case cases[] = {
      {"empty file", "", "header x,z,label"},
      {"wrong header", "x,y,label\n1,2,a\n", "line 1: a CSV markers file starts with the header x,z,label"},
      {"a column twice", "x,z,label,x\n1,2,a,3\n", "line 1: a CSV markers file starts with the header"},
      {"two fields", "x,z,label\n1,2,a\n3,4\n", "line 3, marker 2: 2 fields, not 3"},
      {"four fields", "x,z,label\n1,2,a,b\n", "line 2, marker 1: 4 fields"},
      {"not a number", "x,z,label\n1,north,a\n", "line 2, marker 1: \"z\" is not a number"},
      {"infinite", "x,z,label\ninf,2,a\n", "line 2, marker 1: \"x\" is out of range: inf"},
      {"quote inside a field", "x,z,label\n1,2,a\"b\n", "line 2: a quote inside a field"},
      {"text after a closing quote", "x,z,label\n1,2,\"a\"b\n", "line 2: text after a closing quote"},
      {"open quote", "x,z,label\n1,2,a\n3,4,\"never\nclosed\n", "line 3: a quoted field is not closed"},
      {"line counted past a quoted break", "x,z,label\n1,2,\"a\nb\"\n3,z,c\n",
       "line 4, marker 2: \"z\" is not a number"},
      {"not UTF-8", "x,z,label\n1,2,caf\xE9\n", "line 2, marker 1: \"label\" is not UTF-8"},
      {"overlong UTF-8", "x,z,label\n1,2,\xC0\xAF\n", "line 2, marker 1: \"label\" is not UTF-8"},
      {"label too long", "x,z,label\n1,2," + std::string(kMaxMarkerLabel + 1, 'a') + "\n", "longer than 1000"},
      {"json not an array of objects", "[1, 2]", "marker 1: not an object"},
      {"json x a string", R"([{"x": "1", "z": 2, "label": "a"}])", "marker 1: \"x\" is not a number"},
      {"json no z", R"([{"x": 1, "label": "a"}, {"x": 1}])", "marker 1: \"z\" is not a number"},
      {"json label a number", R"([{"x": 1, "z": 2, "label": "a"}, {"x": 1, "z": 2, "label": 3}])",
       "marker 2: \"label\" is not a string"},
      {"json cut short", R"([{"x": 1, "z": 2, "label": "a"})", "line 1: not valid JSON"},
      {"json not UTF-8", "[{\"x\": 1, \"z\": 2, \"label\": \"caf\xE9\"}]", "not valid JSON"},
      {"json beyond a double", "[{\"x\": 1, \"z\": 2, \"label\": \"a\"},\n {\"x\": 1e400, \"z\": 2, \"label\": \"b\"}]",
       "line 2, \"x\": 1e400 is out of range (at most 1000000000 either way)"},
      {"json an object, not an array", R"({"x": 1, "z": 2, "label": "a"})",
       "the file is a JSON object; a JSON markers file is an array"},
      {"json kind a number", R"([{"x": 1, "z": 2, "label": "a", "kind": 4}])", "marker 1: \"kind\" is not a string"},
  };
  for (const Case& c : cases) {
    // A stale marker is placed first so that a failing parse is seen to empty the vector, not just
    // to stop adding to it.
    std::vector<Marker> markers{{1, 2, "stale", "", ""}};
    std::string error;
    EXPECT_FALSE(ParseMarkers(c.text, markers, error)) << c.what;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(markers.empty()) << c.what;
  }
}

// A mistake in one marker is told in the same words in both forms, after
// "marker N" in JSON and "line L, marker N" in CSV.
TEST(Markers, JsonAndCsvNameTheSameMistakeAlike) {
  struct Case {
    const char* what;
    std::string json;
    std::string csv;
    const char* expected;
  };
  const Case cases[] = {
      {"x not a number", R"([{"x": 1, "z": 2, "label": "a"}, {"x": "n", "z": 2, "label": "b"}])",
       "x,z,label\n1,2,a\nn,2,b\n", "\"x\" is not a number"},
      {"z beyond the world", R"([{"x": 1, "z": 2, "label": "a"}, {"x": 1, "z": 1e300, "label": "b"}])",
       "x,z,label\n1,2,a\n1,1e300,b\n", "\"z\" is out of range: 1e+300 (at most 1000000000 either way)"},
      {"x just past the limit", R"([{"x": 1, "z": 2, "label": "a"}, {"x": -1000000001, "z": 0, "label": "b"}])",
       "x,z,label\n1,2,a\n-1000000001,0,b\n", "\"x\" is out of range: -1000000001 (at most 1000000000 either way)"},
      {"label too long",
       R"([{"x": 1, "z": 2, "label": "a"}, {"x": 1, "z": 2, "label": ")" + std::string(1001, 'a') + R"("}])",
       "x,z,label\n1,2,a\n1,2," + std::string(1001, 'a') + "\n", "\"label\" is longer than 1000 bytes"},
      {"kind too long",
       R"([{"x": 1, "z": 2, "label": "a"}, {"x": 1, "z": 2, "label": "b", "kind": ")" + std::string(101, 'k') +
           R"("}])",
       "x,z,label,kind\n1,2,a,\n1,2,b," + std::string(101, 'k') + "\n", "\"kind\" is longer than 100 bytes"},
      {"colour not a colour", R"([{"x": 1, "z": 2, "label": "a"}, {"x": 1, "z": 2, "label": "b", "color": "red"}])",
       "x,z,label,color\n1,2,a,\n1,2,b,red\n", "\"color\" is not a colour like #d33 or #1f77b4"},
  };
  for (const Case& c : cases) {
    std::vector<Marker> markers;
    std::string jsonError, csvError;
    EXPECT_FALSE(ParseMarkers(c.json, markers, jsonError)) << c.what;
    EXPECT_FALSE(ParseMarkers(c.csv, markers, csvError)) << c.what;
    EXPECT_EQ(jsonError, std::string("marker 2: ") + c.expected) << c.what;
    EXPECT_EQ(csvError, std::string("line 3, marker 2: ") + c.expected) << c.what;
  }
}

// CSV columns may come in any order as long as the header names them. Spaces around a kind are
// trimmed, " gate " becoming "gate". An empty CSV field and a JSON key that is absent both give an
// empty kind and colour.
TEST(Markers, KindAndColourFromEitherForm) {
  const std::string forms[] = {
      R"([{"x": 1, "z": 2, "label": "Gate", "kind": "gate", "color": "#1f77b4"}, {"x": 3, "z": 4, "label": "c"}])",
      "label,color,z,kind,x\nGate,#1f77b4,2, gate ,1\nc,,4,,3\n",
  };
  for (const std::string& text : forms) {
    std::vector<Marker> markers;
    std::string error;
    ASSERT_TRUE(ParseMarkers(text, markers, error)) << text << ": " << error;
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].x, 1.0);
    EXPECT_EQ(markers[0].z, 2.0);
    EXPECT_EQ(markers[0].kind, "gate");
    EXPECT_EQ(markers[0].color, "#1f77b4");
    EXPECT_EQ(markers[1].kind, "");
    EXPECT_EQ(markers[1].color, "");
  }
}

// The second area reads as x from 500 to 600 and z from -50 to 50, since (550, 0) falls in it.
// Markers are numbered by their place in the list from 1. The point (100, 100) on the first area's
// corner is not reported, so edges count as inside. The newline in "far\naway" is shown as a
// space.
TEST(Markers, OnesOutsideEveryMapAreNamed) {
  const std::vector<WorldBounds> areas = {{0, 100, 0, 100}, {500, 600, -50, 50}};
  std::vector<Marker> markers = {{50, 50, "in the first", "", ""},
                                 {550, 0, "in the second", "", ""},
                                 {5000, 5000, "far\naway", "", ""},
                                 {100, 100, "on the edge", "", ""},
                                 {300, 20, "between", "", ""}};
  EXPECT_EQ(MarkersOutside(markers, areas),
            (std::vector<std::string>{"marker 3 (\"far away\") at 5000, 5000 lies outside every map",
                                      "marker 5 (\"between\") at 300, 20 lies outside every map"}));
  // Control characters are shown, never sent to the terminal; a long
  // label is cut at a whole character.
  const std::string cut = std::string(39, 'a') + "\xC3\xA9";
  markers = {{5000, 0, std::string("clear\x1B[2J\x1B[H") + "now", "", ""},
             {5000, 0, std::string("cut\0here", 8), "", ""},
             {5000, 0, cut, "", ""}};
  EXPECT_EQ(
      MarkersOutside(markers, areas),
      (std::vector<std::string>{"marker 1 (\"clear\\x1B[2J\\x1B[Hnow\") at 5000, 0 lies outside every map",
                                "marker 2 (\"cut\\x00here\") at 5000, 0 lies outside every map",
                                "marker 3 (\"" + std::string(39, 'a') + "\") at 5000, 0 lies outside every map"}));
  // Twenty-five markers, all outside, give 20 named lines and one summary line counting the other
  // 5, 21 lines in all.
  markers.assign(25, Marker{-1, -1, "x", "", ""});
  const std::vector<std::string> lines = MarkersOutside(markers, areas);
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines.back(), "and 5 more markers outside every map");
}

TEST(Markers, AcceptsValidUtf8OfEveryLength) {
  std::vector<Marker> markers;
  std::string error;
  const std::string label =
      "Stra\xC3\x9F"
      "e \xE2\x86\x92 \xF0\x9F\x9A\xA9";  // 2, 3 and 4-byte forms
  ASSERT_TRUE(ParseMarkers("x,z,label\n1,2," + label + "\n", markers, error)) << error;
  EXPECT_EQ(markers[0].label, label);
  // The first three bytes of a 4-byte form, without the fourth, must be refused, and so must a
  // 3-byte form that encodes a surrogate.
  EXPECT_FALSE(ParseMarkers("x,z,label\n1,2,\xF0\x9F\x9A\n", markers, error)) << "cut short";
  EXPECT_FALSE(ParseMarkers("x,z,label\n1,2,\xED\xA0\x80\n", markers, error)) << "surrogate";
}

}  // namespace
}  // namespace vmap
