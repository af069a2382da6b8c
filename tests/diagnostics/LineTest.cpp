// Trace lines as written: the stamp, each kind of value, the escaping that keeps a line
// one line, and the bound on its length.
#include "diagnostics/Line.h"
#include "platform/Platform.h"
#include "tests/diagnostics/TraceFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace {

using diagnostics::Line;

TEST(TraceLine, StartsWithTheStampAndTheEvent) {
  Line line("request");
  const tracefile::TraceLine parsed = tracefile::ParseLine(line.Finish());
  EXPECT_EQ(parsed.problem, "") << parsed.raw;
  EXPECT_EQ(parsed.raw.substr(0, 11), "ivinames t=");
  EXPECT_EQ(parsed.event, "request");
  // The wall clock as the second field: HH:MM:SS.mmm.
  const std::string at = parsed.Field("at");
  // Fatal, because the substr calls below throw when they start past the end of a shorter text.
  ASSERT_EQ(at.size(), 12u) << parsed.raw;
  // Position 11 lies just past "ivinames t=", so the search for a blank skips the one inside that
  // start and finds the one that ends the value of t.
  EXPECT_EQ(parsed.raw.find(" at="), parsed.raw.find(' ', 11)) << parsed.raw;
  EXPECT_EQ(at.substr(2, 1) + at.substr(5, 1) + at.substr(8, 1), "::.") << at;
  EXPECT_GE(parsed.Milliseconds("t"), 0.0);
  EXPECT_EQ(parsed.Number("pid"), platform::CurrentProcessId());
  EXPECT_EQ(parsed.Number("tid"), platform::CurrentThreadId());
}

// One-digit parts show whether each is padded with zeros, and the offset of 330 minutes comes out
// as 5 hours 30.
constexpr platform::LocalTime kMorning{2026, 1, 2, 9, 5, 3, 7, 330};

TEST(TraceLine, ValuesAreWrittenInTheirOwnForm) {
  struct Case {
    const char* row;
    std::function<void(Line&)> add;
    std::string expected;  // the field as it stands in the line
  };
  const Case cases[] = {
      {"zero", [](Line& l) { l.Number("n", 0); }, " n=0"},
      {"negative", [](Line& l) { l.Number("n", -42); }, " n=-42"},
      {"smallest", [](Line& l) { l.Number("n", std::numeric_limits<int64_t>::min()); },
       " n=-9223372036854775808"},
      {"largest", [](Line& l) { l.Number("n", std::numeric_limits<int64_t>::max()); },
       " n=9223372036854775807"},
      {"hex", [](Line& l) { l.Hex("s", 0x80000001u); }, " s=0x80000001"},
      {"hex small", [](Line& l) { l.Hex("s", 0xAu); }, " s=0x0000000A"},
      {"status 0", [](Line& l) { l.Status("status", 0); }, " status=0"},
      {"failing status",
       [](Line& l) { l.Status("status", static_cast<int32_t>(0xBFFA4010u)); },
       " status=0xBFFA4010"},
      {"milliseconds 0", [](Line& l) { l.Milliseconds("ms", 0); }, " ms=0.000"},
      {"milliseconds fraction", [](Line& l) { l.Milliseconds("ms", 5); }, " ms=0.005"},
      {"milliseconds", [](Line& l) { l.Milliseconds("ms", 1234567); }, " ms=1234.567"},
      {"milliseconds negative", [](Line& l) { l.Milliseconds("ms", -1500); }, " ms=-1.500"},
      {"yes", [](Line& l) { l.YesNo("searching", true); }, " searching=yes"},
      {"no", [](Line& l) { l.YesNo("searching", false); }, " searching=no"},
      {"word", [](Line& l) { l.Word("session", "none"); }, " session=none"},
      // Major in the low 16 bits, minor in the high ones: 1.2, never 2.1.
      {"image version", [](Line& l) { l.ImageVersion("version", 0x00020001u); }, " version=1.2"},
      {"image version wide", [](Line& l) { l.ImageVersion("version", 0xFFFF000Au); },
       " version=10.65535"},
      {"time of day", [](Line& l) { l.TimeOfDay("clock", kMorning); }, " clock=09:05:03.007"},
      {"date", [](Line& l) { l.Date("date", kMorning); }, " date=2026-01-02"},
      {"offset east", [](Line& l) { l.UtcOffset("utc", kMorning); }, " utc=+05:30"},
      {"offset west",
       [](Line& l) {
         // The constant is copied so that the other rows keep their offset; -480 minutes are 8
         // whole hours west.
         platform::LocalTime west = kMorning;
         west.utcOffsetMinutes = -480;
         l.UtcOffset("utc", west);
       },
       " utc=-08:00"},
  };
  for (const Case& c : cases) {
    Line line("event");
    c.add(line);
    const std::string text(line.Finish());
    // The field under test is the last one, so it is compared with the tail of the line. For "
    // n=0" that is the last 6 characters: 4 of the field and 2 of the line end. The leading blank
    // in the expected text also pins where the field begins.
    EXPECT_EQ(text.substr(text.size() - 2 - c.expected.size()), c.expected + "\r\n")
        << "row " << c.row;
    // The tail says nothing about the rest of the line, so the parser has to accept the whole of
    // it too.
    EXPECT_EQ(tracefile::ParseLine(text).problem, "") << "row " << c.row << ": " << text;
  }
}

