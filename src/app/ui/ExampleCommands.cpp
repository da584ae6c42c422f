/*
 * Connects the main window with the playing and recording of examples. The engine, the recorder,
 * the Master and the player dialog work on one shared example, show_, and reach the window through
 * the host methods at the end. The constructor hooks the recorder into the window's open commands,
 * names the controls that playback looks up, and fills the Examples menu; the Master and the
 * player are made on first use. Events pass through FilterEvent, to the engine first and then to
 * the recorder. Because the example is shared, loading and playing are refused while they would
 * disturb one in use.
 */
#include "app/ui/ExampleCommands.h"

#include "base/ProgramPaths.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <QGroupBox>
#include <QMenu>
#include <QToolBar>
#include <algorithm>
#include <filesystem>

#include "app/ui/ImageFileCommands.h"
#include "app/ui/MDIParent.h"
#include "correction/ui/CollectionStrip.h"
#include "correction/ui/LowerPanel.h"
#include "correction/ui/OperationPanel.h"
#include "examples/ui/ExampleEngine.h"
#include "examples/ui/ExampleRecorder.h"
#include "examples/ui/MasterForm.h"
#include "examples/ui/PlayShow.h"
#include "panorama/ui/Panorama.h"

namespace {
// The position ties three things together: index 0 is the menu item mnExample1, which plays
// Example1.shw. Reordering the captions would put them on the wrong files.
const char* const BuiltInCaptions[TExampleCommands::BuiltInCount] = {
    "1. Automatic color correction",
    "2. Correction of grass color",
    "3. Color correction in a single color style",
    "4. Use of a reference color for color and brightness correction",
    "5. Concentration to the main object",
    "6. Use of a reference white for contrast expansion",
    "7. Use of a reference white to remove background from incandescent lamps",
    "8. Brightness expansion and automatic color correction",
    "9. Can of coffee",
    "10. Layer filling and transfer",
    "11. Simultaneous printing of all images",
    "12. Combined use of image and layer correction",
    "13. Use of hatching at layer correction",
    "14. Panorama",
    "15. Repeated color correction",
    "16.",
};

// The panorama window while it is shown: it is modal and has no owner that
// would hand it over, so it is found among the top-level windows.
class TLivePanoramaAnchors : public TPanoramaAnchors {
 public:
  QWidget* Window() const override { return Form(); }
  // Gives false and leaves screen untouched when no panorama window is visible, so the caller must
  // test the result before using the point.
  bool PanoramaAnchorToPoint(int x, int y, const uint8_t anchorData[20], QPoint& screen) const override {
    TPanoramaForm* form = Form();
    if (!form) return false;
    TAnchorData data;
    // Reads data.size() bytes, so TAnchorData must not be larger than the 20 bytes the caller
    // passes.
    std::copy_n(anchorData, data.size(), data.begin());
    screen = form->AnchorToPoint({x, y}, data);
    return true;
  }
  bool PanoramaPointToAnchor(const QPoint& screen, QPoint& relative, uint8_t anchorData[20], bool& scaleX,
                             bool& scaleY) const override {
    TPanoramaForm* form = Form();
    if (!form) return false;
    const TPanoramaAnchor a = form->PointToAnchor(screen);
    relative = {a.Relative.X, a.Relative.Y};
    // Zeroed first, so that bytes beyond the length of a.Data have a definite value.
    std::fill_n(anchorData, 20, uint8_t{0});
    std::copy(a.Data.begin(), a.Data.end(), anchorData);
    scaleX = a.ScaleX;
    scaleY = a.ScaleY;
    return true;
  }

 private:
  // Searched anew on each call, so no pointer is kept to a window that may since have closed. A
  // form that exists but is hidden does not count.
  static TPanoramaForm* Form() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<TPanoramaForm*>(w); form && form->isVisible()) return form;
    return nullptr;
  }
};
}  // namespace

