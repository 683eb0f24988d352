// CKvmData: the mix that is loaded. It opens the mix (a pack file), installs
// the mix's skin, writes the song out and starts the converter on it, reads
// the cue table, the stamp sequences and the background pictures, and then
// drives the canned visualization one animation tick at a time.
//
// Load sequence, as the main window runs it: OpenMix, InstallSkin,
// ExtractSong, LoadCues, LoadStamps, CloseMix; then Tick on every animation
// timer tick while the song plays, and Clear when playback stops.
//
// Thread contract: user-interface thread only. Tick holds the CurrentCanned
// guard for its whole length and never waits for the feedback thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "player/document/CKvmDataHost.h"
#include "player/document/MixCue.h"
#include "player/mix/CStampSeq.h"
#include "player/mix/PackFile.h"
#include "player/skin/CBackgroundImage.h"

class CSkin;
class MixAnimationTarget;

class CKvmData {
 public:
  // Entries of a mix.
  static constexpr int kSongEntry = 0;
  static constexpr int kSkinEntry = 1;
  static constexpr int kCueEntry = 2;
  static constexpr int kFirstStampEntry = 3;
  static constexpr int kStampEntries = 24;
  static constexpr int kFirstPictureEntry = kFirstStampEntry + kStampEntries;  // 27
  static constexpr int kPictureEntries = 6;

  // Paths live in buffers of this many characters, the terminator included.
  static constexpr size_t kMaxPath = 260;

  static constexpr char kMixSkinName[] = "VuruZize";
  static constexpr char kSongFileName[] = "VuruZize.wma";
  static constexpr char kWavFileName[] = "VuruZize.wav";
  static constexpr char kConverterProgram[] = "sluice.kvu";
  static constexpr char kLoadingSongText[] = "Loading Song...";
  static constexpr int kLoadingSongSeconds = 5;

  // Stored ticks below this (taken as unsigned) are moved up by it, so the
  // two built-in cues at ticks 0 and 1 always run first.
  static constexpr uint32_t kFirstStoredTick = 2;
  static constexpr int kColourCount = 16;

  // Bounds against hostile mixes, far above anything an author makes.
  // Cues kept from one table: one every tick for more than nine hours.
  static constexpr size_t kMaxCues = size_t{1} << 20;
  // Stamp sequences playing at once (a sequence started again while it plays
  // counts each time); further stamp cues are ignored while the list is full.
  static constexpr size_t kMaxActiveStamps = 256;
  // Decoded pixels of all stamp sequences together, and of all pictures
  // together (64 MiB each); what does not fit is left out (see LoadStamps).
  static constexpr size_t kMaxStampPixels = size_t{1} << 24;
  static constexpr size_t kMaxPicturePixels = size_t{1} << 24;
  // The largest stamp package read (32 MiB): one frame as large as a stamp
  // may be already spends the whole pixel budget in 16 MiB, so a larger
  // package can only be padding or a bomb, and is refused from its record.
  static constexpr uint32_t kMaxStampPackageBytes = uint32_t{1} << 25;

  CKvmData(CKvmDataHost& host, CSkin& skin);
  virtual ~CKvmData();
  CKvmData(const CKvmData&) = delete;
  CKvmData& operator=(const CKvmData&) = delete;

  // Opens the mix at path and keeps it open until CloseMix. False for a path
  // of kMaxPath characters or more, something that is not a regular file, or
  // a file that is not a pack file; nothing else changes then.
  bool OpenMix(const std::string& path);

  // Writes the mix's skin package (entry 1) as "VuruZize.kvs" in the skins
  // folder, loads it (falling back to "Marzet", then to the first package of
  // the folder that loads, not remembered), applies it through the host and
  // deletes the package file again, whether or not a skin loaded; when none
  // loads, the working files the failed loads wrote go too. False when
  // the package file cannot be written (the skin selection is then left as it
  // was), no skin loads, or the package file cannot be deleted.
  bool InstallSkin();

  // Hands the song to the converter. Removes a "VuruZize.wav" of an earlier
  // load first (and ends a converter still running from it), writes entry 0
  // to songPath in the program folder, starts "sluice.kvu" with songPath and
  // keeps its process (converter()), then shows "Loading Song..." for 5
  // seconds. False, with lastError() saying why and no song file left behind,
  // when the old WAV cannot be removed, the song cannot be written, or the
  // converter cannot be started.
  bool ExtractSong();

