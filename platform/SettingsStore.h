// SettingsStore: the player's registry, kept in one INI-style hive file.
// Thread contract: any thread, any process; every call opens, locks, reads (and
// for writes replaces) the hive itself, so callers share nothing.
//
// The hive is $TUNEBOX_REGISTRY when set, else $XDG_CONFIG_HOME/tunebox/registry.ini,
// else ~/.config/tunebox/registry.ini. It holds sections named by full key paths
// with backslashes, e.g.
//
//   [HKEY_LOCAL_MACHINE\Software\Lumora Interactive\...\Desktop Player\Settings]
//   Skin=Marzet
//   @=value of the key's unnamed (default) value
//
// Key paths and value names compare case-insensitively (ASCII), as the registry
// does; empty path components are ignored, so "A\\B\" is the key "A\B". Names
// and values are stored percent-encoded where a byte would otherwise be
// ambiguous ('%', control bytes, '=' in names, leading and trailing blanks, a
// leading '[' ';' '#' in names, ']' in key paths), so any byte but NUL survives.
// Text that is not a section or value line is kept as it is when the hive is
// rewritten: a hand-edited or damaged file loses nothing it did not have.
//
// Reads take a shared flock on the lock file beside the hive (hive + ".lock");
// writes take an exclusive one, re-read the hive, change it and replace it
// through an AtomicFile (synced), so a reader sees either the old or the new
// hive and concurrent writers lose nothing. Holding the exclusive lock, a
// writer also deletes the temporaries a killed writer left beside the hive.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

class SettingsStore {
 public:
  // Hives above this size are refused (read as empty, never rewritten).
  static constexpr size_t kMaxHiveBytes = size_t{16} * 1024 * 1024;
  // The value name under which a key's unnamed (default) value is stored.
  static constexpr char kDefaultValueName[] = "@";

  // The store of the hive named by the environment (see above).
  SettingsStore();
  // A store of the hive at an explicit path.
  explicit SettingsStore(std::string hivePath);

  // The hive path the environment names; empty when none can be found (no
  // $TUNEBOX_REGISTRY, no $XDG_CONFIG_HOME and no home folder).
  static std::string HivePathFromEnvironment();

  const std::string& hivePath() const { return hivePath_; }

  // The value `name` ("" for the unnamed value) of key `keyPath`, or nothing
  // when the hive, key or value is missing or the hive cannot be read.
  std::optional<std::string> Read(const std::string& keyPath, const std::string& name) const;

  // Sets value `name` of `keyPath`, creating the key, the hive and its folder as
  // needed. False when the key path is empty, the value holds a NUL byte, or the
  // hive cannot be locked, read or replaced; the hive is then unchanged.
  bool Write(const std::string& keyPath, const std::string& name, const std::string& value);

  // Whether the key exists: it has a section of its own or below it.
  bool KeyExists(const std::string& keyPath) const;

  // Creates the key without values (as opening it for writing does). False as
  // for Write.
  bool CreateKey(const std::string& keyPath);

  // Removes the key with its values, as an uninstaller removes what its
  // installer wrote; the lines of other keys, and text that is no value, stay.
  // True when the key is gone afterwards (also when it never was); false, with
  // the hive unchanged, when the key has keys below it or the hive cannot be
  // locked, read or replaced.
  bool DeleteKey(const std::string& keyPath);

 private:
  enum class Change { kSet, kCreate, kDelete };
  bool Modify(const std::string& keyPath, Change change, const std::string* name,
              const std::string* value);

  std::string hivePath_;
};