TExampleCommands::TExampleCommands(TfrmMDIParent& window) : w_(window) {
  engine_ = new TExampleEngine(show_, *this, &w_);
  // The player and the Master may not exist yet when an example stops, hence both tests, made at
  // the time of the signal and not of the connection.
  QObject::connect(engine_, &TExampleEngine::Stopped, &w_, [this](bool aborted) {
    if (player_) player_->AfterPlay(aborted);
    if (master_) master_->AfterPlay();
  });
  // Must come after the engine is made, since the recorder is built on the engine's geometry.
  recorder_ = new TExampleRecorder(show_, *this, engine_->Geometry(), &w_);
  // Has no state, so one object serves both the engine and the recorder; static because they keep
  // its address after the constructor returns.
  static TLivePanoramaAnchors panorama;
  engine_->Panorama = recorder_->Panorama = &panorama;
  // The open command and every other way a picture opens tell the recorder.
  w_.FileCommands().BeforeOpenDialog = [this] { recorder_->BeforeOpenDialog(); };
  w_.FileCommands().OnPictureOpened = [this](const std::string& path) { recorder_->PictureOpened(path); };
  w_.LowerPanel().Strip->OnRecorderCommand = [this](const char*) { recorder_->PopupCommand(); };
  NameAnchorWidgets();
  CreateMenuItems();
}

// Recording stops while the window's hooks are still in place. The hooks are then cleared because
// they capture this object and belong to the window, which could otherwise call them later. A
// running example is stopped last, with player_ and master_ still there for the Stopped handler.
TExampleCommands::~TExampleCommands() {
  recorder_->StopRecording();
  w_.FileCommands().BeforeOpenDialog = nullptr;
  w_.FileCommands().OnPictureOpened = nullptr;
  w_.LowerPanel().Strip->OnRecorderCommand = nullptr;
  if (engine_->PlayingExample()) engine_->StopExample(true);
}

// Playback finds the controls it clicks by objectName: the tool bar's
// buttons, the lower panel's buttons and groups, and the lower panel itself.
void TExampleCommands::NameAnchorWidgets() {
  const TMainCommands& c = w_.Commands();
  const std::pair<QAction*, const char*> buttons[] = {
      {c.tbOpen, "tbOpen"},
      {c.tbSaveAs, "tbSaveAs"},
      {c.tbPrint, "tbPrint"},
      {c.tbPrintAll, "tbPrintAll"},
      {c.tbZoomIn, "tbZoomIn"},
      {c.tbZoom1to1, "tbZoom1to1"},
      {c.tbZoomOut, "tbZoomOut"},
      {c.tbAdjustWindowSize, "tbAdjustWindowSize"},
      {c.tbZoomToFitWindow, "tbZoomToFitWindow"},
      {c.tbEyedropper, "tbEyedropper"},
      {c.tbCutFragment, "tbCutFragment"},
      {c.tbInternalArea, "tbInternalArea"},
      {c.tbExternalArea, "tbExternalArea"},
      {c.btDeleteAreas, "btDeleteAreas"},
      {c.btStart, "btStart"},
      {c.btRepeat, "btRepeat"},
      {c.btNextWindow, "btNextWindow"},
      {c.btTile, "btTile"},
      {c.btCloseAll, "btCloseAll"},
      {c.tbInformation, "tbInformation"},
      {c.tbMakeExample, "tbMakeExample"},
  };
  // widgetForAction gives null for an action that has no widget on this tool bar; such an action
  // gets no name, and AnchorControl will not find it.
  for (const auto& [action, name] : buttons)
    if (QWidget* b = c.toolBar->widgetForAction(action)) b->setObjectName(QString::fromLatin1(name));
  c.cmbCreateNewImage->setObjectName(QStringLiteral("cmbCreateNewImage"));
  w_.LowerPanel().setObjectName(QStringLiteral("LowPanel"));
  TOperationPanel* o = w_.LowerPanel().Operations;
  const std::pair<QWidget*, const char*> controls[] = {
      {o->btFromImage, "btFromImage"}, {o->cmbImageOperation, "cmbImageOperation"},
      {o->btSelectRegions, "btSelectRegions"}, {o->btWhite, "btWhite"}, {o->btGray, "btGray"},
      {o->btBlack, "btBlack"}, {o->cbAuto, "cbAuto"}, {o->page_Image, "page_Image"},
      {o->page_Layer, "page_Layer"}, {o->btParameters, "btParameters"},
  };
  for (const auto& [widget, name] : controls) widget->setObjectName(QString::fromLatin1(name));
  // Our reading of the three groups: the gamma group, and the filter's
  // "Range, %" and "Passes".
  for (QGroupBox* g : o->ColCorParamPanel->findChildren<QGroupBox*>())
    if (g->title() == QLatin1String("Gamma")) g->setObjectName(QStringLiteral("grboxGamma"));
  // Found by the visible title, so a changed title leaves the group unnamed and AnchorControl
  // returns null for it.
  for (QGroupBox* g : o->FilterPanel->findChildren<QGroupBox*>()) {
    if (g->title() == QLatin1String("Range, %")) g->setObjectName(QStringLiteral("grboxLayerRange"));
    if (g->title() == QLatin1String("Passes")) g->setObjectName(QStringLiteral("grboxLayerPasses"));
  }
}