  // Reads the cue table (entry 2) after the two built-in cues: cycling off at
  // tick 0, pulse on at tick 1. When cues of an earlier mix are still held,
  // they are dropped first and the live canned visualization (if any) gets
  // cycling off, pulse on, fade rising. The second form resets `target`.
  void LoadCues();
  void LoadCues(MixAnimationTarget& target);

  // Appends the stamp sequences (entries 3 ... 26) and background pictures
  // (entries 27 ... 32) that load; missing, damaged and over-budget pictures
  // and missing and damaged stamp packages are skipped, which shifts the
  // numbers of the later ones. The first sequence that does not fit in the
  // pixel budget ends the stamps: it and the later ones are left out. Each
  // frame costs at least CStampSeq::kMinFrameCost pixels, a sequence loads at
  // most CStampSeq::kMaxFrames frames, a package above kMaxStampPackageBytes
  // is refused unread, and a package that runs out of memory is left out:
  // what a hostile mix can cost is bounded, and nothing escapes the load.
  // loadNote() then says the first thing that was cut.
  void LoadStamps();

  void CloseMix();

  // One animation tick on the live canned visualization (nothing when none
  // exists, or after the song ended); the second form on `target`.
  void Tick();
  void Tick(MixAnimationTarget& target);

  // Frees the cues, sequences and pictures; tickCount := 0. The paths and
  // savedSkinName stay.
  void Clear();

  // The converter started by the last ExtractSong (no process before that).
  // The main window waits for it, bounds the wait and reaps it.
  Process& converter() { return converter_; }
  // Why the last failing operation failed.
  const std::string& lastError() const { return lastError_; }
  // What the last LoadStamps cut or left out of a mix beyond damage (a
  // package too large, more frames than a sequence holds, the budget spent,
  // memory); empty when nothing.
  const std::string& loadNote() const { return loadNote_; }

  // Pending cues in the order they fall due: by tick, a tick below 0 counting
  // as 0, cues of one tick in table order. Running the front of this list
  // while it is due gives exactly what a pass over the whole table in file
  // order gives each tick, without the pass.
  const std::deque<MixCue>& cues() const { return cues_; }
  const std::vector<std::unique_ptr<CStampSeq>>& sequences() const { return sequences_; }
  // Sequences now playing, in start order (not owned).
  const std::vector<CStampSeq*>& activeStamps() const { return activeStamps_; }
  const std::vector<std::unique_ptr<CBackgroundImage>>& pictures() const { return pictures_; }
  int32_t tickCount() const { return tickCount_; }

  // The skin selected before the mix's skin was installed.
  std::string savedSkinName;
  std::string mixPath;
  // "VuruZize.kvs" in the skins folder, written by InstallSkin.
  std::string skinPackagePath;
  // "VuruZize.wma" and "VuruZize.wav" in the program folder.
  std::string songPath;
  std::string wavPath;
  // The open mix, from OpenMix to CloseMix.
  PackPtr pack;

 private:
  // The entry's bytes, or null when it is missing or empty (or no mix is open).
  EntryBuffer ReadEntry(int index, uint32_t* size);
  // The same, of no more than the entry's first maxSize bytes.
  EntryBuffer ReadEntryStart(int index, uint32_t maxSize, uint32_t* size);
  bool Failed(std::string why);
  // Removes what the skin's failed loads left in its working folder.
  void DiscardWorkingFiles();
  void EndConverter();

  // Drops the cues and the playing list; true when a mix's cues were held.
  bool DiscardCues();
  static void ResetAnimation(MixAnimationTarget& target);
  void ReadCues();

  void RunCue(const MixCue& cue, MixAnimationTarget& target);
  void StartStamp(const MixCue& cue);
  void RunPictureCue(const MixCue& cue, MixAnimationTarget& target);
  void RetireFinished();

  void LoadSequences();
  // The sequence of one stamp entry; null when it is missing, too big, not a
  // pack file (then `notAPackage` is set) or its sequence does not load.
  std::unique_ptr<CStampSeq> LoadSequence(int index, bool* notAPackage);
  void Note(const std::string& what);
  void LoadPictures();

  CKvmDataHost& host_;
  CSkin& skin_;
  Process converter_;
  std::string lastError_;
  std::string loadNote_;

  std::deque<MixCue> cues_;
  std::vector<std::unique_ptr<CStampSeq>> sequences_;
  std::vector<CStampSeq*> activeStamps_;
  std::vector<std::unique_ptr<CBackgroundImage>> pictures_;
  int32_t tickCount_ = 0;
};
