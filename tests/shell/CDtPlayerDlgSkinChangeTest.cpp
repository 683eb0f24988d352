// Applying a skin, checked by what the window shows and what the engine is
// asked: the equalizer dialog reopened or not, the visualization chosen for
// each index, the volume asked for while the output is live; after a mix's
// skin and after the message that restores the skin the user had.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/window/MessageQueue.h"
#include "player/audio/CAudioPlayer.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/CDtPlayerDlg.h"
#include "player/shell/CPlayerButton.h"
#include "tests/shell/PlaybackFixture.h"
#include "tests/support/ObservedEngine.h"
#include "tests/support/SkinFixture.h"

namespace fs = std::filesystem;

namespace {

using Texts = std::vector<std::string>;

// The handler names by index, written out apart from the player's table.
const char* const kNames[] = {"vis-spectrum", "vis-vu",       "vis-oscilloscope", "vis-ghost",
                              "vis-smoke",    "vis-electric", "vis-aurora",       "vis-canned"};

std::string Handler(int index) {
  return std::string("SetFeedbackHandlerName(") + kNames[index] + ")";
}

class SkinChangeTest : public PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    ASSERT_FALSE(small_.WriteTo(theApp.skin.skinsDir, "Small").empty());
  }
  // Loads a skin's working files, then applies them to the window.
  void Apply(const char* skin) {
    theApp.skin.Select(skin);
    ASSERT_TRUE(theApp.skin.Load());
    engine_.Take();
    dlg_->ApplySkin();
  }
  // The requests a skin change makes (the equalizer dialog's opening ones
  // included), then the engine has answered them.
  Texts Asked() {
    Texts t = engine_.Take({"SetFeedbackHandlerName", "RequestOutputVolume", "RequestEqualizer"});
    dlg_->player->player->WaitIdle();
    PumpFor(10);
    return t;
  }
  void ExpectEq(bool open) {
    EXPECT_EQ(dlg_->eqOpen, open);
    EXPECT_EQ(dlg_->eqDlg().created(), open);
    if (open) {
      EXPECT_TRUE(dlg_->eqDlg().visible());
    }
    EXPECT_EQ(dlg_->eqDialog() != nullptr, open);
    EXPECT_EQ(dlg_->FindButton("EQ")->latched, open);
  }
  // A mix whose own skin is the small fixture skin.
  std::string SmallSkinnedMix() {
    const std::string src = MixSource("small", 30);
    fs::copy_file(theApp.skin.skinsDir + "/Small.kvs", src + "/skin.kvs",
                  fs::copy_options::overwrite_existing);
    return PackMix(src, "small");
  }

  SkinFixture small_;
  ObservedEngine engine_;
};

TEST_F(SkinChangeTest, WithoutAMixEachIndexKeepsItsVisualAndAnOpenEqualizerReopens) {
  CDtPlayerDlg& d = Open();
  const int marzetWidth = d.width();
  bool toSmall = true;
  for (int index = 0; index <= 7; ++index) {
    for (bool eq : {false, true}) {
      SCOPED_TRACE("index " + std::to_string(index) + (eq ? ", equalizer open" : ""));
      // 7 cannot come from the start; the rule still gives the spectrum's
      // neighbour rather than the canned one without a mix.
      d.visualIndex = index;
      theApp.lastVisual = index == 7 ? 7 : 0;
      if (eq != d.eqOpen) Click("EQ");
      ExpectEq(eq);
      Apply(toSmall ? "Small" : "Marzet");
      const int want = index == 7 ? 2 : index;
      Texts expected;
      if (eq) expected.push_back("RequestEqualizer()");  // the dialog opens again
      expected.push_back(Handler(want));
      EXPECT_EQ(Asked(), expected);
      EXPECT_EQ(theApp.lastVisual, want);
      ExpectEq(eq);
      EXPECT_TRUE(d.visible());
      EXPECT_FALSE(d.volSlider.visible()) << "nothing plays";
      EXPECT_EQ(d.width(), toSmall ? small_.picture.width() : marzetWidth);
      // The visualizations draw into the new skin's area.
      EXPECT_EQ(d.visWnd.rect(), theApp.skin.visRect.load());
      toSmall = !toSmall;
    }
  }
}

TEST_F(SkinChangeTest, AMixsSkinChoosesTheCannedVisualAndLeavesTheEqualizerClosed) {
  CDtPlayerDlg& d = Open(SmallSkinnedMix());
  ASSERT_TRUE(PumpUntilState(AudioEngine::kPlaying));
  EXPECT_EQ(d.width(), small_.picture.width()) << "the mix's skin";
  Click("EQ");
  ExpectEq(true);
  d.player->player->WaitIdle();
  PumpFor(10);
  Apply("Marzet");
  EXPECT_EQ(Asked(), (Texts{"RequestOutputVolume()", Handler(7)}));
  EXPECT_EQ(theApp.lastVisual, 7);
  ExpectEq(false);
  EXPECT_TRUE(d.volSlider.visible()) << "the song plays on";
  EXPECT_TRUE(d.posSlider.visible());
}

TEST_F(SkinChangeTest, TheRestoreMessagePutsBackTheSkinChosenBeforeTheMix) {
  CDtPlayerDlg& d = Open();
  const int marzetWidth = d.width(), marzetHeight = d.height();
  // Loaded from the window, as OPEN does: the mix's skin replaces Marzet.
  ASSERT_TRUE(d.LoadMix(SmallSkinnedMix()));
  EXPECT_EQ(d.mix->savedSkinName, "Marzet");
  // A loaded mix's own options and visualization choice are off, and the
  // position follows the mix, not the user.
  EXPECT_FALSE(d.FindButton("OPT")->enabled());
  EXPECT_FALSE(d.FindButton("VIS")->enabled());
  EXPECT_FALSE(d.posSlider.enabled());
  EXPECT_EQ(d.width(), small_.picture.width());
  ASSERT_EQ(theApp.playList.songCount(), 2);
  theApp.playList.current = 1;
  d.player->player->WaitIdle();
  PumpFor(10);
  engine_.Take();
  EXPECT_EQ(SendMessage(d.handle(), CDtPlayerDlg::kMsgRestoreSkin), 0);
  EXPECT_EQ(theApp.playList.current, 0);
  EXPECT_EQ(theApp.skin.name, "Marzet");
  EXPECT_EQ(d.width(), marzetWidth);
  EXPECT_EQ(d.height(), marzetHeight);
  EXPECT_EQ(Asked(), (Texts{"RequestOutputVolume()", Handler(7)}));
  EXPECT_TRUE(d.volSlider.visible());
}

}  // namespace