TEST(TraceLine, NamesAreEscapedSoThatALineStaysOneLine) {
  struct Case {
    const char* row;
    std::string name;
    std::string written;
  };
  // A backslash is doubled and a quote becomes \x22, so a bare quote stands only at the two ends
  // of the value. The NUL row gives its length, since a plain literal would end at the NUL and
  // leave just "a".
  const Case cases[] = {
      {"plain", "PXI1Slot2", "\"PXI1Slot2\""},
      {"empty", "", "\"\""},
      {"spaces kept", "Bench Relay 4", "\"Bench Relay 4\""},
      {"backslash", "C:\\lab\\stalwen.dll", "\"C:\\\\lab\\\\stalwen.dll\""},
      {"quote", "say \"hi\"", "\"say \\x22hi\\x22\""},
      {"line ends and tab", "a\r\nb\tc", "\"a\\x0D\\x0Ab\\x09c\""},
      {"control bytes", std::string("\x01\x1f\x7f", 3), "\"\\x01\\x1F\\x7F\""},
      {"NUL", std::string("a\0b", 3), "\"a\\x00b\""},
      {"high bytes", "Me\xdf\xe9\xff", "\"Me\\xDF\\xE9\\xFF\""},
  };
  for (const Case& c : cases) {
    Line line("bind");
    line.Text("library", c.name);
    const std::string text(line.Finish());
    EXPECT_NE(text.find(" library=" + c.written + "\r\n"), std::string::npos)
        << "row " << c.row << ": " << text;
    const tracefile::TraceLine parsed = tracefile::ParseLine(text);
    EXPECT_EQ(parsed.problem, "") << "row " << c.row << ": " << text;
    // Reading the field back must give the original bytes, which shows that the escaping loses
    // nothing.
    EXPECT_EQ(parsed.Field("library"), c.name) << "row " << c.row;
  }
}

TEST(TraceLine, ALongLineIsCutWholeAtTheBound) {
  // Each byte takes four in the line, so the cut can fall inside an escape.
  for (size_t length : {200u, 253u, 254u, 255u, 256u, 5000u}) {
    Line line("bind");
    // The number comes after the name, so its presence or absence tells whether the line was cut.
    line.Text("path", std::string(length, '\x01')).Number("error", 126);
    const std::string text(line.Finish());
    SCOPED_TRACE("name of " + std::to_string(length) + " bytes");
    EXPECT_LE(text.size(), diagnostics::kLineBytes);
    // Fatal, because size() is unsigned and the subtraction below would wrap on a shorter text.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.find_first_of("\r\n"), text.size() - 2);
    // The escaped name holds no dots and the stamp has no three in a row, so this finds only the
    // mark of a cut.
    const size_t cut = text.find("...");
    if (cut == std::string::npos) {
      EXPECT_EQ(tracefile::ParseLine(text).problem, "") << text;
      EXPECT_NE(text.find(" error=126\r\n"), std::string::npos);
      continue;
    }
    // Only whole escapes before the mark, and nothing after it.
    EXPECT_EQ(text.substr(cut), "...\r\n");
    // The difference counts the characters of the name written after its opening quote. Three
    // whole escapes give 12, which 4 divides; a cut inside the fourth would leave a remainder of 1
    // to 3.
    EXPECT_EQ((cut - text.find('"') - 1) % 4, 0u) << text.substr(cut - 8);
  }
}

}  // namespace
