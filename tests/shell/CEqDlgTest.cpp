// The equalizer and balance dialog, headless: opened from the real main window
// on the Marzet skin, driven through the layer's injected input, and checked
// against what the real engine reports back (its answers to RequestEqualizer
// and RequestOutputVolume, which arrive through the player object's routing).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/BmpFile.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/WindowSystem.h"
#include "player/audio/CAudioPlayer.h"
#include "player/settings/PlayerSettings.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/CDtPlayerDlg.h"
#include "player/shell/CEqDlg.h"
#include "player/shell/CPlayerButton.h"
#include "player/skin/RegionFromBitmap.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ObservedEngine.h"
#include "tests/support/PictureCheck.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WindowTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Works the equalizer dialog's controls and judges the outcome by what the engine sends back.
// RecordingPlayer logs each answer and then passes it on, so the dialog receives it as usual while
// the tests can count and compare. Answers come through the message loop, so they cannot be
// checked right after a request: PumpUntil waits for a log to grow, and RoundTrip does so for the
// equalizer table. OpenMain has to come before OpenEq, because it installs the player whose logs
// OpenEq counts. Expected tables are built from kGroups, with the right channel's bands 32 places
// after the left's.
constexpr int kLeftBands = 32;

// The slider-to-band table, written out independently of the dialog's own.
struct Group {
  int sliderId;
  int first;
  int count;
};
// The groups join without gap or overlap: bands 0, 1, 2-3, 4-5, 6-7, 8-13, 14-19 and 20-31, which
// makes the 32 bands of one channel.
constexpr std::array<Group, 8> kGroups = {{{1017, 0, 1},
                                           {1018, 1, 1},
                                           {1019, 2, 2},
                                           {1020, 4, 2},
                                           {1021, 6, 2},
                                           {1022, 8, 6},
                                           {1023, 14, 6},
                                           {1024, 20, 12}}};

// The main window, noting the names its skinned buttons report.
class RecordingMain : public CDtPlayerDlg {
 public:
  void OnPlayerButton(const std::string& name) override {
    reported.push_back(name);
    CDtPlayerDlg::OnPlayerButton(name);
  }
  std::vector<std::string> reported;
};

// The player object on the real engine (null output), noting the engine's
// answers before routing them as usual.
class RecordingPlayer : public CAudioPlayer {
 public:
  explicit RecordingPlayer(CAudioPlayerHost& host)
      : CAudioPlayer(host, nullptr, AudioEngineOptions{true}) {}

  // One entry per answer; nullopt stands for a null table, which is how the engine says the
  // equalizer is off.
  std::vector<std::optional<EqualizerTable>> tables;
  std::vector<int> balances;
  std::vector<int> levels;

 protected:
  // What comes in is a pointer, so the values are copied into the log before routing; a later
  // comparison then does not depend on the buffer.
  void OnEqualizer(const int8_t* table) override {
    std::optional<EqualizerTable> copy;
    if (table) {
      copy.emplace();
      std::copy(table, table + kEqualizerTableSize, copy->begin());
    }
    tables.push_back(copy);
    CAudioPlayer::OnEqualizer(table);
  }
  void OnOutputBalance(int32_t balance) override {
    balances.push_back(balance);
    CAudioPlayer::OnOutputBalance(balance);
  }
  void OnOutputLevel(int32_t level) override {
    levels.push_back(level);
    CAudioPlayer::OnOutputLevel(level);
  }
};

// Runs the loop until `done` holds, within a generous bound so that a broken
// engine fails the test instead of hanging it.
bool PumpUntil(const std::function<bool()>& done) {
  return WaitUntil(done, kWaitUntilLimit, [] { PumpMessages(false); });
}

// A table with each listed slider's group at a gain, every other band flat.
EqualizerTable Expected(const std::vector<std::pair<int, int>>& sliderGains) {
  // Starts from all zeros, so an empty list gives the flat table. A pair {1019, 100} finds the
  // group with first 2 and count 2 and sets bands 2 and 3 plus 34 and 35 to 100. An id outside
  // kGroups changes nothing.
  EqualizerTable t{};
  for (auto [id, gain] : sliderGains)
    for (const Group& g : kGroups)
      if (g.sliderId == id)
        for (int b = g.first; b < g.first + g.count; ++b)
          t[b] = t[b + kLeftBands] = static_cast<int8_t>(gain);
  return t;
}

std::string Describe(const EqualizerTable& t) {
  std::string s;
  for (int8_t v : t) s += std::to_string(v) + " ";
  return s;
}

// Makes a copy of its own, which the caller may change, as the corner painting in the picture
// button test does. The rectangle has to lie inside the surface.
Surface Crop(const Surface& s, const Rect& r) {
  Surface out = Surface::Create(r.Width(), r.Height(), RowOrder::TopDown).take();
  for (int y = 0; y < r.Height(); ++y)
    for (int x = 0; x < r.Width(); ++x) out.RowFromTop(y)[x] = s.RowFromTop(r.top + y)[r.left + x];
  return out;
}

