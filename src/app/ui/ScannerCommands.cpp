/*
 * Runs the two scanner commands of the main window and supplies the dialog in which a scan source
 * is picked. While the object lives, its ChooseSource is registered with the TWAIN layer as the
 * source chooser. Acquire opens the default source, sets it up, and then turns each block it
 * receives into a picture window until no more arrive.
 */
#include "app/ui/ScannerCommands.h"

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <cstring>

#include "base/ui/DialogButtons.h"
#include "correction/ui/MDIChild.h"
#include "correction/ui/MainWindowInterface.h"
#include "base/ui/ModalRunner.h"

namespace {
const char* kNoTwain = "TWAIN is not installed on your computer.";
}

TScannerCommands::TScannerCommands(TMainWindowInterface& main) : main_(main) {
  TWAIN_SetSourceChooser([this](const std::vector<TScanSource>& sources, int current) {
    return ChooseSource(sources, current);
  });
}

// The registered lambda captures this, so it has to be replaced before the object goes away.
TScannerCommands::~TScannerCommands() { TWAIN_SetSourceChooser({}); }

// Returns the row of the chosen source, which equals its index in sources since the list is filled
// in the same order, or -1 when the dialog is cancelled.
int TScannerCommands::ChooseSource(const std::vector<TScanSource>& sources, int current) {
  QDialog dialog(main_.Widget());
  dialog.setObjectName(QStringLiteral("SelectSource"));
  dialog.setWindowTitle(QStringLiteral("Select Source"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("Sources:")));
  auto* list = new QListWidget;
  for (const TScanSource& s : sources) list->addItem(QString::fromStdString(s.Label));
  list->setCurrentRow(current);
  list->setMinimumWidth(480);
  layout->addWidget(list);
  AddOkCancel(dialog, layout, QStringLiteral("Select"));
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  if (RunModal(dialog) != QDialog::Accepted) return -1;
  return list->currentRow();
}

void TScannerCommands::SelectSource() {
  if (!TWAIN_IsAvailable()) {
    main_.Boxes().ShowError(kNoTwain);
    return;
  }
  TWAIN_SelectImageSource(main_.Widget());
}

void TScannerCommands::Acquire() {
  if (!TWAIN_IsAvailable()) {
    main_.Boxes().ShowError(kNoTwain);
    return;
  }
  if (!TWAIN_OpenDefaultSource(main_.Widget())) return;
  int types = TWPT_RGB;
  // A failed negotiation does not stop the scan; the acquire call is then given 0 instead of
  // TWPT_RGB.
  if (!TWAIN_NegotiatePixelTypes(TWPT_RGB)) types = 0;
  TWAIN_SetBitDepth(8);
  TWAIN_SetCurrentPixelType(TWPT_RGB);
  TWAIN_SetMultiTransfer(1);
  TWAIN_SetProgress(main_.ProgressCallback());
  // One pass for each picture. A null block ends the loop without a message, and progress is
  // closed before the block is looked at, so no exit leaves it open.
  for (;;) {
    main_.Progress().BeginProgress("Acquiring image", true);
    void* block = TWAIN_AcquireNative(main_.Widget(), types);
    main_.Progress().EndProgress();
    if (!block) break;
    BITMAPINFOHEADER header;
    // The header is copied out, so its fields are read without relying on the alignment of the
    // block.
    std::memcpy(&header, block, sizeof header);
    if (header.biBitCount != 24) {
      // A refused block never reaches a TDIBImage, so it has to be freed here.
      TDIBImage::FreeBlock(block);
      TWAIN_CloseSourceManager(main_.Widget());
      main_.Boxes().ShowError("Unsupported bit depth (not 24 bits).");
      break;
    }
    auto image = std::make_unique<TDIBImage>();
    image->AttachPacked(block);
    main_.ShowNewPicture(std::move(image));
  }
  TWAIN_SetProgress({});
  TWAIN_CloseSourceManager(main_.Widget());
  main_.Widget()->raise();
  main_.Widget()->activateWindow();
}
