/*
 * Converts a list of timed cues between editable text and a table of fixed-size binary records.
 * Parse reads one cue a line and stops at the first error, naming source and line; Encode turns
 * the result into bytes. Decode and Format go the other way, with Describe choosing the words for
 * each record. Parse checks the arguments of named kinds, but Decode takes any values, so Describe
 * falls back to a raw line for records that the named forms cannot express. Cue order is kept
 * throughout; nothing is sorted.
 */
#include "tools/authoring/CueScript.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/ByteCursor.h"
#include "tools/authoring/MixLayout.h"
#include "tools/authoring/TextFields.h"

namespace {

// Splits on any whitespace, so a carriage return left by Windows line endings vanishes too.
std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// "123" is a tick, "12.5s" seconds rounded to the nearest tick.
bool ParseTick(const std::string& text, int32_t* out) {
  if (!text.empty() && (text.back() == 's' || text.back() == 'S')) {
    // At 30 ms a tick, "12.5s" is 12500 / 30 = 416.67, so tick 417.
    std::string num = text.substr(0, text.size() - 1);
    if (num.empty()) return false;
    char* end = nullptr;
    double seconds = std::strtod(num.c_str(), &end);
    // The end check refuses trailing characters, and isfinite refuses "inf" and "nan", which
    // strtod accepts. The upper limit keeps the tick within int32_t: 1e7 s is about 333 million
    // ticks.
    if (*end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 1e7) return false;
    *out = static_cast<int32_t>(std::lround(seconds * 1000.0 / MixLayout::kTickMilliseconds));
    return true;
  }
  return ParseInt32(text, out);
}

// Goes through unsigned so that negative values shift predictably: -1 becomes four 0xFF bytes.
void PutLe32(std::vector<uint8_t>& out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

}  // namespace

// Takes a plain integer because a decoded record can hold any kind. The "ignored" and "unknown"
// names are for display; Parse accepts neither as a kind.
const char* CueScript::KindName(int32_t kind) {
  switch (kind) {
    case kStamp:
      return "stamp";
    case kNone:
      return "none";
    case kColour:
      return "colour";
    case kPicture:
      return "picture";
    case kPulse:
      return "pulse";
    case kCycle:
      return "cycle";
    case kIgnored:
      return "ignored";
    default:
      return "unknown";
  }
}

Result<std::vector<CueRecord>> CueScript::Parse(const std::string& text,
                                                const std::string& source) {
  std::vector<CueRecord> cues;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // A comment may follow a cue on the same line. Lines left empty are skipped but still counted,
    // so error messages give the right line number.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::vector<std::string> w = SplitWords(line);
    if (w.empty()) continue;
    auto bad = [&](const std::string& why) {
      return Fail(source + ":" + std::to_string(lineNo) + ": " + why);
    };
    // Tested after blank lines are skipped, so comments after the last allowed cue do no harm.
    if (cues.size() >= kMaxCues) return bad("more than " + std::to_string(kMaxCues) + " cues");
    // Fields that a kind does not set below keep CueRecord's initial values.
    CueRecord cue;
    if (!ParseTick(w[0], &cue.tick))
      return bad("\"" + w[0] + "\" is not a tick (a number, or seconds like 12.5s)");
    if (w.size() < 2) return bad("a cue needs a kind after its tick");
    const std::string& kind = w[1];
    const size_t args = w.size() - 2;
    // The caller must have checked args first, as w[2 + i] is read unchecked. The value is stored
    // before the range test, but a failure abandons the whole parse.
    auto argument = [&](size_t i, int32_t lo, int32_t hi, int32_t* out) -> bool {
      return ParseInt32(w[2 + i], out) && *out >= lo && *out <= hi;
    };
    auto range = [&](const char* what, int32_t lo, int32_t hi) {
      return bad(std::string(what) + " must be a number from " + std::to_string(lo) + " to " +
                 std::to_string(hi));
    };
    if (kind == "stamp") {
      if (args != 3) return bad("stamp needs three arguments: stamp NUMBER X Y");
      cue.kind = kStamp;
      if (!argument(0, 0, kStampSlots - 1, &cue.a))
        return range("the stamp number", 0, kStampSlots - 1);
      if (!argument(1, -4096, 4096, &cue.b)) return range("X", -4096, 4096);
      if (!argument(2, -4096, 4096, &cue.c)) return range("Y", -4096, 4096);
    } else if (kind == "none") {
      if (args != 0) return bad("none takes no arguments");
      cue.kind = kNone;
    } else if (kind == "colour" || kind == "color") {
      if (args != 1) return bad("colour needs one argument: colour NUMBER");
      cue.kind = kColour;
      if (!argument(0, 0, kColourCount - 1, &cue.a))
        return range("the colour number", 0, kColourCount - 1);
    } else if (kind == "picture") {
      cue.kind = kPicture;
      // The count is tested before w[2] is read, because a bare "picture" has no third word.
      if (args == 2 && w[2] == "show") {
        cue.a = 1;
        if (!argument(1, 0, kPictureSlots - 1, &cue.b))
          return range("the picture number", 0, kPictureSlots - 1);
      } else if (args == 1 && w[2] == "hide") {
        cue.a = 0;
      } else {
        return bad("picture needs \"show NUMBER\" or \"hide\"");
      }
    } else if (kind == "pulse") {
      cue.kind = kPulse;
      if (args != 1 || (w[2] != "on" && w[2] != "off")) return bad("pulse needs \"on\" or \"off\"");
      cue.a = w[2] == "on" ? 1 : 0;
    } else if (kind == "cycle") {
      cue.kind = kCycle;
      if (args == 2 && w[2] == "on") {
        cue.a = 1;
        if (!argument(1, 0, kColourCount - 1, &cue.b))
          return range("the colour the cycling starts from", 0, kColourCount - 1);
      } else if (args == 1 && w[2] == "off") {
        cue.a = 0;
      } else {
        return bad("cycle needs \"on COLOUR\" or \"off\"");
      }
    } else if (kind == "raw") {
      if (args != 4) return bad("raw needs four numbers: raw KIND A B C");
      // Listed in the order Describe prints them. No range is applied, so raw can carry values
      // that the named kinds refuse.
      int32_t* fields[4] = {&cue.kind, &cue.a, &cue.b, &cue.c};
      for (size_t i = 0; i < 4; ++i) {
        if (!ParseInt32(w[2 + i], fields[i])) return bad("\"" + w[2 + i] + "\" is not a number");
      }
    } else {
      return bad("unknown cue kind \"" + kind +
                 "\" (stamp, colour, picture, pulse, cycle, none or raw)");
    }
    cues.push_back(cue);
  }
  return cues;
}