// Each test has a hive of its own (the placement cases write the dialog's
// position there).
class EqDialogTest : public ShellTest {
 protected:
  void SetUp() override {
    fs::copy_file(BundleDir() + "/Skins/Marzet.kvs", skins_.path() + "/Marzet.kvs");
    theApp.programDir = BundleDir() + "/";
    theApp.skin.skinsDir = skins_.path();
    theApp.lastVisual = 1;
    theApp.mixLoaded = theApp.volumeLive = theApp.songEnded = theApp.eqEnabled = false;
    theApp.playList.ClearList();
  }
  void TearDown() override {
    if (main_) main_->Destroy();
    main_.reset();
    theApp.mainDlg = nullptr;
    WindowSystem::Get().SetMainWindow(nullptr);
  }

  // The main window on Marzet, with a player that notes the engine's answers.
  RecordingMain& OpenMain() {
    theApp.skin.Select("Marzet");
    EXPECT_TRUE(theApp.skin.Load());
    main_ = std::make_unique<RecordingMain>();
    theApp.mainDlg = main_.get();
    WindowSystem::Get().SetMainWindow(main_.get());
    EXPECT_TRUE(main_->CreateModeless());
    WindowSystem::Get().SetActiveWindow(main_.get());
    // Replaces the player that creating the window has set up, which is why it comes after
    // CreateModeless. The window is its host, so the player must not outlive it.
    auto player = std::make_unique<RecordingPlayer>(*main_);
    player_ = player.get();
    main_->player = std::move(player);
    return *main_;
  }

  // Opens the dialog with the main window's EQ button and waits for the
  // engine's answers to what the dialog asked when it opened.
  CEqDlg& OpenEq() {
    const size_t tables = player_->tables.size(), balances = player_->balances.size();
    Input().InjectClick(*main_->FindButton("EQ"), {2, 2});
    EXPECT_TRUE(main_->eqDlg().created());
    EXPECT_TRUE(PumpUntil([&] { return player_->tables.size() > tables; }));
    if (theApp.volumeLive) {
      EXPECT_TRUE(PumpUntil([&] { return player_->balances.size() >= balances + 2; }));
    }
    RoundTrip();
    return main_->eqDlg();
  }

  // Asks the engine for its equalizer and waits for the answer, which comes
  // after every request made before.
  std::optional<EqualizerTable> RoundTrip() {
    const size_t before = player_->tables.size();
    player_->RequestEqualizer();
    EXPECT_TRUE(PumpUntil([&] { return player_->tables.size() > before; }));
    // The newest answer. Nullopt normally means the equalizer is off; if no answer has ever come,
    // the failed expectation above has already marked the test.
    return player_->tables.empty() ? std::nullopt : player_->tables.back();
  }
  // The engine's balance and level now.
  std::pair<int, int> OutputVolume() {
    const size_t before = player_->levels.size();
    player_->RequestOutputVolume();
    // Waits for the level alone and then reads the balance too, which relies on the balance having
    // been routed no later than the level of the same answer.
    EXPECT_TRUE(PumpUntil([&] { return player_->levels.size() > before; }));
    return {player_->balances.back(), player_->levels.back()};
  }

  ::testing::AssertionResult EngineTableIs(const EqualizerTable& want) {
    const std::optional<EqualizerTable> got = RoundTrip();
    if (!got) return ::testing::AssertionFailure() << "the equalizer is off";
    if (*got != want)
      return ::testing::AssertionFailure()
             << "engine table " << Describe(*got) << "\n          want " << Describe(want);
    return ::testing::AssertionSuccess();
  }

  // PressKey goes to the control with the focus, so the focus is set first; it stays there for a
  // later PressKey such as Esc. Inside this class the name Key means this function, hence ::Key
  // for the type.
  static void Key(Window& focus, ::Key key) {
    focus.SetFocus();
    PressKey(key);
  }

  // Has to run before the dialog opens, as its place is chosen then. The values are stored as
  // decimal text, negative ones included.
  void SaveEqPosition(int x, int y) {
    const std::string key =
        std::string(PlayerSettings::kWindowPosKeyPrefix) + PlayerSettings::kEqWindowName;
    Store(key, PlayerSettings::kXValue, std::to_string(x));
    Store(key, PlayerSettings::kYValue, std::to_string(y));
  }

  TempFolder skins_{"skins"};
  std::unique_ptr<RecordingMain> main_;
  // Not owned: main_->player holds the object, so the pointer is good from OpenMain until the main
  // window gives up its player.
  RecordingPlayer* player_ = nullptr;
};

