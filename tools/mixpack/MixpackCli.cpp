/*
 * Runs the mixpack commands. Run checks the number and form of the arguments and hands them to one
 * function per command, which prints results to `out`, problems to `err`, and returns the exit
 * status. Commands that read a pack begin with OpenPack, which strips the launcher from a
 * self-extracting file, and then KindOf, which settles whether the contents are treated as mix,
 * skin or stamp package. Building goes through MixSource or SkinSource to bytes and from there to
 * an atomic write, while extraction goes through a temporary folder that is renamed at the end.
 * Rendering and the settings hive are passed on to RenderCommand and SettingsStore.
 */
#include "tools/mixpack/MixpackCli.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "launcher/ParcelFile.h"
#include "platform/AtomicFile.h"
#include "platform/ByteCursor.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsStore.h"
#include "player/mix/CStampSeq.h"
#include "player/mix/PackFile.h"
#include "tools/authoring/MixLayout.h"
#include "tools/authoring/pictures/BackgroundPicture.h"
#include "tools/mixpack/MixSource.h"
#include "tools/mixpack/PackDump.h"
#include "tools/mixpack/RenderCommand.h"
#include "tools/mixpack/SkinSource.h"
#include "tools/mixpack/TempFile.h"
#include "tools/mixpack/WmaEncoder.h"

namespace fs = std::filesystem;

