/*
 * Extends Qt's file dialog with a picture preview and with filter numbers that count from 1. The
 * constructor sets mode, filters and folder before it connects currentChanged, which then sends
 * each newly highlighted path to ShowPreview. FilterIndex and ChosenFile read the user's choice
 * back.
 */
#include "image/ui/PictureFileDialog.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int PreviewSide = 180;
}

QStringList TPictureFileDialog::Filters() {
  // Cameras and scanners also name JPEG and TIFF files with these endings.
  // PNG comes last, so that the filter numbers kept in the settings keep
  // their meaning.
  return {QStringLiteral("All formats (*.bmp *.jpg *.jpeg *.jpe *.tif *.tiff *.png)"), QStringLiteral("Bitmaps (*.bmp)"),
          QStringLiteral("JPEG (*.jpg *.jpeg *.jpe)"), QStringLiteral("TIFF (*.tif *.tiff)"), QStringLiteral("PNG (*.png)")};
}

TPictureFileDialog::TPictureFileDialog(Kind kind, const QString& folder, int filterIndex, QWidget* parent)
    : QFileDialog(parent) {
  // Qt's own dialog, so that the preview can sit beside the file list.
  setOption(QFileDialog::DontUseNativeDialog);
  setWindowTitle(kind == Open ? QStringLiteral("Open") : QStringLiteral("Save As"));
  setAcceptMode(kind == Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  setFileMode(kind == Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  setDefaultSuffix(QStringLiteral("bmp"));
  setNameFilters(Filters());
  const QStringList filters = Filters();
  // A filterIndex of 3 selects filters[2], the JPEG entry; a number outside 1 to 5 leaves the
  // dialog's own selection.
  if (filterIndex >= 1 && filterIndex <= filters.size()) selectNameFilter(filters[filterIndex - 1]);
  if (!folder.isEmpty()) setDirectory(folder);
  if (kind == Save) setOption(QFileDialog::DontConfirmOverwrite, false);

  preview_ = new QLabel;
  preview_->setFixedSize(PreviewSide, PreviewSide + 20);
  preview_->setAlignment(Qt::AlignCenter);
  preview_->setFrameShape(QFrame::StyledPanel);
  preview_->setWordWrap(true);
  // Qt's own dialog lays itself out in a grid, which is why DontUseNativeDialog has to be set
  // before this. columnCount() is one past the last column, so the preview opens a new column at
  // the right.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(preview_, 1, grid->columnCount(), 1, 1);
  connect(this, &QFileDialog::currentChanged, this, &TPictureFileDialog::ShowPreview);
  resize(820, 460);
}

void TPictureFileDialog::ShowPreview(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile()) {
    preview_->clear();
    return;
  }
  QImageReader reader(path);
  const QSize size = reader.size();
  // The scaled size keeps the proportions and also enlarges: 3600 x 2400 is read as 180 x 120, and
  // 90 x 45 as 180 x 90. The tooltip still gives the stored size, since size was taken beforehand.
  if (size.isValid()) {
    // Decoders that can (JPEG) decode straight at the small size.
    reader.setScaledSize(size.scaled(PreviewSide, PreviewSide, Qt::KeepAspectRatio));
  }
  const QImage image = reader.read();
  if (image.isNull()) {
    preview_->setText(QStringLiteral("(no preview)"));
    return;
  }
  QPixmap pm = QPixmap::fromImage(image);
  preview_->setPixmap(pm);
  preview_->setToolTip(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()));
}

int TPictureFileDialog::FilterIndex() const {
  // indexOf gives -1 for a filter text not in the list, which counts as filter 1.
  const int i = static_cast<int>(Filters().indexOf(selectedNameFilter()));
  return i < 0 ? 1 : i + 1;
}

QString TPictureFileDialog::ChosenFile() const {
  const QStringList files = selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}
