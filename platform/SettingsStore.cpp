#include "platform/SettingsStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/FileOps.h"
#include "platform/UniqueFd.h"

namespace {

constexpr char kHiveFolder[] = "tunebox";
constexpr char kHiveFile[] = "registry.ini";
constexpr char kLockSuffix[] = ".lock";
constexpr char kOldTempInfix[] = ".tmp.";
constexpr size_t kOldTempRandomChars = 6;
constexpr mode_t kNewHiveMode = 0644;
constexpr mode_t kNewFolderMode = 0755;
constexpr char kKeySeparator = '\\';

// ---------------------------------------------------------------- file helpers

bool LockRetry(int fd, int operation) {
  while (flock(fd, operation) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// mkdir -p; true when the folder exists afterwards.
bool MakeFolders(const std::string& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::string parent = FileOps::FolderOf(folder);
  if (parent != folder && !MakeFolders(parent)) return false;
  if (mkdir(folder.c_str(), kNewFolderMode) == 0) return true;
  return errno == EEXIST && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

enum class ReadOutcome { Ok, Missing, Failed };

// Reads the whole hive; a hive above the size limit or not a regular file fails.
ReadOutcome ReadWhole(const std::string& path, std::string* out) {
  out->clear();
  const UniqueFd fd = FileOps::Open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (!fd) return errno == ENOENT || errno == ENOTDIR ? ReadOutcome::Missing : ReadOutcome::Failed;
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadOutcome::Failed;
  if (static_cast<uint64_t>(st.st_size) > SettingsStore::kMaxHiveBytes) return ReadOutcome::Failed;
  char buffer[16384];
  for (;;) {
    const ssize_t got = read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return ReadOutcome::Failed;
    }
    if (got == 0) break;
    if (out->size() + static_cast<size_t>(got) > SettingsStore::kMaxHiveBytes) {
      return ReadOutcome::Failed;  // grew while we read it
    }
    out->append(buffer, static_cast<size_t>(got));
  }
  return ReadOutcome::Ok;
}

// ---------------------------------------------------------------- encoding

char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Fold(const std::string& s) {
  std::string out(s);
  for (char& c : out) c = FoldAscii(c);
  return out;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string Trim(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

void AppendEscape(std::string* out, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  out->push_back('%');
  out->push_back(kHex[c >> 4]);
  out->push_back(kHex[c & 15]);
}

enum class Field { Name, Value, KeyPath };

std::string Encode(const std::string& text, Field field) {
  if (field == Field::Name && text.empty()) return SettingsStore::kDefaultValueName;
  if (field == Field::Name && text == SettingsStore::kDefaultValueName) {
    std::string out;
    AppendEscape(&out, static_cast<unsigned char>(text[0]));
    return out;
  }
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool edge = i == 0 || i + 1 == text.size();
    bool escape = c == '%' || c < 0x20 || c == 0x7F || (edge && IsBlank(static_cast<char>(c)));
    if (field == Field::Name) {
      escape = escape || c == '=' || (i == 0 && (c == '[' || c == ';' || c == '#'));
    } else if (field == Field::KeyPath) {
      escape = escape || c == '[' || c == ']';
    }
    if (escape) {
      AppendEscape(&out, c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' not followed by two hex digits stands for itself (hand-written hives).
std::string Decode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = HexDigit(text[i + 1]);
      const int lo = HexDigit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi << 4 | lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Canonical key path: components between backslashes, empty ones dropped.
std::string CanonicalKey(const std::string& path) {
  std::string out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(kKeySeparator, start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      if (!out.empty()) out.push_back(kKeySeparator);
      out.append(path, start, end - start);
    }
    start = end + 1;
  }
  return out;
}

// ---------------------------------------------------------------- the hive

struct Line {
  enum class Kind { Other, Section, Value };
  Kind kind = Kind::Other;
  std::string raw;
  std::string foldedKey;   // Section: canonical, folded key path
  std::string foldedName;  // Value: folded, decoded name
  std::string value;       // Value: decoded value
};

class Hive {
 public:
  explicit Hive(const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string raw = text.substr(start, end - start);
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      lines_.push_back(Parse(std::move(raw)));
      start = end + 1;
    }
  }

  // The first value of that name in any section of that key, in file order.
  const Line* FindValue(const std::string& foldedKey, const std::string& foldedName) const {
    bool inKey = false;
    for (const Line& line : lines_) {
      if (line.kind == Line::Kind::Section) {
        inKey = line.foldedKey == foldedKey;
      } else if (inKey && line.kind == Line::Kind::Value && line.foldedName == foldedName) {
        return &line;
      }
    }
    return nullptr;
  }

  bool HasKey(const std::string& foldedKey) const {
    const std::string prefix = foldedKey + kKeySeparator;
    for (const Line& line : lines_) {
      if (line.kind != Line::Kind::Section) continue;
      if (line.foldedKey == foldedKey || line.foldedKey.compare(0, prefix.size(), prefix) == 0) {
        return true;
      }
    }
    return false;
  }

  // Sets (or, with no name, only creates) a value; true when the text changed.
  // An existing value line keeps its place and its spelling of the name; a new
  // one goes after the last value of the key's first section.
  bool Set(const std::string& key, const std::string* name, const std::string* value) {
    constexpr size_t kNone = static_cast<size_t>(-1);
    const std::string foldedKey = Fold(key);
    const std::string foldedName = name ? Fold(*name) : std::string();
    size_t firstSection = kNone;
    size_t insertAt = kNone;
    bool inKey = false;
    bool inFirst = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
      Line& line = lines_[i];
      if (line.kind == Line::Kind::Section) {
        inKey = line.foldedKey == foldedKey;
        inFirst = inKey && firstSection == kNone;
        if (inFirst) {
          firstSection = i;
          insertAt = i + 1;
        }
        continue;
      }
      if (!inKey || line.kind != Line::Kind::Value) continue;
      if (name && line.foldedName == foldedName) {
        const std::string storedName = StoredName(line.raw);
        line = MakeValue(storedName, *value);
        return true;
      }
      if (inFirst) insertAt = i + 1;
    }
    if (!name && firstSection != kNone) return false;  // the key is there already
    std::vector<Line> added;
    if (firstSection == kNone) {
      if (!lines_.empty() && !Trim(lines_.back().raw).empty()) added.push_back(Line{});
      Line header;
      header.kind = Line::Kind::Section;
      // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "[" + std::string.
      header.raw = '[';
      header.raw += Encode(key, Field::KeyPath);
      header.raw += ']';
      header.foldedKey = foldedKey;
      added.push_back(std::move(header));
      insertAt = lines_.size();
    }
    if (name) added.push_back(MakeValue(*name, *value));
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), added.begin(),
                  added.end());
    return true;
  }

  bool HasKeysBelow(const std::string& foldedKey) const {
    const std::string prefix = foldedKey + kKeySeparator;
    for (const Line& line : lines_) {
      if (line.kind == Line::Kind::Section &&
          line.foldedKey.compare(0, prefix.size(), prefix) == 0) {
        return true;
      }
    }
    return false;
  }

  // Removes every section of the key with its value lines and blank lines,
  // and the blank line that set the first of them apart; true when the text
  // changed. Comments and other text in them stay where they are.
  bool RemoveKey(const std::string& foldedKey) {
    std::vector<Line> kept;
    kept.reserve(lines_.size());
    bool inKey = false;
    bool removed = false;
    for (Line& line : lines_) {
      if (line.kind == Line::Kind::Section) {
        inKey = line.foldedKey == foldedKey;
        if (inKey) {
          if (!removed && !kept.empty() && IsBlankLine(kept.back())) kept.pop_back();
          removed = true;
          continue;
        }
      } else if (inKey && (line.kind == Line::Kind::Value || IsBlankLine(line))) {
        continue;
      }
      kept.push_back(std::move(line));
    }
    lines_ = std::move(kept);
    return removed;
  }

  std::string Text() const {
    std::string out;
    for (const Line& line : lines_) {
      out += line.raw;
      out += '\n';
    }
    return out;
  }

 private:
  static bool IsBlankLine(const Line& line) {
    return line.kind == Line::Kind::Other && Trim(line.raw).empty();
  }

  // The name as the value line spells it, decoded.
  static std::string StoredName(const std::string& raw) {
    const std::string name = Trim(Trim(raw).substr(0, Trim(raw).find('=')));
    return name == SettingsStore::kDefaultValueName ? std::string() : Decode(name);
  }

  static Line MakeValue(const std::string& name, const std::string& value) {
    Line line;
    line.kind = Line::Kind::Value;
    line.raw = Encode(name, Field::Name) + "=" + Encode(value, Field::Value);
    line.foldedName = Fold(name);
    line.value = value;
    return line;
  }

  static Line Parse(std::string raw) {
    Line line;
    const std::string trimmed = Trim(raw);
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
      line.kind = Line::Kind::Section;
      line.foldedKey = Fold(CanonicalKey(Decode(trimmed.substr(1, trimmed.size() - 2))));
    } else if (!trimmed.empty() && trimmed.front() != ';' && trimmed.front() != '#' &&
               trimmed.front() != '[') {
      const size_t eq = trimmed.find('=');
      if (eq != std::string::npos) {
        std::string name = Trim(trimmed.substr(0, eq));
        line.kind = Line::Kind::Value;
        line.foldedName =
            name == SettingsStore::kDefaultValueName ? std::string() : Fold(Decode(name));
        line.value = Decode(Trim(trimmed.substr(eq + 1)));
      }
    }
    line.raw = std::move(raw);
    return line;
  }

  std::vector<Line> lines_;
};

// A lock on the lock file beside the hive; closing the descriptor drops it.
class HiveLock {
 public:
  // Shared: best effort. A reader that cannot open the lock file still reads a
  // whole hive, since writers replace it by rename.
  static HiveLock Shared(const std::string& hive) {
    const std::string path = hive + kLockSuffix;
    UniqueFd fd = FileOps::Open(path, O_RDWR | O_CREAT, kNewHiveMode);
    if (!fd) fd = FileOps::Open(path, O_RDONLY);
    return HiveLock(std::move(fd), LOCK_SH);
  }
  static HiveLock Exclusive(const std::string& hive) {
    return HiveLock(FileOps::Open(hive + kLockSuffix, O_RDWR | O_CREAT, kNewHiveMode), LOCK_EX);
  }
  bool held() const { return held_; }

 private:
  HiveLock(UniqueFd fd, int operation)
      : fd_(std::move(fd)), held_(fd_ && LockRetry(fd_.get(), operation)) {}
  UniqueFd fd_;
  bool held_ = false;
};

// A hive that is a symbolic link (a dotfile manager's, say) is replaced where
// the link points, so the link survives the write.
std::string ReplacementTarget(const std::string& hive) {
  struct stat st;
  if (lstat(hive.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return hive;
  char* resolved = realpath(hive.c_str(), nullptr);
  if (!resolved) return hive;
  std::string target = resolved;
  std::free(resolved);
  return target;
}

// Temporaries of the earlier "<hive>.tmp.XXXXXX" naming (mkstemp's six
// letters and digits), which a writer killed at the wrong moment left behind.
bool IsOldTemporaryName(const std::string& name, const std::string& hive) {
  const std::string prefix = FileOps::NameOf(hive) + kOldTempInfix;
  if (name.size() != prefix.size() + kOldTempRandomChars) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// Under the exclusive lock no other writer is at work, so every temporary
// beside the hive belongs to a writer that was killed.
void RemoveLeftovers(const std::string& hive) {
  AtomicFile::RemoveLeftovers(
      hive, [&hive](const std::string& name) { return IsOldTemporaryName(name, hive); });
}

// The new hive is written unnamed and linked into place (see AtomicFile), with
// the old hive's permissions (a new one gets 0644 whatever the umask).
bool ReplaceHive(const std::string& hive, const std::string& text) {
  AtomicFile::Options options;
  options.durability = AtomicFile::Durability::kSynced;
  options.mode = kNewHiveMode;
  options.exactMode = true;
  options.keepTargetMode = true;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  return AtomicFile::WriteWhole(hive, std::span<const uint8_t>(bytes, text.size()), options).ok();
}

}  // namespace

SettingsStore::SettingsStore() : hivePath_(HivePathFromEnvironment()) {}

SettingsStore::SettingsStore(std::string hivePath) : hivePath_(std::move(hivePath)) {}

std::string SettingsStore::HivePathFromEnvironment() {
  const char* explicitPath = std::getenv("TUNEBOX_REGISTRY");
  if (explicitPath && *explicitPath) return explicitPath;
  std::string config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // XDG says a relative value is to be ignored.
  if (xdg && xdg[0] == '/') {
    config = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
      config = std::string(home) + "/.config";
    } else {
      struct passwd entry;
      struct passwd* found = nullptr;
      char buffer[4096];
      if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found ||
          !found->pw_dir || found->pw_dir[0] != '/') {
        return std::string();
      }
      config = std::string(found->pw_dir) + "/.config";
    }
  }
  return config + "/" + kHiveFolder + "/" + kHiveFile;
}

std::optional<std::string> SettingsStore::Read(const std::string& keyPath,
                                               const std::string& name) const {
  const std::string key = CanonicalKey(keyPath);
  if (hivePath_.empty() || key.empty()) return std::nullopt;
  std::string text;
  {
    HiveLock lock = HiveLock::Shared(hivePath_);
    if (ReadWhole(hivePath_, &text) != ReadOutcome::Ok) return std::nullopt;
  }
  const Hive hive(text);
  const Line* line = hive.FindValue(Fold(key), Fold(name));
  if (!line) return std::nullopt;
  return line->value;
}

bool SettingsStore::KeyExists(const std::string& keyPath) const {
  const std::string key = CanonicalKey(keyPath);
  if (hivePath_.empty() || key.empty()) return false;
  std::string text;
  {
    HiveLock lock = HiveLock::Shared(hivePath_);
    if (ReadWhole(hivePath_, &text) != ReadOutcome::Ok) return false;
  }
  return Hive(text).HasKey(Fold(key));
}

bool SettingsStore::Write(const std::string& keyPath, const std::string& name,
                          const std::string& value) {
  if (value.find('\0') != std::string::npos || name.find('\0') != std::string::npos) return false;
  return Modify(keyPath, Change::kSet, &name, &value);
}

bool SettingsStore::CreateKey(const std::string& keyPath) {
  return Modify(keyPath, Change::kCreate, nullptr, nullptr);
}

bool SettingsStore::DeleteKey(const std::string& keyPath) {
  return Modify(keyPath, Change::kDelete, nullptr, nullptr);
}

bool SettingsStore::Modify(const std::string& keyPath, Change change, const std::string* name,
                           const std::string* value) {
  const std::string key = CanonicalKey(keyPath);
  if (hivePath_.empty() || key.empty()) return false;
  if (key.find('\0') != std::string::npos) return false;
  // Deleting from no hive leaves no hive, nor a folder or lock file for one.
  struct stat st;
  if (change == Change::kDelete && ::lstat(hivePath_.c_str(), &st) != 0 && errno == ENOENT) {
    return true;
  }
  if (!MakeFolders(FileOps::FolderOf(hivePath_))) return false;
  HiveLock lock = HiveLock::Exclusive(hivePath_);
  if (!lock.held()) return false;
  const std::string target = ReplacementTarget(hivePath_);
  RemoveLeftovers(target);
  std::string text;
  if (ReadWhole(hivePath_, &text) == ReadOutcome::Failed) return false;
  Hive hive(text);
  if (change == Change::kDelete) {
    const std::string foldedKey = Fold(key);
    // As the registry does: a key with keys below it stays.
    if (hive.HasKeysBelow(foldedKey)) return false;
    if (!hive.RemoveKey(foldedKey)) return true;  // nothing to remove
  } else if (!hive.Set(key, name, value)) {
    return true;  // nothing to change
  }
  return ReplaceHive(target, hive.Text());
}