TEST_F(EqDialogTest, LaysOutTemplate133) {
  RecordingMain& d = OpenMain();
  CEqDlg& eq = OpenEq();
  EXPECT_EQ(eq.width(), DialogUnitsToPixelsX(170));
  EXPECT_EQ(eq.height(), DialogUnitsToPixelsY(166));
  EXPECT_EQ(eq.style() & (kStyleBorder | kStyleToolWindow | kStyleCaption),
            kStyleBorder | kStyleToolWindow);
  EXPECT_EQ(eq.owner(), &d);
  EXPECT_TRUE(eq.visible());
  ASSERT_NE(eq.FindChild(1071), nullptr);
  EXPECT_EQ(eq.FindChild(1071)->text(), "Balance");
  // The label's box ends where the slider begins (so the slider's focus frame
  // keeps off the word): the template's box, moved up by its overlap.
  const Rect label = Dialog::UnitsToPixels(34, 8, 96, 8);
  const Rect slider = Dialog::UnitsToPixels(19, 15, 130, 12);
  EXPECT_EQ(eq.FindChild(1015)->rect(), slider);
  const int up = label.bottom - slider.top;
  ASSERT_GT(up, 0) << "the template's boxes no longer overlap";
  EXPECT_EQ(eq.FindChild(1071)->rect(),
            (Rect{label.left, label.top - up, label.right, label.bottom - up}));
  EXPECT_EQ(eq.balance.rangeMin(), 0);
  EXPECT_EQ(eq.balance.rangeMax(), 100);
  EXPECT_EQ(eq.balance.tics(), std::vector<int>{50});
  EXPECT_EQ(eq.balance.pos(), 50);
  for (int i = 0; i < 8; ++i) {
    auto* band = dynamic_cast<Trackbar*>(eq.FindChild(1017 + i));
    ASSERT_NE(band, nullptr) << i;
    EXPECT_EQ(band->orientation(), Trackbar::Orientation::Vertical);
    // 80 units high, not the template's 88: the frequency labels go under them.
    EXPECT_EQ(band->rect(), Dialog::UnitsToPixels(13 + 18 * i, 42, 12, 80)) << i;
    EXPECT_EQ(band->rangeMin(), -100);
    EXPECT_EQ(band->rangeMax(), 100);
    EXPECT_EQ(band->tics(), std::vector<int>{0});
    EXPECT_EQ(band->pos(), 0);
  }
  ASSERT_NE(dynamic_cast<CheckBox*>(eq.FindChild(1025)), nullptr);
  EXPECT_EQ(eq.FindChild(1025)->text(), "EQ");
  EXPECT_EQ(eq.FindChild(1025)->rect(), Dialog::UnitsToPixels(14, 140, 50, 10));
  // The picture buttons: no name, sized to their normal picture, at their place.
  Result<Surface> exitPicture = ReadBmpFile(BundleDir() + "/res/EXITU.bmp");
  ASSERT_TRUE(exitPicture);
  for (auto [button, id, caption, du] :
       {std::tuple{&eq.exitButton, 1, "EXIT", Dialog::UnitsToPixels(134, 134, 23, 20)},
        std::tuple{&eq.resetButton, 2, "RESET", Dialog::UnitsToPixels(106, 134, 23, 20)}}) {
    EXPECT_EQ(eq.FindChild(id), button);
    EXPECT_EQ(button->name, "");
    EXPECT_EQ(button->text(), caption);
    EXPECT_EQ(button->rect().left, du.left);
    EXPECT_EQ(button->rect().top, du.top);
    EXPECT_EQ(button->width(), exitPicture.value().width()) << caption;
    EXPECT_EQ(button->height(), exitPicture.value().height()) << caption;
  }
}

// Under each band slider the middle frequency of its bands on the engine's
// scale, to two figures; + and − beside the top and the bottom of the
// channels; nothing overlaps the sliders or the picture buttons.
TEST_F(EqDialogTest, BandsAreLabelledWithTheirFrequencies) {
  OpenMain();
  CEqDlg& eq = OpenEq();
  const char* const want[] = {"20", "25", "34", "53", "81", "190", "700", "4.9k"};
  for (int i = 0; i < CEqDlg::kBandCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CEqDlg::BandLabel(i), want[i]);
    const Rect band = eq.bands[i]->rect(), label = eq.bandLabels[i]->rect();
    EXPECT_EQ(eq.bandLabels[i]->text(), want[i]);
    EXPECT_EQ(label.top, band.bottom);
    // (an odd width centres to half a pixel)
    EXPECT_LE(std::abs(label.left + label.right - band.left - band.right), 1)
        << "not centred under its band";
    const std::vector<const Window*> under = {&eq.resetButton, &eq.exitButton, &eq.enable};
    for (const Window* b : under) {
      const Rect r = b->rect();
      EXPECT_TRUE(label.bottom <= r.top || label.right <= r.left || label.left >= r.right)
          << "overlaps a control under it";
    }
  }
  EXPECT_EQ(eq.plusMark.text(), "+");
  EXPECT_EQ(eq.minusMark.text(), "\u2212");
  EXPECT_LT(eq.plusMark.rect().top, eq.minusMark.rect().top);
  EXPECT_LE(eq.plusMark.rect().right, eq.bands[0]->rect().left);
}