// Each item is inserted before the same action, "show player", so the items stand in ascending
// order above it, followed by the separator.
void TExampleCommands::CreateMenuItems() {
  const TMainCommands& c = w_.Commands();
  QMenu* menu = c.mnExamples;
  QAction* before = c.mnShowPlayer;
  for (int i = 0; i < BuiltInCount; ++i) {
    auto* a = new QAction(QString::fromLatin1(BuiltInCaptions[i]), menu);
    a->setObjectName(QStringLiteral("mnExample%1").arg(i + 1));
    menu->insertAction(before, a);
    // Captured by value below, since the handler runs long after the loop: i = 2 gives "Example3".
    const std::string name = "Example" + std::to_string(i + 1);
    QObject::connect(a, &QAction::triggered, &w_, [this, name] { PlayExampleByName(name); });
    items_[i] = a;
  }
  // Hides the last entry from the menu, but PlayTechnique still accepts its number.
  items_[BuiltInCount - 1]->setVisible(false);
  menu->insertSeparator(before);
  QObject::connect(c.mnShowPlayer, &QAction::triggered, &w_, [this] { mnShowPlayerClick(); });
  // The menu opens the full Master and the tool bar button below the compact one; both go through
  // the same handler.
  QObject::connect(c.mnShowMaker, &QAction::triggered, &w_, [this] { mnShowMakerClick(false); });
  QObject::connect(c.tbMakeExample, &QAction::triggered, &w_, [this] { mnShowMakerClick(true); });
}

// Makes the Master on first use and wires its buttons to the recorder and the engine. Use
// MasterVisible or master_ to ask about it, as calling this creates the window.
TMasterForm& TExampleCommands::Master() {
  if (!master_) {
    master_ = new TMasterForm(show_, w_.Config(), w_.Boxes(), &w_);
    master_->OnRecord = [this] { return recorder_->StartRecording(); };
    master_->OnStop = [this] { recorder_->StopRecording(); };
    master_->OnEdit = [this](bool paused) { recorder_->PauseRecording(paused); };
    master_->OnPlay = [this] { return engine_->StartExample(false); };
    // The recorder is created before the Master, so it learns of the window here.
    recorder_->SetMasterWindow(master_);
  }
  return *master_;
}

bool TExampleCommands::MasterVisible() const { return master_ && master_->isVisible(); }

void TExampleCommands::mnShowMakerClick(bool compact) {
  if (engine_->PlayingExample()) return;
  QWidget* panel = LowPanel();
  // Passes the height at which the lower panel starts, measured in the main window's coordinates,
  // along with the window's frame.
  Master().ShowMaster(compact, w_.geometry(), panel->mapTo(&w_, QPoint(0, 0)).y());
}

// True also when there is nothing to close. False means that the Master refused to close, and the
// caller should not go on.
bool TExampleCommands::CloseMaster() { return !MasterVisible() || master_->close(); }

// Made on first use like the Master. Its Play button starts the engine with false, as the Master's
// does, while examples chosen by name start with true.
TPlayShowDlg& TExampleCommands::Player() {
  if (!player_) {
    player_ = std::make_unique<TPlayShowDlg>(show_, w_.Config(), w_.Boxes(), w_.ProgramFolderPath, &w_);
    player_->OnPlay = [this] { return engine_->StartExample(false); };
    player_->OnHelp = [this](int context) { w_.ShowHelpContext(context); };
  }
  return *player_;
}

// The Master's example is the shared one: nothing else is loaded into it
// while the Master is open.
void TExampleCommands::mnShowPlayerClick() {
  if (MasterVisible()) return;
  if (!Player().isVisible()) Player().show();
}

std::string TExampleCommands::ExamplesFolder() const { return ::ExamplesFolder(w_.ProgramFolderPath); }

