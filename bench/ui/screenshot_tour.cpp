// Opens pictures and every dialog of the GUI shell one after another and
// saves a screenshot of the screen for each. Run under Xvfb:
//   bench/ui/screenshots.sh OUTPUT_DIR
// Pictures come from ImageMagick's built-in images (arguments 2 and 3).
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <map>
#include <filesystem>

#include "app/ui/AboutBox.h"
#include "app/ui/ExampleCommands.h"
#include "app/ui/MainCommands.h"
#include "correction/ui/ColParam.h"
#include "correction/ui/ColSelect.h"
#include "correction/ui/LowerPanel.h"
#include "correction/ui/OperationPanel.h"
#include "examples/ui/PlayShow.h"
#include "base/ProgramPaths.h"
#include "app/ui/HelpWindow.h"
#include "app/ui/ImageInformationForm.h"
#include "app/ui/MDIParent.h"
#include "base/ui/ModalRunner.h"
#include "app/ui/OptionsForm.h"
#include "base/ui/ProgressForm.h"
#include "app/ui/TipBox.h"
#include "image/Bitmap.h"
#include "app/ui/ClipboardCommands.h"
#include "app/ui/ImageFileCommands.h"
#include "image/ui/JPEGOptions.h"
#include "image/ui/PictureFileDialog.h"
#include "image/ui/ImageSizeForm.h"
#include "image/ui/ResolutionForm.h"
#include "image/TwainLib.h"
#include <QListWidget>
#include <QVBoxLayout>

namespace {
QString outDir;

void Settle(int ms = 400) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The whole screen, or only the part `area` of it.
void Shot(const char* name, QRect area = {}) {
  Settle();
  QScreen* screen = QGuiApplication::primaryScreen();
  QPixmap pm = area.isNull() ? screen->grabWindow(0)
                             : screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  const QString path = outDir + "/" + name + ".png";
  pm.save(path);
  std::printf("saved %s\n", path.toUtf8().constData());
}

// Shows a dialog without blocking, photographs it, closes it.
void ShotDialog(QDialog& d, const char* name) {
  d.show();
  d.raise();
  d.activateWindow();
  Settle();
  Shot(name, d.frameGeometry().adjusted(-6, -6, 6, 6));
  d.hide();
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: screenshot_tour OUTDIR PICTURE1.bmp PICTURE2.bmp [SMALL.bmp]\n");
    return 2;
  }
  outDir = argv[1];
  QDir().mkpath(outDir);
  const std::string folder = (std::filesystem::temp_directory_path() / "tintwell-tour/").string();
  std::filesystem::create_directories(folder);
  std::filesystem::remove(folder + "Tintwell.cfg");
  // Modal dialogs are photographed by their title and then cancelled.
  SetModalRunner([](QDialog& d) {
    static const std::map<QString, const char*> names = {{"Techniques of color correction", "startup-techniques"},
                                                         {"Select Source", "dialog-select-source"},
                                                         {"Print", "dialog-print"}};
    // The picture filling the page, as it is mostly printed.
    if (d.windowTitle() == "Print")
      for (QCheckBox* c : d.findChildren<QCheckBox*>())
        if (c->text() == "Keep Aspect Ratio" || c->text() == "Fit To Page") c->click();
    if (auto it = names.find(d.windowTitle()); it != names.end()) ShotDialog(d, it->second);
    // The panorama window takes the screen's width; a smaller one shows the
    // same controls in a picture that fits a help page.
    if (d.windowTitle().startsWith("Panorama")) {
      d.move(20, 20);
      d.resize(860, 560);
      ShotDialog(d, "dialog-panorama");
    }
    return int(QDialog::Rejected);
  });
  TfrmMDIParent w(folder);
  w.Config().Strings.ImagesFolder = std::filesystem::path(argv[2]).parent_path().string() + "/";
  w.resize(1200, 900);
  w.move(20, 20);
  w.show();
  Settle(800);  // the start-up checks show the techniques dialog
  w.Config().ShowTipsAtStartup = false;

  w.FileCommands().OpenImageFile(argv[2]);
  w.FileCommands().OpenImageFile(argv[3]);
  w.mnTileClick();
  Shot("main-two-pictures");