// Uses a named form only when it holds everything in the record; otherwise the case breaks out to
// the raw form. A hide record with b = 3 is written raw, because "picture hide" would lose the 3.
// The ranges mirror those in Parse and must change with them, or Format could write lines that
// Parse rejects.
std::string CueScript::Describe(const CueRecord& cue) {
  auto raw = [&] {
    return "raw " + std::to_string(cue.kind) + " " + std::to_string(cue.a) + " " +
           std::to_string(cue.b) + " " + std::to_string(cue.c);
  };
  auto inRange = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
  switch (cue.kind) {
    case kStamp:
      if (inRange(cue.a, 0, kStampSlots - 1) && inRange(cue.b, -4096, 4096) &&
          inRange(cue.c, -4096, 4096))
        return "stamp " + std::to_string(cue.a) + " " + std::to_string(cue.b) + " " +
               std::to_string(cue.c);
      break;
    case kNone:
      if (cue.a == 0 && cue.b == 0 && cue.c == 0) return "none";
      break;
    case kColour:
      if (inRange(cue.a, 0, kColourCount - 1) && cue.b == 0 && cue.c == 0)
        return "colour " + std::to_string(cue.a);
      break;
    case kPicture:
      if (cue.a == 1 && inRange(cue.b, 0, kPictureSlots - 1) && cue.c == 0)
        return "picture show " + std::to_string(cue.b);
      if (cue.a == 0 && cue.b == 0 && cue.c == 0) return "picture hide";
      break;
    case kPulse:
      if ((cue.a == 0 || cue.a == 1) && cue.b == 0 && cue.c == 0)
        return cue.a ? "pulse on" : "pulse off";
      break;
    case kCycle:
      if (cue.a == 1 && inRange(cue.b, 0, kColourCount - 1) && cue.c == 0)
        return "cycle on " + std::to_string(cue.b);
      if (cue.a == 0 && cue.b == 0 && cue.c == 0) return "cycle off";
      break;
    default:
      break;
  }
  return raw();
}

// The heading starts with '#', so Parse skips it. Times come out as ticks: a cue entered as
// "12.5s" returns as 417.
std::string CueScript::Format(const std::vector<CueRecord>& cues) {
  std::string out = "# tick  kind  arguments (one tick is 30 ms)\n";
  for (const CueRecord& cue : cues) out += std::to_string(cue.tick) + " " + Describe(cue) + "\n";
  return out;
}

// Five 4-byte fields a record, with no header or count. Decode reads the fields in this same
// order, so the two must change together.
std::vector<uint8_t> CueScript::Encode(const std::vector<CueRecord>& cues) {
  std::vector<uint8_t> out;
  out.reserve(cues.size() * kRecordSize);
  for (const CueRecord& cue : cues) {
    PutLe32(out, cue.tick);
    PutLe32(out, cue.kind);
    PutLe32(out, cue.a);
    PutLe32(out, cue.b);
    PutLe32(out, cue.c);
  }
  return out;
}

std::vector<CueRecord> CueScript::Decode(const uint8_t* data, size_t size) {
  std::vector<CueRecord> cues;
  ByteCursor table(data, size);
  // Whole records only; a trailing partial record is not read.
  while (table.remaining() >= kRecordSize) {
    CueRecord cue;
    cue.tick = table.I32();
    cue.kind = table.I32();
    cue.a = table.I32();
    cue.b = table.I32();
    cue.c = table.I32();
    cues.push_back(cue);
  }
  return cues;
}