namespace {

// What a pack is treated as. Other is left for a pack without entries, since KindOf calls an
// unrecognised pack with at least one entry a stamp package.
enum class FileKind { Mix, Skin, Stamp, Other };

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 are where char is signed.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The extension outranks the entry count, so a damaged .kvm with the wrong number of entries is
// still listed as a mix. The count decides for other names. A stamp package has no fixed count,
// one table and then its frames, which is why it must be tested last.
FileKind KindOf(const std::string& path, int entryCount) {
  const std::string ext = Lower(fs::path(path).extension().string());
  if (ext == ".kvm") return FileKind::Mix;
  if (ext == ".kvs") return FileKind::Skin;
  if (entryCount == MixLayout::kEntryCount) return FileKind::Mix;
  if (entryCount == SkinLayout::kEntryCount) return FileKind::Skin;
  return entryCount >= 1 ? FileKind::Stamp : FileKind::Other;
}

// Names an entry by its number alone and does not look at the content. Numbers outside the layout
// give "not read", so a pack with too many entries can still be listed.
std::string EntryMeaning(FileKind kind, int i) {
  if (kind == FileKind::Mix) {
    if (i == MixLayout::kSongEntry) return "song (Windows Media Audio)";
    if (i == MixLayout::kSkinEntry) return "skin package";
    if (i == MixLayout::kCueEntry) return "cue table";
    // The stamp range ends where the pictures begin, so this relies on the layout placing the two
    // groups next to each other, stamps first.
    if (i >= MixLayout::kFirstStampEntry && i < MixLayout::kFirstPictureEntry)
      return "stamp package " + std::to_string(i - MixLayout::kFirstStampEntry);
    if (i >= MixLayout::kFirstPictureEntry && i < MixLayout::kEntryCount)
      return "background picture " + std::to_string(i - MixLayout::kFirstPictureEntry);
    return "not read";
  }
  if (kind == FileKind::Skin) {
    if (i == SkinLayout::kPictureEntry) return "skin picture (24-bit BMP)";
    if (i == SkinLayout::kMaskEntry) return "visualization mask (BMP)";
    if (i >= SkinLayout::kFirstButtonPictureEntry &&
        i < SkinLayout::kFirstButtonPictureEntry + 40) {
      // Forty pictures are ten buttons with four states each, stored button by button. The 14th
      // picture has b = 13: button 13 / 4 = 3, state 13 % 4 = 1.
      const int b = i - SkinLayout::kFirstButtonPictureEntry;
      return std::string("button ") + SkinLayout::kButtonNames[b / 4] + " " +
             SkinLayout::kStateNames[b % 4] + " picture";
    }
    if (i >= SkinLayout::kFirstButtonRectEntry && i < SkinLayout::kFirstButtonRectEntry + 10)
      return std::string("button ") +
             SkinLayout::kButtonNames[i - SkinLayout::kFirstButtonRectEntry] + " rectangle";
    switch (i) {
      case SkinLayout::kWebLinkEntry:
        return "web-link rectangle";
      case SkinLayout::kVisEntry:
        return "visualization rectangle";
      case SkinLayout::kVolumeEntry:
        return "volume slider rectangle";
      case SkinLayout::kPositionEntry:
        return "position slider rectangle";
      case SkinLayout::kDialogColoursEntry:
        return "dialog colours";
      case SkinLayout::kExtraColoursEntry:
        return "two further colours";
      case SkinLayout::kBarsEntry:
        return "bar and peak colours";
      case SkinLayout::kScopeEntry:
        return "oscilloscope colour";
      case SkinLayout::kGhostEntry:
        return "ghost settings";
      case SkinLayout::kSmokeEntry:
        return "smoke settings";
      case SkinLayout::kElectricEntry:
        return "electric settings";
      case SkinLayout::kAuroraEntry:
        return "aurora settings";
      default:
        return "not read";
    }
  }
  // The table takes entry 0, so frame numbers lag one behind: entry 5 is frame 4.
  if (kind == FileKind::Stamp) return i == 0 ? "frame table" : "frame " + std::to_string(i - 1);
  return "";
}

// The player's word on a skin package, as list and dump print it.
std::string Verdict(const std::vector<uint8_t>& package) {
  const Status loads = SkinSource::PlayerLoads(package);
  return loads ? "the player loads it" : "the player REFUSES it: " + loads.error();
}

// A pack file, or the mix of a self-extracting file: the bytes and entries
// are then the mix's own (offsets count from the mix's first byte).
struct Opened {
  // For a self-extracting file the pack is opened on the memory of `bytes`, so the vector must not
  // be changed while the pack is in use. Members are destroyed in reverse order, which lets the
  // pack go first; keep it declared after the bytes.
  std::vector<uint8_t> bytes;
  PackPtr pack;
  bool selfExtracting = false;
};

// The bracket is left open on purpose: Heading adds the noun and closes it, as in "... then a
// mix)".
const std::string kSelfExtractingNote =
    "self-extracting (a " + std::to_string(ParcelFile::kHeadSize) + "-byte launcher, then a ";

// The order of the tests matters. A self-extracting file begins with a program too, so it is
// recognised first; any other program is refused before PackOpen can take its first bytes for a
// pack header and give a misleading answer.
Result<Opened> OpenPack(const std::string& path) {
  Result<std::vector<uint8_t>> bytes = ReadWholeFile(path);
  if (!bytes) return Fail(bytes.error());
  Opened o;
  if (ParcelFile::IsSelfExtracting(bytes->data(), bytes->size())) {
    o.selfExtracting = true;
    // Copying from the end of the launcher makes the mix start at offset 0, which the offsets in
    // its directory count from.
    o.bytes.assign(bytes->begin() + ParcelFile::kHeadSize, bytes->end());
    std::string why;
    // Opened only after the copy, because it is given the copy's address. Returning `o` moves the
    // vector and keeps its memory where it is, so that address stays good in the caller's Opened.
    o.pack.reset(PackOpenMemory(o.bytes.data(), o.bytes.size(), &why));
    if (!o.pack) {
      return Fail(path + ": self-extracting, but what follows the launcher is not a pack file (" +
                  why + ")");
    }
    return o;
  }
  if (ParcelFile::IsProgram(bytes->data(), bytes->size())) {
    return Fail(path + ": a program of " + std::to_string(bytes->size()) +
                " bytes, shorter than the head of a self-extracting file: not a pack file");
  }
  o.pack.reset(PackOpen(path.c_str()));
  if (!o.pack) return Fail(path + ": not a pack file (too short for its entry count)");
  // The pack was opened by path; the raw bytes are kept as well for callers that need the file as
  // a whole, such as the skin check, the directory listing and sfx.
  o.bytes = bytes.take();
  return o;
}

// A self-extracting file's name says nothing of what it holds.
FileKind KindOf(const std::string& path, const Opened& o) {
  // An empty path has no extension, so the entry count decides for a self-extracting file.
  return KindOf(o.selfExtracting ? std::string() : path, o.pack->entryCount);
}

std::string Heading(const Opened& o, const std::string& what) {
  return o.selfExtracting ? kSelfExtractingNote + what + ")" : what;
}

// Keeps going past entries it cannot read and marks them, so a damaged pack can be inspected. Once
// the file opens the status is kOk, whatever the entries or a skin's verdict look like.
int CmdList(const std::string& path, std::ostream& out, std::ostream& err) {
  Result<Opened> o = OpenPack(path);
  if (!o) {
    err << "mixpack: " << o.error() << "\n";
    return MixpackCli::kFailed;
  }
  const int n = o->pack->entryCount;
  const FileKind kind = KindOf(path, o.value());
  out << path << ": ";
  if (o->selfExtracting)
    out << Heading(o.value(), "pack file; offsets count from its start") << ", ";
  out << n << " entries\n";
  out << "entry      offset    unpacked      stored  storage     meaning\n";
  ByteCursor file(o->bytes);
  for (int i = 0; i < n; ++i) {
    // The directory is read from the raw bytes as well as through the pack, so the numbers shown
    // are those in the file even for an entry that PackReadEntry turns down.
    const size_t slot = kPackHeaderSize + kPackDirEntrySize * static_cast<size_t>(i);
    // Must come before the reads below: the entry count may promise more records than the file has
    // room for. The listing stops there, as later slots lie further out still.
    if (!file.Has(slot, kPackDirEntrySize)) {
      out << "  directory ends early at entry " << i << "\n";
      break;
    }
    const uint32_t offset = file.U32At(slot), unpacked = file.U32At(slot + 4),
                   stored = file.U32At(slot + 8);
    uint32_t size = 0;
    std::string why;
    // The content is read just to learn whether it can be; it is freed at the end of each round.
    EntryBuffer content(static_cast<uint8_t*>(PackReadEntry(o->pack.get(), i, &size, &why)));
    // Empty is tested first, because an entry of size 0 may have no content without being damaged.
    // After that, missing content means unreadable, and a stored size other than 0 means
    // compressed. An uncompressed entry has stored size 0, so the line below prints its unpacked
    // size in that column: 1000 and 0 are shown as 1000 and 1000.
    const char* storage = unpacked == 0 ? "empty"
                          : !content    ? "UNREADABLE"
                          : stored      ? "zlib"
                                        : "stored";
    char line[160];
    std::snprintf(line, sizeof line, "%5d  %10u  %10u  %10u  %-10s  ", i, offset, unpacked,
                  stored ? stored : unpacked, storage);
    out << line << EntryMeaning(kind, i);
    if (!content && unpacked != 0) out << "  [" << PackDump::NoContent(*o->pack, i, why) << "]";
    out << "\n";
  }
  if (kind == FileKind::Skin) out << Verdict(o->bytes) << "\n";
  return MixpackCli::kOk;
}

// Explains a pack by its kind. Unlike list, it treats a skin that the player refuses as a failure
// and prints nothing to `out` for it.
int CmdDump(const std::string& path, std::ostream& out, std::ostream& err) {
  Result<Opened> o = OpenPack(path);
  if (!o) {
    err << "mixpack: " << o.error() << "\n";
    return MixpackCli::kFailed;
  }
  const FileKind kind = KindOf(path, o.value());
  if (kind == FileKind::Skin) {
    // The player's verdict first: what it refuses is no skin, and dump says why.
    if (const Status loads = SkinSource::PlayerLoads(o->bytes); !loads) {
      err << "mixpack: " << path << ": the player REFUSES this skin: " << loads.error() << "\n";
      return MixpackCli::kFailed;
    }
    // The description is complete before the first word is printed, so a failure here leaves `out`
    // untouched and the message alone in `err`.
    Result<std::string> skin = PackDump::Skin(o->bytes, path);
    if (!skin) {
      err << "mixpack: " << skin.error() << "\n";
      return MixpackCli::kFailed;
    }
    out << path << ": " << Heading(o.value(), "skin package") << ", " << skin.value();
    return MixpackCli::kOk;
  }
  if (kind == FileKind::Stamp) {
    out << path << ": " << Heading(o.value(), "stamp package") << "\n  ";
    PackDump::Stamp(o->bytes, out);
    return MixpackCli::kOk;
  }
  // Comes last, after skins and stamp packages have returned. What is stopped here is a pack
  // without entries and without a .kvm or .kvs name.
  if (kind != FileKind::Mix) {
    err << "mixpack: " << path << ": not a mix, skin or stamp package\n";
    return MixpackCli::kFailed;
  }
  out << path << ": " << Heading(o.value(), "mix") << ", " << o->pack->entryCount << " entries\n";
  PackDump::Mix(o->pack.get(), out);
  return MixpackCli::kOk;
}

// Loads the source, builds the bytes in memory, checks them and writes as the last step, so an
// error in the source leaves an existing output file as it was.
int CmdBuild(bool mix, const std::string& src, const std::string& output, std::ostream& out,
             std::ostream& err) {
  // A placeholder that either branch replaces with the result of its build.
  Result<std::vector<uint8_t>> bytes = Fail("");
  if (mix) {
    Result<MixSource> source = MixSource::LoadFolder(src);
    if (!source) {
      err << "mixpack: " << source.error() << "\n";
      return MixpackCli::kFailed;
    }
    bytes = source->Build();
  } else {
    Result<SkinSource> source = SkinSource::LoadFolder(src);
    if (!source) {
      err << "mixpack: " << source.error() << "\n";
      return MixpackCli::kFailed;
    }
    bytes = source->BuildPackage();
  }
  if (!bytes) {
    err << "mixpack: " << src << ": " << bytes.error() << "\n";
    return MixpackCli::kFailed;
  }
  // What was built must be what the player reads: load its skin through the player's model.
  if (!mix) {
    // This check is for skins only, because MixSource::LoadFolder has put a mix's skin through the
    // same test already.
    if (const Status loads = SkinSource::PlayerLoads(bytes.value()); !loads) {
      err << "mixpack: " << src << ": the built skin does not load in the player: " << loads.error()
          << "\n";
      return MixpackCli::kFailed;
    }
  }
  if (const Status written = AtomicFile::WriteWhole(output, bytes.value()); !written) {
    err << "mixpack: " << written.error() << "\n";
    return MixpackCli::kFailed;
  }
  out << "wrote " << output << " (" << bytes->size() << " bytes)\n";
  return MixpackCli::kOk;
}

// The source folder of a mix or a skin package at `temp`.
Status WriteSourceFolder(FileKind kind, const Opened& o, const std::string& path,
                         const std::string& temp) {
  // Writes straight into `temp` and may stop halfway; clearing up is left to CmdExtract. The kind
  // is taken as given, so a file merely named .kvm is read as a mix and fails, if it does, inside
  // the reader.
  if (kind == FileKind::Mix) {
    Result<MixSource> mix = MixSource::ReadPack(o.pack.get(), path);
    if (!mix) return Fail(mix.error());
    return mix->WriteFolder(temp);
  }
  if (kind == FileKind::Skin) {
    Result<SkinSource> skin = SkinSource::ReadPackage(o.bytes, path);
    if (!skin) return Fail(skin.error());
    return skin->WriteFolder(temp);
  }
  return Fail(path + ": only mixes (.kvm) and skins (.kvs) can be extracted");
}

int CmdExtract(const std::string& path, const std::string& dirArg, std::ostream& out,
               std::ostream& err) {
  // The temporary name is made by adding to this text, so a trailing slash has to go: "out/" would
  // give "out/.part-7", inside the target, where "out" gives "out.part-7" beside it. Normalising
  // also shortens "a/../out" to "out".
  fs::path target = fs::path(dirArg).lexically_normal();
  if (target.filename().empty()) target = target.parent_path();  // "out/" names the folder "out"
  const std::string dir = target.string();
  std::error_code ec;
  // A path that does not exist passes, and so does an empty folder. A file or a folder with
  // anything in it is refused before the pack is opened, so existing work is not mixed with the
  // extracted source.
  if (fs::exists(dir, ec) && !(fs::is_directory(dir, ec) && fs::is_empty(dir, ec))) {
    err << "mixpack: " << dir
        << ": already exists and is not an empty folder; choose a new folder\n";
    return MixpackCli::kFailed;
  }
  Result<Opened> o = OpenPack(path);
  if (!o) {
    err << "mixpack: " << o.error() << "\n";
    return MixpackCli::kFailed;
  }
  const FileKind kind = KindOf(path, o.value());
  // Everything goes into a folder beside the target first, so a failure leaves no half-written
  // source.
  const std::string temp = dir + ".part-" + std::to_string(::getpid());
  // Clears what an earlier run with the same process number may have left. WriteFolder adds to a
  // folder without emptying it, so old files would end up in the source.
  fs::remove_all(temp, ec);
  Status extracted = WriteSourceFolder(kind, o.value(), path, temp);
  if (extracted) {
    fs::remove(dir, ec);  // an empty folder may be replaced
    // If the target has gained files since the check, the remove above fails, the rename onto a
    // folder with content fails too, and `ec` holds the rename's error. The extraction then counts
    // as failed and the temporary folder is removed.
    fs::rename(temp, dir, ec);
    if (ec)
      extracted =
          Fail(dir + ": cannot move the extracted folder into place (" + ec.message() + ")");
  }
  if (!extracted) {
    fs::remove_all(temp, ec);
    err << "mixpack: " << extracted.error() << "\n";
    return MixpackCli::kFailed;
  }
  out << "extracted " << path << " into " << dir << "\n";
  return MixpackCli::kOk;
}

// What the player needs of a mix to play it: a song the converter decodes
// (Windows Media Audio) and a skin its window loads.
bool PlayerPlays(const Opened& o, std::string* why) {
  // Gives an empty vector for an entry that is empty as well as for one that cannot be read.
  // Callers treat both as missing and add the reader's reason to their message.
  auto entry = [&](int i, std::string* error) -> std::vector<uint8_t> {
    uint32_t size = 0;
    EntryBuffer buf(static_cast<uint8_t*>(PackReadEntry(o.pack.get(), i, &size, error)));
    std::vector<uint8_t> bytes;
    if (buf) bytes.assign(buf.get(), buf.get() + size);
    return bytes;
  };
  // The empty path turns the extension off, so a skin renamed to .kvm is still recognised by its
  // entry count.
  if (KindOf(std::string(), o) == FileKind::Skin) {
    *why = "a skin package, not a mix";
    return false;
  }
  std::string error;
  const std::vector<uint8_t> song = entry(MixLayout::kSongEntry, &error);
  if (song.empty()) {
    *why = "it has no song (entry 0): " + error;
    return false;
  }
  Result<SongInfo> info = WmaEncoder::ProbeBytes(song);
  // `info` is tested before it is used, and the message makes the same distinction: it names the
  // codec and container if the song could be probed, and the probe's error if not.
  if (!info || !info->isWma()) {
    *why = "its song (entry 0) is not Windows Media Audio, which the converter needs" +
           (info ? " (" + info->codec + " in " + info->container + ")" : ": " + info.error());
    return false;
  }
  const std::vector<uint8_t> skin = entry(MixLayout::kSkinEntry, &error);
  if (skin.empty()) {
    *why = "it has no skin (entry 1): " + error;
    return false;
  }
  if (const Status loads = SkinSource::PlayerLoads(skin); !loads) {
    *why = "the player does not load its skin (entry 1): " + loads.error();
    return false;
  }
  return true;
}

// Joins the launcher and the mix into one program file. All checks on both parts come before the
// output is created, so a refused mix or launcher leaves nothing behind.
int CmdSfx(const std::string& path, const std::string& output, std::string launcher,
           std::ostream& out, std::ostream& err) {
  auto failed = [&err](const std::string& why) {
    err << "mixpack: " << why << "\n";
    return MixpackCli::kFailed;
  };
  Result<Opened> o = OpenPack(path);
  if (!o) return failed(o.error());
  // A second launcher in front would put the first one where the mix is looked for.
  if (o->selfExtracting) {
    return failed(path + ": is self-extracting already; run it, or give the mix itself");
  }
  std::string why;
  if (!PlayerPlays(o.value(), &why)) return failed(path + ": not a mix the player plays: " + why);
  // An empty name means the option was not given; the launcher is then taken from the program's
  // own folder, not from the current one.
  if (launcher.empty()) launcher = ProgramFolder::Join("parcel");
  Result<std::vector<uint8_t>> head = ReadWholeFile(launcher);
  if (!head) return failed(head.error() + " (the launcher, which belongs beside mixpack)");
  // The size must match exactly, not just be large enough: OpenPack finds the mix by skipping
  // kHeadSize bytes, so a launcher one byte longer would leave its last byte at the front of the
  // mix.
  if (head->size() != ParcelFile::kHeadSize || !ParcelFile::IsProgram(head->data(), head->size())) {
    return failed(launcher + ": not the launcher's head: a program of exactly " +
                  std::to_string(ParcelFile::kHeadSize) + " bytes (this is " +
                  std::to_string(head->size()) + " bytes)");
  }
  AtomicFile::Options options;
  options.mode = 0777;  // a program: runnable by whoever the umask lets
  Result<AtomicFile> file = AtomicFile::Create(output, options);
  if (!file) return failed(file.error());
  // Each step runs only if the one before it succeeded, so Commit is not reached after a failed
  // write. The head has to be written first, since the mix must begin right after it.
  Status written = file->Write(head->data(), head->size());
  if (written) written = file->Write(o->bytes.data(), o->bytes.size());
  if (written) written = file->Commit();
  if (!written) return failed(written.error());
  out << "wrote " << output << " (" << head->size() + o->bytes.size()
      << " bytes: the launcher, then " << path << "); run it to play the mix in Tunebox\n";
  return MixpackCli::kOk;
}

// The settings hive the environment names, as the player and the launcher
// read it: the installer records the player's place with this.
int CmdRegistry(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  SettingsStore store;
  // An empty path means that no place for the hive could be worked out from the environment, so no
  // command could read or write anything.
  if (store.hivePath().empty()) {
    err << "mixpack: no settings hive: set TUNEBOX_REGISTRY, XDG_CONFIG_HOME or HOME\n";
    return MixpackCli::kFailed;
  }
  const std::string& what = args[1];
  const std::string& key = args[2];
  if (what == "get") {
    // Without a NAME the empty name is used, which stands for the key's default value. A missing
    // value is a failure with status 1, so a script can tell it from a value that is an empty
    // line.
    const std::optional<std::string> value = store.Read(key, args.size() > 3 ? args[3] : "");
    if (!value) {
      err << "mixpack: " << store.hivePath() << ": no such value\n";
      return MixpackCli::kFailed;
    }
    out << *value << "\n";
    return MixpackCli::kOk;
  }
  // Run lets through just get, set and delete, and get has returned above, so whatever is not
  // "set" here is a delete.
  const bool done = what == "set" ? store.Write(key, args[3], args[4]) : store.DeleteKey(key);
  if (!done) {
    err << "mixpack: " << store.hivePath() << ": cannot " << what << " \"" << key << "\""
        << (what == "delete" ? " (it may have keys below it)" : "") << "\n";
    return MixpackCli::kFailed;
  }
  return MixpackCli::kOk;
}

}  // namespace