  w.mnCascadeClick();
  w.Config().AdjustSizeAfterZoom = true;
  TfrmMDIChild* large = w.Windows().List().first();
  w.MdiArea()->setActiveSubWindow(large);
  large->SetZoom(-4);
  Shot("zoom-1-4");
  if (argc > 4) {
    w.FileCommands().OpenImageFile(argv[4]);
    w.ActiveImageWindow()->SetZoom(8);
    Shot("zoom-8-1");
  }

  {
    TOptionsForm d(w.Config(), {}, &w);
    ShotDialog(d, "dialog-options");
  }
  {
    w.Config().NextTechnique = 3;
    TTipBox d(w.Config(), &w);
    ShotDialog(d, "dialog-techniques");
  }
  {
    TImageInformationForm d(*w.ActiveImageWindow()->Image, &w);
    ShotDialog(d, "dialog-image-information");
  }
  {
    TAboutBox d(&w);
    ShotDialog(d, "dialog-about");
  }
  {
    TJPEGOptions d(&w);
    d.SetQuality(85);
    ShotDialog(d, "dialog-jpeg-options");
  }
  {
    TPictureFileDialog d(TPictureFileDialog::Open, QString::fromStdString(w.Config().Strings.ImagesFolder), 1, &w);
    d.show();
    Settle();
    d.selectFile(QString::fromLocal8Bit(argv[2]));
    d.ShowPreview(QString::fromLocal8Bit(argv[2]));
    Settle();
    Shot("dialog-open-preview", d.frameGeometry().adjusted(-6, -6, 6, 6));
    d.hide();
  }
  {
    // The progress dialog as a long operation shows it: half done after 10 s.
    int64_t now = 0;
    TProgressForm p([&now] { return now; });
    p.StartProgress("Reading photo.jpg", true, 0);
    p.UpdateProgress(0.01f);
    now = 10000;
    p.UpdateProgress(0.5f);
    p.move(w.geometry().center() - QPoint(150, 80));
    p.show();
    Settle();
    Shot("dialog-progress", p.frameGeometry().adjusted(-6, -6, 6, 6));
    p.hide();
  }
  {
    TImageSizeForm d(w.Config(), &w);
    w.Config().ResizeKeepProportions = true;
    d.Init(640, 480, 3780, 3780);
    ShotDialog(d, "dialog-image-size");
  }
  {
    TResolutionForm d(w.Config(), QSize(96, 96), QSize(1200, 1200), "PDF file", &w);
    d.Init(72, 72);
    ShotDialog(d, "dialog-image-resolution");
  }
  {
    // The parameters window, beside the lower panel as the program shows it.
    TColCorParam* params = w.LowerPanel().Operations->ParamsWindow;
    if (!params->isVisible()) w.LowerPanel().Operations->btParameters->click();
    params->raise();
    params->activateWindow();
    Shot("dialog-parameters", params->frameGeometry().adjusted(-6, -6, 6, 6));
  }
  {
    TfrmColor d(192, 32, 32, "skin, light\nfrom the portrait", &w);
    ShotDialog(d, "dialog-color");
  }
  for (TfrmMDIChild* c : w.Windows().List())  // the wizard is printed
    if (c->FileName.ends_with("wizard.bmp")) w.MdiArea()->setActiveSubWindow(c);
  w.Commands().mnPrintImage->trigger();
  w.Commands().mnPanorama->trigger();
  {
    // The player with the built-in examples listed, the first one chosen.
    TPlayShowDlg& player = w.Examples().Player();
    const QString examples = QString::fromStdString(ExamplesFolder(ProgramFolder()));
    player.AskFiles = [&examples](const QString&) {
      QStringList files;
      for (const QString& name : QDir(examples).entryList({"Example*.shw"}, QDir::Files, QDir::Name))
        if (files.size() < 6) files << examples + name;
      return files;
    };
    player.btLoadShow->click();
    if (auto* list = player.findChild<QListWidget*>()) list->setCurrentRow(0);
    player.show();
    Settle();
    ShotDialog(player, "dialog-player");
  }
  w.mnSelectSourceClick();  // the real source list of SANE's test device
  w.HelpWindow().ShowContext(7);
  w.HelpWindow().move(0, 0);
  Shot("help-first-step", w.HelpWindow().frameGeometry().adjusted(0, 0, 6, 6));
  for (TfrmMDIChild* c : w.Windows().List()) c->Saved = true;
  w.close();
  return 0;
}