// A slider's position is the negated gain, since its lowest value is at the top: Home gives
// position -100 and gain 100, End gives 100 and -100, and one line up from there 99 and -99.
TEST_F(EqDialogTest, EachSliderFeedsItsBandGroupInBothChannels) {
  OpenMain();
  CEqDlg& eq = OpenEq();
  ASSERT_FALSE(eq.enable.checked()) << "the engine starts with the equalizer off";
  Input().InjectClick(eq.enable, {2, 2});
  EXPECT_TRUE(theApp.eqEnabled);
  EXPECT_TRUE(EngineTableIs(Expected({})));
  for (const Group& g : kGroups) {
    auto& slider = *dynamic_cast<Trackbar*>(eq.FindChild(g.sliderId));
    SCOPED_TRACE("slider " + std::to_string(g.sliderId));
    ASSERT_TRUE(eq.created());
    Key(slider, ::Key::Home);  // the top: the band's highest gain
    EXPECT_EQ(slider.pos(), -100);
    EXPECT_TRUE(EngineTableIs(Expected({{g.sliderId, 100}})));
    Key(slider, ::Key::End);
    EXPECT_TRUE(EngineTableIs(Expected({{g.sliderId, -100}})));
    Key(slider, ::Key::Down);  // one line down from the bottom changes nothing
    Key(slider, ::Key::Up);
    EXPECT_TRUE(EngineTableIs(Expected({{g.sliderId, -99}})));
    // Flattens all bands again; otherwise this group's -99 would still be in the table when the
    // next slider is checked.
    PressKey(::Key::Escape);
  }
  // Two sliders at once, by dragging the last thumb to the top with the mouse.
  Key(*eq.bands[0], ::Key::PageDown);
  // The page step is not assumed but read back from the slider, so the expected gain follows the
  // position it really reached.
  const int firstGain = -eq.bands[0]->pos();
  Trackbar& last = *eq.bands[7];
  const Rect thumb = last.ThumbRect();
  const Point grab{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  Press(last, grab);
  MoveTo(last, {grab.x, grab.y - 200});
  Release(last, {grab.x, grab.y - 200});
  EXPECT_EQ(last.pos(), -100);
  EXPECT_TRUE(EngineTableIs(Expected({{1017, firstGain}, {1024, 100}})));
}

TEST_F(EqDialogTest, EscAndResetFlattenTheBandsAndKeepTheDialogOpen) {
  RecordingMain& d = OpenMain();
  CEqDlg& eq = OpenEq();
  Input().InjectClick(eq.enable, {2, 2});
  struct Case {
    const char* name;
    std::function<void()> reset;
  };
  const Case cases[] = {
      {"Esc", [] { PressKey(::Key::Escape); }},
      {"RESET",
       [&] {
         Input().InjectClick(eq.resetButton, {5, 5});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Key(*eq.bands[1], ::Key::Home);
    Key(*eq.bands[5], ::Key::End);
    ASSERT_TRUE(EngineTableIs(Expected({{1018, 100}, {1022, -100}})));
    d.reported.clear();
    c.reset();
    ASSERT_TRUE(eq.created());
    for (const auto& band : eq.bands) EXPECT_EQ(band->pos(), 0);
    EXPECT_TRUE(EngineTableIs(Expected({})));
    EXPECT_TRUE(eq.visible());
    EXPECT_EQ(d.eqDialog(), &eq);
    EXPECT_TRUE(d.eqOpen);
    EXPECT_TRUE(d.FindButton("EQ")->latched);
  }
  // The picture button reported its empty name first, which is no button of
  // the main window's.
  EXPECT_EQ(d.reported, std::vector<std::string>{""});
  EXPECT_TRUE(d.created());
  // With the box clear a reset sends no table.
  Input().InjectClick(eq.enable, {2, 2});
  Key(*eq.bands[2], ::Key::Home);
  PressKey(::Key::Escape);
  EXPECT_EQ(RoundTrip(), std::nullopt);
}

TEST_F(EqDialogTest, EnableBoxSwitchesOffAndBackOnWithTheSlidersTable) {
  OpenMain();
  CEqDlg& eq = OpenEq();
  Input().InjectClick(eq.enable, {2, 2});
  Key(*eq.bands[2], ::Key::Home);
  Key(*eq.bands[6], ::Key::PageDown);
  const int gain6 = -eq.bands[6]->pos();
  ASSERT_NE(gain6, 0);
  const EqualizerTable table = Expected({{1019, 100}, {1023, gain6}});
  ASSERT_TRUE(EngineTableIs(table));
  Input().InjectClick(eq.enable, {2, 2});
  EXPECT_FALSE(theApp.eqEnabled);
  EXPECT_EQ(RoundTrip(), std::nullopt);
  EXPECT_FALSE(eq.enable.checked());
  // Moving a band while off keeps it off.
  Key(*eq.bands[0], ::Key::End);
  EXPECT_EQ(RoundTrip(), std::nullopt);
  Input().InjectClick(eq.enable, {2, 2});
  EXPECT_TRUE(theApp.eqEnabled);
  // Slider 1017, moved while the box was clear, appears too: the table is built from the sliders
  // at the moment of switching on, not kept from before.
  EXPECT_TRUE(EngineTableIs(Expected({{1017, -100}, {1019, 100}, {1023, gain6}})));
  EXPECT_TRUE(eq.enable.checked());
}

TEST_F(EqDialogTest, BalanceSliderFollowsTheLiveOutput) {
  for (bool live : {false, true}) {
    SCOPED_TRACE(live ? "live" : "not live");
    RecordingMain& d = OpenMain();
    // Read before the dialog exists, as the reference for balance and level; the log is then
    // emptied so that the count below holds just what the dialog caused.
    const auto [balance0, level0] = OutputVolume();
    player_->balances.clear();
    theApp.volumeLive = live;
    CEqDlg& eq = OpenEq();
    EXPECT_EQ(eq.balance.visible(), live);
    EXPECT_EQ(eq.balance.enabled(), live);
    // Asked twice when live, not at all otherwise.
    EXPECT_EQ(player_->balances.size(), live ? 2u : 0u);
    // A band's scroll leaves the balance alone.
    Key(*eq.bands[3], ::Key::Home);
    EXPECT_EQ(eq.balance.visible(), live);
    EXPECT_EQ(OutputVolume(), std::pair(balance0, level0));
    if (live) {
      Key(eq.balance, ::Key::Home);
      EXPECT_EQ(OutputVolume(), std::pair(0, level0));
      Key(eq.balance, ::Key::PageDown);
      const int moved = eq.balance.pos();
      EXPECT_GT(moved, 0);
      EXPECT_EQ(OutputVolume(), std::pair(moved, level0));
      // The output went quiet behind the dialog's back: the next scroll of the
      // balance hides it and sends nothing.
      theApp.volumeLive = false;
      Key(eq.balance, ::Key::End);
      EXPECT_FALSE(eq.balance.visible());
      EXPECT_FALSE(eq.balance.enabled());
      EXPECT_EQ(OutputVolume(), std::pair(moved, level0));
    }
    // Destroyed by hand because the next round's OpenMain assigns a new window to main_, and the
    // dialog belongs to the old one.
    d.Destroy();
    main_.reset();
  }
}

TEST_F(EqDialogTest, EveryChangeIsSentAtOnceWithItsValues) {
  ObservedEngine engine;
  OpenMain();
  player_->player->WaitIdle();
  // The engine's start-up set-up is handled before the log starts: the engine
  // has nothing left to do and nothing it posted waits to be handled.
  ASSERT_TRUE(PumpUntil([&] {
    player_->player->WaitIdle();
    return PendingMessageCount() == 0;
  }));
  engine.Take();
  theApp.volumeLive = true;
  CEqDlg& eq = OpenEq();
  const std::vector<std::string> opening = engine.Take();
  ASSERT_GE(opening.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(opening.begin(), opening.begin() + 3),
            (std::vector<std::string>{"RequestOutputVolume()", "RequestOutputVolume()",
                                      "RequestEqualizer()"}));
  // Each change is one request, with the table the sliders make.
  auto tables = [&] {
    std::vector<std::optional<EqualizerTable>> out;
    for (const EngineRequestLog::Entry& e : engine.log().Take())
      if (e.name == "SetEqualizer") out.push_back(e.table);
    return out;
  };
  Input().InjectClick(eq.enable, {2, 2});
  EXPECT_EQ(tables(), (std::vector<std::optional<EqualizerTable>>{Expected({})}));
  eq.bands[7]->SetFocus();
  PressKey(::Key::Home);  // key down and key up: two scrolls, two tables
  EXPECT_EQ(tables(), (std::vector<std::optional<EqualizerTable>>(2, Expected({{1024, 100}}))));
  Input().InjectClick(eq.enable, {2, 2});
  EXPECT_EQ(tables(), (std::vector<std::optional<EqualizerTable>>{std::nullopt}));
  // The balance goes with 255 for the levels, which the engine leaves alone.
  eq.balance.SetFocus();
  PressKey(::Key::Home);
  EXPECT_EQ(engine.Take(), (std::vector<std::string>(2, "SetOutputVolume(0, 255, 255)")));
  PressKey(::Key::End);
  EXPECT_EQ(engine.Take(), (std::vector<std::string>(2, "SetOutputVolume(100, 255, 255)")));
}

TEST_F(EqDialogTest, PlacedFromTheSavedPositionOrBesideTheMainWindow) {
  const Point screen = CDtPlayerApp::ScreenSize();
  const int w = DialogUnitsToPixelsX(170), h = DialogUnitsToPixelsY(166);
  enum class Where { Saved, Below, Above };
  struct Case {
    const char* name;
    bool mainAtBottom;
    std::optional<Point> saved;
    Where where;
  };
  const Case cases[] = {
      {"nothing saved", false, std::nullopt, Where::Below},
      {"saved on screen", false, Point{40, 50}, Where::Saved},
      {"saved at the very corner", false, Point{screen.x - w, screen.y - h}, Where::Saved},
      {"saved at the top left corner", false, Point{0, 0}, Where::Saved},
      {"x unset", false, Point{-1, 50}, Where::Below},
      {"y unset", false, Point{40, -1}, Where::Below},
      {"y negative", false, Point{40, -7}, Where::Below},
      {"past the right edge", false, Point{screen.x - w + 1, 50}, Where::Below},
      {"past the bottom edge", false, Point{40, screen.y - h + 1}, Where::Below},
      {"no room below", true, std::nullopt, Where::Above},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(hive_);
    if (c.saved) SaveEqPosition(c.saved->x, c.saved->y);
    RecordingMain& d = OpenMain();
    const int mainTop = c.mainAtBottom ? screen.y - d.height() : 0;
    d.SetPosition(100, mainTop);
    ASSERT_LE(d.height() + h, screen.y) << "the screen is too small for the cases";
    CEqDlg& eq = OpenEq();
    const Rect main = d.ScreenRect();
    const int centred = (screen.x - w) / 2;
    Rect want;
    switch (c.where) {
      case Where::Saved:
        want = Rect{c.saved->x, c.saved->y, c.saved->x + w, c.saved->y + h};
        break;
      case Where::Below:
        want = Rect{centred, main.bottom, centred + w, main.bottom + h};
        break;
      case Where::Above:
        want = Rect{centred, main.top - h, centred + w, main.top};
        break;
    }
    EXPECT_EQ(eq.ScreenRect(), want);
    d.Destroy();
    main_.reset();
  }
}

// Ctrl+D: the main window and the dialog stay whole on the screen at 2x, and
// back at 1x the dialog is beside the main window again.
TEST_F(EqDialogTest, CtrlDKeepsBothWindowsOnTheScreenAndTheDialogBeside) {
  RecordingMain& d = OpenMain();
  const Point screen1 = CDtPlayerApp::ScreenSize();
  d.SetPosition(100, screen1.y - d.height() - DialogUnitsToPixelsY(166) - 4);
  CEqDlg& eq = OpenEq();
  ASSERT_EQ(eq.rect().top, d.rect().bottom) << "not below the main window to start with";
  auto onScreen = [](const Window& w) {
    const Point s = CDtPlayerApp::ScreenSize();
    const Rect r = w.rect();
    return r.left >= 0 && r.top >= 0 && r.right <= s.x && r.bottom <= s.y;
  };
  KeyEvent ctrlD;
  ctrlD.key = ::Key::Character;
  ctrlD.ch = 'd';
  ctrlD.ctrl = true;
  for (const int factor : {2, 1}) {
    SCOPED_TRACE(factor);
    Input().SetActiveWindow(&eq);
    Input().InjectKey(ctrlD, true);
    Input().InjectKey(ctrlD, false);
    ASSERT_EQ(Input().scale(), factor);
    EXPECT_TRUE(onScreen(d));
    EXPECT_TRUE(onScreen(eq));
  }
  const Rect main = d.ScreenRect();
  const int centred = (screen1.x - eq.width()) / 2;
  EXPECT_EQ(eq.ScreenRect(),
            (Rect{centred, main.bottom, centred + eq.width(), main.bottom + eq.height()}));
}

TEST_F(EqDialogTest, EngineReportsMoveItsSliders) {
  OpenMain();
  // Every band of a group differs, so only the group's first band can show.
  EqualizerTable table{};
  // Falls by 3 per band, from 90 at band 0 to -99 at band 63, within both int8_t and the sliders'
  // range. Slider 1019 must show -84, from band 2, and not -81 from band 3.
  for (int b = 0; b < kEqualizerTableSize; ++b) table[b] = static_cast<int8_t>(90 - 3 * b);
  player_->SetEqualizer(table.data());
  // Changes the balance alone; 30 differs from the middle position of 50, so the slider must have
  // moved to show it.
  player_->SetOutputVolume(30, AudioEngine::kUnchanged, AudioEngine::kUnchanged);
  theApp.volumeLive = true;
  CEqDlg& eq = OpenEq();
  EXPECT_TRUE(eq.enable.checked());
  for (const Group& g : kGroups)
    EXPECT_EQ(dynamic_cast<Trackbar*>(eq.FindChild(g.sliderId))->pos(), -table[g.first])
        << g.sliderId;
  EXPECT_EQ(eq.balance.pos(), 30);
  // The answer for "off" clears the box and leaves the sliders.
  player_->SetEqualizer(nullptr);
  EXPECT_EQ(RoundTrip(), std::nullopt);
  EXPECT_FALSE(eq.enable.checked());
  EXPECT_EQ(eq.bands[7]->pos(), -table[20]);
  // The next opening starts again from what the engine reports.
  player_->SetEqualizer(table.data());
  eq.Close();
  CEqDlg& again = OpenEq();
  EXPECT_TRUE(again.enable.checked());
  EXPECT_EQ(again.bands[0]->pos(), -table[0]);
}

TEST_F(EqDialogTest, AnswersSetEachBandFromItsGroupsFirstByte) {
  OpenMain();
  CEqDlg& eq = OpenEq();
  // Every byte differs from its neighbours, so a slider fed from the wrong
  // byte shows; the right half must not be read.
  EqualizerTable table{};
  for (int i = 0; i < kLeftBands; ++i) table[i] = static_cast<int8_t>(3 * i - 40);
  for (int i = kLeftBands; i < kEqualizerTableSize; ++i) table[i] = 77;
  table[0] = -100;
  table[20] = 100;
  auto positions = [&] {
    std::vector<int> p;
    for (const auto& band : eq.bands) p.push_back(band->pos());
    return p;
  };
  const std::vector<int> shown{100, 37, 34, 28, 22, 16, -2, -100};
  eq.OnEqualizer(table.data());
  EXPECT_TRUE(eq.enable.checked());
  EXPECT_EQ(positions(), shown);
  EXPECT_EQ(eq.balance.pos(), 50);
  // None clears the box and leaves the sliders where they are.
  eq.OnEqualizer(nullptr);
  EXPECT_FALSE(eq.enable.checked());
  EXPECT_EQ(positions(), shown);
  // The balance moves the balance slider only, by the value's low byte.
  for (auto [value, pos] : {std::pair{0, 0}, {17, 17}, {100, 100}, {0x100 + 40, 40}}) {
    eq.OnOutputBalance(value);
    EXPECT_EQ(eq.balance.pos(), pos) << value;
  }
  EXPECT_EQ(positions(), shown);
  EXPECT_FALSE(eq.enable.checked());
}

TEST_F(EqDialogTest, OpenCloseLifecycleAndTheEqButton) {
  RecordingMain& d = OpenMain();
  struct Way {
    const char* name;
    std::function<void(CEqDlg&)> close;
  };
  const Way ways[] = {
      {"EXIT",
       [](CEqDlg& eq) {
         Input().InjectClick(eq.exitButton, {5, 5});
       }},
      {"Enter", [](CEqDlg&) { PressKey(::Key::Enter); }},
      {"EQ again",
       [&](CEqDlg&) {
         Input().InjectClick(*d.FindButton("EQ"), {2, 2});
       }},
  };
  CPlayerButton& eqButton = *d.FindButton("EQ");
  for (const Way& way : ways) {
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(std::string(way.name) + " round " + std::to_string(round));
      ASSERT_FALSE(d.eqOpen);
      ASSERT_FALSE(eqButton.latched);
      CEqDlg& eq = OpenEq();
      EXPECT_TRUE(d.eqOpen);
      EXPECT_EQ(d.eqDialog(), &eq);
      EXPECT_TRUE(eqButton.latched);
      EXPECT_EQ(WindowSystem::Get().active(), &eq);
      way.close(eq);
      EXPECT_FALSE(eq.created());
      EXPECT_FALSE(d.eqOpen);
      EXPECT_EQ(d.eqDialog(), nullptr);
      EXPECT_FALSE(eqButton.latched);
      EXPECT_TRUE(d.created()) << "the main window stays";
      EXPECT_EQ(WindowSystem::Get().active(), &d) << "the owner is active again";
      // Its answers now find no dialog and are dropped.
      RoundTrip();
    }
  }
  // The main window going closes an open dialog with it.
  CEqDlg& eq = OpenEq();
  d.Destroy();
  EXPECT_FALSE(eq.created());
  EXPECT_EQ(d.eqDialog(), nullptr);
  EXPECT_FALSE(d.eqOpen);
}

TEST_F(EqDialogTest, DragsByAnyPointWhileTheControlsTakeTheirClicks) {
  OpenMain();
  CEqDlg& eq = OpenEq();
  // The bare face, and a point on a frame (statics let the mouse through).
  for (Point at : {Point{4, 3}, Point{eq.balanceFrame.rect().left, eq.balanceFrame.rect().top}}) {
    SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
    ASSERT_EQ(Input().WindowFromPoint(eq.ClientToScreen(at), true), &eq);
    const Rect before = eq.rect();
    Press(eq, at);
    Input().InjectMouseMove(eq.ClientToScreen({at.x + 20, at.y + 10}));
    // The dialog has moved with the pointer, so the same client point now lies under it and the
    // release adds no movement.
    Input().InjectMouseButton(eq.ClientToScreen(at), false);
    EXPECT_EQ(eq.rect().left, before.left + 20);
    EXPECT_EQ(eq.rect().top, before.top + 10);
  }
  const Rect placed = eq.rect();
  Trackbar& band = *eq.bands[4];
  const Rect thumb = band.ThumbRect();
  const Point grab{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  Press(band, grab);
  MoveTo(band, {grab.x, grab.y + 300});
  Release(band, {grab.x, grab.y + 300});
  EXPECT_EQ(band.pos(), 100);
  EXPECT_EQ(eq.rect(), placed);
  Input().InjectClick(eq.enable, {2, 2});
  EXPECT_TRUE(eq.enable.checked());
  EXPECT_EQ(eq.rect(), placed);
  // The drag on the thumb left slider 1021 at 100, so switching the equalizer on sends gain -100
  // for its group, bands 6 and 7.
  EXPECT_TRUE(EngineTableIs(Expected({{1021, -100}})));
}

TEST_F(EqDialogTest, PictureButtonsDrawClippedAtTheirCorners) {
  OpenMain();
  CEqDlg& eq = OpenEq();
  const uint32_t face = Canvas::FaceColour() & kComparePixelColour;
  // The picture as the button should show it: the corners and the key
  // colour around the cap show the dialog's face, no grey box.
  auto want = [&](const std::string& file) {
    Result<Surface> read = ReadBmpFile(BundleDir() + "/res/" + file);
    EXPECT_TRUE(read) << file;
    if (!read) return Surface();
    const Surface& pic = read.value();
    Surface out = Crop(pic, Rect{0, 0, pic.width(), pic.height()});
    const int w = out.width(), h = out.height();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool cornerX = x < 2 || x >= w - 2, cornerY = y < 2 || y >= h - 2;
        uint32_t& p = out.RowFromTop(y)[x];
        if ((cornerX && cornerY) || (p & kComparePixelColour) == kSkinTransparentKey) p = face;
      }
    return out;
  };
  for (CPlayerButton* button : {&eq.exitButton, &eq.resetButton}) {
    const std::string caption = button->text();
    SCOPED_TRACE(caption);
    ExpectSamePixels(Crop(eq.Snapshot(), button->rect()), want(caption + "U.bmp"),
                     caption + "-normal", kComparePixelColour);
    MoveTo(*button, {10, 10});
    ExpectSamePixels(Crop(eq.Snapshot(), button->rect()), want(caption + "F.bmp"),
                     caption + "-hover", kComparePixelColour);
    Input().InjectMouseButton(button->ClientToScreen({10, 10}), true);
    ExpectSamePixels(Crop(eq.Snapshot(), button->rect()), want(caption + "D.bmp"),
                     caption + "-pressed", kComparePixelColour);
    // Released off the button: no click.
    MoveTo(eq, {4, 3});
    Release(eq, {4, 3});
    ExpectSamePixels(Crop(eq.Snapshot(), button->rect()), want(caption + "U.bmp"),
                     caption + "-released", kComparePixelColour);
  }
  EXPECT_TRUE(eq.created());
}

TEST_F(EqDialogTest, MissingPicturesLeavePlainCaptionedButtons) {
  OpenMain();
  TempFolder bare{"bare-program"};
  // Changed after the main window is open, so that window has its skin already and just the dialog
  // fails to find its pictures.
  theApp.programDir = bare.path() + "/";
  CEqDlg& eq = OpenEq();
  const uint32_t face = Canvas::FaceColour() & kComparePixelColour;
  for (auto [button, du] : {std::pair{&eq.exitButton, Dialog::UnitsToPixels(134, 134, 23, 20)},
                            std::pair{&eq.resetButton, Dialog::UnitsToPixels(106, 134, 23, 20)}}) {
    SCOPED_TRACE(button->text());
    const Rect r = button->rect();
    EXPECT_EQ(r, du) << "the template's size";
    const Surface got = Crop(eq.Snapshot(), r);
    const int w = got.width(), h = got.height();
    int ink = 0;
    for (int y = 3; y < h - 3; ++y)
      for (int x = 3; x < w - 3; ++x) ink += (got.PixelFromTop(x, y) & kComparePixelColour) != face;
    std::string file;
    // Saves the picture once and reuses its name, and does nothing when the checks pass, since
    // GoogleTest evaluates streamed text for failures alone.
    auto keep = [&] { return file.empty() ? (file = SavePicture(got, button->text())) : file; };
    EXPECT_GT(ink, 0) << "no caption drawn: " << keep();
    // The plain button is drawn raised: top edge lighter than the face, bottom edge darker, and
    // the corner pixel left in the face colour.
    EXPECT_EQ(got.PixelFromTop(w / 2, 0) & kComparePixelColour, Canvas::Lighter(face) & 0xFFFFFF)
        << keep();
    EXPECT_EQ(got.PixelFromTop(w / 2, h - 1) & kComparePixelColour, Canvas::Darker(face) & 0xFFFFFF)
        << keep();
    EXPECT_EQ(got.PixelFromTop(0, 0) & kComparePixelColour, face) << keep();
  }
  // They still work.
  Input().InjectClick(eq.exitButton, {5, 5});
  EXPECT_FALSE(eq.created());
}

}  // namespace