// Plain text that nothing parses: a command, option or exit status changed in Run has to be
// changed here by hand. The literal begins right after the opening bracket, so there is no blank
// first line, and it would end early at a closing bracket followed by a double quote.
std::string MixpackCli::HelpText() {
  return R"(mixpack - builds and inspects Tunebox skins (.kvs) and music mixes (.kvm)

Usage:
  mixpack skin SRC -o NAME.kvs   build a skin package from the skin source folder SRC
  mixpack mix SRC -o NAME.kvm    build a mix from the mix source folder SRC
  mixpack list FILE              show the entries of any pack file (mix, skin, stamp package)
  mixpack dump FILE              show what a mix's or skin's entries mean: song, cues,
                                 stamps, pictures, rectangles, colours
  mixpack extract FILE DIR       write a mix or skin back out as an editable source
                                 folder DIR (PNG pictures and text), ready for mix/skin
  mixpack render MIX OUT.mp4     the player's window playing the mix, as a video with the
                                 song (.mp4 H.264, .mkv, .webm VP9), one frame per 30 ms tick
  mixpack render MIX DIR --frames A-B   ticks A to B as PNG files DIR/tick-NNNNNN.png
  mixpack render MIX OUT.png --tick N   tick N alone (or into a folder DIR)
          --background RRGGBB    the colour around the window's outline (default 000000)
  mixpack sfx MIX OUT            make the self-extracting file OUT: the launcher (parcel,
                                 beside mixpack; --launcher FILE names another), then the
                                 mix MIX. Running OUT writes music.kvm and starts Tunebox
  mixpack registry get KEY [NAME]        show a value of the settings hive (TUNEBOX_REGISTRY,
  mixpack registry set KEY NAME VALUE    else ~/.config/tunebox/registry.ini); NAME "" is
  mixpack registry delete KEY            the key's default value; delete removes a key
  mixpack help skin|mix|cues     how a skin folder, a mix folder or a cue script is laid out
  mixpack --help                 this text

A quick start: extract the demo mix, change its pictures or cues, and build it again:
  mixpack extract Mixes/demo.kvm mysource
  mixpack mix mysource -o mine.kvm
  tunebox mine.kvm
  mixpack render mine.kvm mine.mp4
  mixpack sfx mine.kvm mine-to-mail        # one file that plays itself

list, dump and extract read self-extracting files too.

Nothing is written when something is wrong: the message names the file and the problem.
Exit status: 0 done, 1 failed, 2 wrong command line.
)";
}