// Plays a built-in example in a fixed order: refuse if one is playing or the Master is open, close
// the images, find the file, load it, start it. The images are closed before the file is looked
// for, so a missing example still leaves the window empty.
void TExampleCommands::PlayExampleByName(const std::string& name) {
  if (engine_->PlayingExample() || MasterVisible()) return;
  if (w_.ActiveImageWindow()) {
    if (!w_.Boxes().AskYesNo(
            "You must close all images before running an example. Close all images and run an example?"))
      return;
    // As "Close all": an unsaved picture is asked about, and Cancel keeps it
    // (and plays nothing).
    if (!CloseAllImageWindows()) return;
  }
  const std::string folder = ExamplesFolder();
  // The folder must end with a separator, as the name is appended directly. The warning below cuts
  // that last character off: "/x/Examples/" is shown as "/x/Examples".
  const std::string path = folder + name + ".shw";
  // With an error code the test does not throw; a path that cannot be examined is treated as not
  // found.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    w_.Boxes().ShowWarning("Example " + name + ".shw not found in " + folder.substr(0, folder.size() - 1) + ".");
    return;
  }
  if (!show_.LoadExample(path, &w_.Boxes())) {
    w_.Boxes().ShowError("File " + path + " read error");
    return;
  }
  // A start that fails empties the shared example again, so the loaded steps do not stay behind
  // for the player or the Master.
  if (!engine_->StartExample(true)) show_.Reset();
}

// Numbers count from 1, and one outside the range is ignored without a message.
void TExampleCommands::PlayTechnique(int n) {
  if (n >= 1 && n <= BuiltInCount) PlayExampleByName("Example" + std::to_string(n));
}

// True means the event is to be swallowed. What the engine takes does not reach the recorder, so
// it is not recorded.
bool TExampleCommands::FilterEvent(QObject* watched, QEvent* e) {
  if (engine_->FilterEvent(watched, e)) return true;
  // Taken before the recorder sees the event, because handling it may add steps; the Master is
  // refreshed when the number has changed.
  const int before = show_.Count();
  const bool discard = recorder_->FilterEvent(watched, e);
  // The Master's caption and Edit... follow the example.
  if (master_ && master_->isVisible() && show_.Count() != before) master_->UpdateStates();
  return discard;
}

// --- TExampleHost ------------------------------------------------------------

TMainWindowInterface& TExampleCommands::Main() { return w_; }
QMdiArea* TExampleCommands::MdiArea() const { return w_.MdiArea(); }
TRefColorList& TExampleCommands::Collection() { return w_.Collection(); }
// A reference to the window's own member, as with CollectionModified below: what the engine or
// recorder assigns takes effect in the window at once.
std::string& TExampleCommands::CollectionFileName() { return w_.CollectionFileName; }
bool& TExampleCommands::CollectionModified() { return w_.CollectionModified; }
// The strip has to be told, since replacing the list through the reference from Collection does
// not redraw it by itself.
void TExampleCommands::CollectionReplaced() { w_.LowerPanel().Strip->Refresh(); }

void TExampleCommands::ApplyConfigurationToControls() {
  // Controls and window only: reloading the configured collection here would
  // drop the example's colours.
  w_.LowerPanel().Operations->ApplyConfiguration();
  w_.Commands().cmbCreateNewImage->setChecked(w_.Config().CreateNewWindow);
}

bool TExampleCommands::CloseAllImageWindows() { return w_.Windows().CloseAll(); }

bool TExampleCommands::OpenImageFile(const std::string& path) { return w_.FileCommands().OpenImageFile(path); }

// Looks up the names given in NameAnchorWidgets. Gives null for an unknown name, and one match if
// several widgets share a name, so names must stay unique within the window.
QWidget* TExampleCommands::AnchorControl(const QString& objectName) const {
  return w_.findChild<QWidget*>(objectName);
}

QWidget* TExampleCommands::LowPanel() const { return &w_.LowerPanel(); }

QString TExampleCommands::NormalCaption() const { return QString::fromLatin1(TfrmMDIParent::Title); }

void TExampleCommands::SetPlayingExample(bool playing) {
  // Set before the command states are updated. TDesktopCommands reads this flag too and refuses
  // every drop while it is true.
  w_.PlayingExample = playing;
  w_.UpdateCommandStates();
}

// The two flags differ for drops: while recording, files are still accepted but picture data is
// not; while suspended, both are refused.
void TExampleCommands::SetRecordingExample(bool recording, bool suspended) {
  w_.RecordingExample = recording;
  w_.RecordingSuspended = suspended;
  w_.UpdateCommandStates();
}

void TExampleCommands::UpdateConfigurationFromWindows() { w_.UpdateConfigurationFromWindows(); }