// Gives the empty string for an unknown topic, which Run reports as a usage error. A new topic
// must therefore have some text, and the list of topics in that error message needs its name.
std::string MixpackCli::TopicText(const std::string& topic) {
  if (topic == "skin")
    return R"(A skin source folder holds:
  skin.png (or .bmp)       the player's face, 24-bit; pure green (0,255,0) is outside the window
  vismask.png (or .bmp)    the visualization area's shape, exactly the area's size;
                           pure green outside, anything else inside
  buttons/NAMEU.png        normal picture of button NAME, and NAMEF (hover), NAMED (pressed),
                           NAMEX (disabled) for each of OPEN STOP PAUSE PLAY EXIT MIN OPT EQ VIS MUTE,
                           each exactly the size of the button's rectangle
  skin.txt                 the manifest, one setting a line ("#" starts a comment):
    button NAME LEFT TOP RIGHT BOTTOM   the ten buttons' places (all required)
    vis LEFT TOP RIGHT BOTTOM           visualization area (required)
    weblink / volume / position L T R B web-link area, volume and position sliders
    dialog R G B  R G B                 dialog background and text colours
    extra R G B  R G B                  two further colours (kept, not used)
    bars R G B  R G B                   spectrum bars and their peaks
    scope R G B                         oscilloscope
    ghost R G B  R G B  FADE            dot and trail colours, fade per row (0..255)
    smoke R G B  R G B  FADE
    electric R G B  R G B               dot and beam colours
    aurora R G B  R G B
  Visualization channels are 0..255 or a ramp across the area: x, y, x-down, y-down.
)";
  // The limits of 24 stamps and 6 pictures are typed out here, while the loader takes them from
  // MixLayout, so a change there has to be repeated in this text.
  if (topic == "mix")
    return R"(A mix source folder holds:
  song.EXT           the song, any audio file FFmpeg reads (WAV, FLAC, MP3, OGG, ...);
                     it is encoded to Windows Media Audio (wmav2), a .wma is kept as it is
  skin/ or skin.kvs  the mix's own skin: a skin source folder (mixpack help skin) or a package
  cues.txt           the cue script (mixpack help cues); optional
  stamps/NAME/       up to 24 stamp sequences, numbered 0, 1, ... in name order (use 00-star,
                     01-heart, ...); frames are the folder's PNG files in name order, with alpha
                     for soft edges; stamp.txt may say "start FRAME" and "offset X Y"
  pictures/*.png     up to 6 background pictures (PNG or BMP), numbered 0, 1, ... in name order; made to
                     the visualization area's size (scaled when they are not)
)";
  // Describes what CueScript parses and formats. The kinds, ranges and tick length are written out
  // as prose and have to be kept in step with that parser.
  if (topic == "cues")
    return R"(A cue script has one cue a line: TICK KIND ARGUMENTS ("#" starts a comment).
TICK counts animation ticks of 30 ms from the start of the song, or seconds written as 12.5s.
  stamp N X Y        play stamp sequence N with its lower left corner at column X,
                     row Y counted up from the bottom of the visualization area
  colour N           background colour N (0..15)
  picture show N     show background picture N
  picture hide       hide it
  pulse on | off     the background's pulse
  cycle on N | off   colour cycling from colour N (0..15), at its one speed
  none               a cue that does nothing
  raw KIND A B C     a record exactly as stored
The player runs its own "cycle off" at tick 0 and "pulse on" at tick 1; cues at
ticks 0 and 1 run at ticks 2 and 3.
)";
  return {};
}

// `args` leaves out the program's name, so args[0] is the command. A wrong command line returns
// kUsage before any file is touched, which keeps it apart from the kFailed of a command that ran.
// `terminal` matters to render alone.
int MixpackCli::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    bool terminal) {
  auto usage = [&](const std::string& why) {
    err << "mixpack: " << why << "\nRun \"mixpack --help\" for how to use it.\n";
    return kUsage;
  };
  // The help goes to `out`, but the status is still kUsage, so a script that calls mixpack with an
  // empty list by mistake notices. Asking for help returns kOk.
  if (args.empty()) {
    out << HelpText();
    return kUsage;
  }
  const std::string& cmd = args[0];
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    // A topic is looked up for "help" with exactly one word after it. "--help skin" or "help skin
    // mix" falls through to the general text.
    if (cmd == "help" && args.size() == 2) {
      const std::string text = TopicText(args[1]);
      if (text.empty()) return usage("no help on \"" + args[1] + "\" (skin, mix or cues)");
      out << text;
      return kOk;
    }
    out << HelpText();
    return kOk;
  }
  if (cmd == "skin" || cmd == "mix") {
    std::string src, output;
    // The arguments may come in any order: "-o a.kvs src" and "src -o a.kvs" mean the same. If -o
    // is given twice the later name counts, while a second source folder is an error.
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "-o") {
        // Tested before the index moves on, so a trailing "-o" is reported and does not read past
        // the end.
        if (i + 1 >= args.size()) return usage("-o needs the output file name");
        output = args[++i];
      } else if (src.empty()) {
        src = args[i];
      } else {
        return usage("unexpected argument \"" + args[i] + "\"");
      }
    }
    if (src.empty()) return usage(cmd + " needs a source folder");
    if (output.empty())
      return usage(cmd + " needs an output file: -o NAME" + (cmd == "mix" ? ".kvm" : ".kvs"));
    return CmdBuild(cmd == "mix", src, output, out, err);
  }
  if (cmd == "list" || cmd == "dump") {
    if (args.size() != 2) return usage(cmd + " needs exactly one file");
    return cmd == "list" ? CmdList(args[1], out, err) : CmdDump(args[1], out, err);
  }
  if (cmd == "sfx") {
    std::vector<std::string> files;
    std::string launcher;
    // --launcher may stand anywhere; all other words are collected as files. A mistyped option is
    // caught by the count below, where it makes three files instead of two.
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--launcher") {
        if (i + 1 >= args.size()) return usage("--launcher needs the launcher's file");
        launcher = args[++i];
      } else {
        files.push_back(args[i]);
      }
    }
    if (files.size() != 2) return usage("sfx needs a mix and an output file: sfx MIX OUT");
    return CmdSfx(files[0], files[1], launcher, out, err);
  }
  if (cmd == "registry") {
    // The size test must come first, as the rest reads args[1]. These counts are also the bounds
    // CmdRegistry depends on: a new form of the command needs its own count here before that
    // function may use more arguments.
    const bool fits =
        args.size() >= 2 &&
        ((args[1] == "get" && (args.size() == 3 || args.size() == 4)) ||
         (args[1] == "set" && args.size() == 5) || (args[1] == "delete" && args.size() == 3));
    if (!fits) {
      return usage("registry needs: get KEY [NAME], set KEY NAME VALUE or delete KEY");
    }
    return CmdRegistry(args, out, err);
  }
  if (cmd == "extract") {
    if (args.size() != 3) return usage("extract needs a file and a folder: extract FILE DIR");
    return CmdExtract(args[1], args[2], out, err);
  }
  if (cmd == "render") {
    // The command word is dropped, so render sees its own arguments from index 0 and does its own
    // checks on them.
    return RenderCommand::Run(std::vector<std::string>(args.begin() + 1, args.end()), out, err,
                              terminal);
  }
  return usage("unknown command \"" + cmd + "\"");
}
