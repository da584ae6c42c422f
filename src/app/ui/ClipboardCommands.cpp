/*
 * Moves pictures between the active image window and the clipboard or a drop. Copy offers the
 * picture twice, as a packed DIB under the private type and as a QImage for other programs. Paste
 * and a drop meet in PasteFrom, which prefers the private type, converts anything else from a
 * QImage, and hands the new picture to the main window.
 */
#include "app/ui/ClipboardCommands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstring>
#include <new>

#include "correction/ui/MDIChild.h"
#include "correction/ui/MainWindowInterface.h"

namespace {
// Wait cursor for the life of a scope. The destructor takes it back on early returns and
// exceptions too, which matters because Qt stacks override cursors and each set needs its restore.
class TCursorScope {
 public:
  TCursorScope() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TCursorScope() { QGuiApplication::restoreOverrideCursor(); }
};

// Another program's picture as a 24-bit bottom-up DIB.
std::unique_ptr<TDIBImage> FromQImage(const QImage& source) {
  const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull()) return nullptr;
  BITMAPINFOHEADER h = MakeHeader24(rgb.width(), rgb.height());
  h.biXPelsPerMeter = rgb.dotsPerMeterX();
  h.biYPelsPerMeter = rgb.dotsPerMeterY();
  auto image = std::make_unique<TDIBImage>();
  if (!image->CreateFromHeader(&h)) return nullptr;
  const int64_t rowBytes = image->RowBytes();
  for (int y = 0; y < rgb.height(); ++y) {
    const uint8_t* src = rgb.constScanLine(y);
    uint8_t* dst = image->Row(y);
    for (int x = 0; x < rgb.width(); ++x) {
      // RGB888 stores red first and a DIB blue first, so bytes 0 and 2 of each pixel change
      // places.
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
    // Clears the padding at the row's end, since PackDib copies whole rows with it. DIB rows are
    // multiples of four bytes: 5 pixels take 15 bytes and leave 1 to clear.
    std::memset(dst + 3 * rgb.width(), 0, static_cast<size_t>(rowBytes - 3 * rgb.width()));
  }
  return image;
}

// The picture for other programs: a top-down copy of the rows.
QImage ToQImage(const TDIBImage& image) {
  if (!image.Header || image.Header->biBitCount != 24 || image.Width() <= 0 || image.Height() <= 0) return {};
  // Wraps the picture's own rows without copying. They are stored bottom row first, so the view is
  // upside down.
  const QImage view(image.Bits, image.Width(), image.Height(), static_cast<qsizetype>(image.RowBytes()),
                    QImage::Format_BGR888);
  // The vertical flip and the conversion give the result pixels of its own, so it may outlive the
  // image the view points into.
  QImage top = view.mirrored(false, true).convertToFormat(QImage::Format_RGB888);
  top.setDotsPerMeterX(image.Header->biXPelsPerMeter);
  top.setDotsPerMeterY(image.Header->biYPelsPerMeter);
  return top;
}
}  // namespace

bool ClipboardOffersImage(const QMimeData* data) {
  return data && (data->hasFormat(QString::fromLatin1(DibMimeType)) || data->hasImage());
}

QByteArray PackDib(const TDIBImage& image) {
  if (!image.Header) return {};
  // The pixels follow the header and colour table without a gap; ImageFromClipboard splits the
  // block at the same place.
  const uint64_t headerSize = image.HeaderSize(), pixels = image.ImageBytes();
  QByteArray block(static_cast<qsizetype>(headerSize + pixels), '\0');
  std::memcpy(block.data(), image.Header, headerSize);
  std::memcpy(block.data() + headerSize, image.Bits, pixels);
  return block;
}

void TClipboardCommands::Copy() {
  TfrmMDIChild* w = main_.ActiveImageWindow();
  if (!w || !w->Image) return;
  TCursorScope cursor;
  auto data = std::make_unique<QMimeData>();
  try {
    data->setData(QString::fromLatin1(DibMimeType), PackDib(*w->Image));
    data->setImageData(ToQImage(*w->Image));
  } catch (const std::bad_alloc&) {
    main_.Boxes().ShowError("Out of memory.");
    return;
  }
  // The clipboard takes ownership here. Until then the unique_ptr frees the data if an allocation
  // throws.
  QGuiApplication::clipboard()->setMimeData(data.release());
}

// Gives null when no picture can be made. A wrong bit depth or failed creation has its message; a
// private block too short for its own header or pixels is refused silently.
std::unique_ptr<TDIBImage> TClipboardCommands::ImageFromClipboard(const QMimeData* data) {
  const QString dib = QString::fromLatin1(DibMimeType);
  if (data->hasFormat(dib)) {
    const QByteArray block = data->data(dib);
    BITMAPINFOHEADER h{};
    if (block.size() < static_cast<qsizetype>(sizeof h)) return nullptr;
    // Copied out because the block's bytes need not be aligned for the structure.
    std::memcpy(&h, block.constData(), sizeof h);
    if (h.biBitCount != 24) {
      main_.Boxes().ShowError("Unsupported bit depth (not 24 bits).");
      return nullptr;
    }
    auto image = std::make_unique<TDIBImage>();
    // Sizes are checked against the block before anything is allocated.
    const uint64_t headerSize = TDIBImage::HeaderSizeOf(h), pixels = TDIBImage::ImageBytesOf(h);
    // The header is tested first, so the subtraction cannot wrap, and no sum is formed that could
    // overflow. In a block of 100 bytes with a 40-byte header, up to 60 bytes of pixels pass.
    if (headerSize > static_cast<uint64_t>(block.size()) || pixels > static_cast<uint64_t>(block.size()) - headerSize)
      return nullptr;
    if (!image->CreateFromHeader(&h)) {
      main_.Boxes().ShowError("Out of memory.");
      return nullptr;
    }
    std::memcpy(image->Header, block.constData(), headerSize);
    std::memcpy(image->Bits, block.constData() + headerSize, pixels);
    return image;
  }
  if (data->hasImage()) {
    auto image = FromQImage(qvariant_cast<QImage>(data->imageData()));
    if (!image) main_.Boxes().ShowError("Out of memory.");
    return image;
  }
  return nullptr;
}

void TClipboardCommands::Paste() { PasteFrom(QGuiApplication::clipboard()->mimeData()); }

void TClipboardCommands::PasteFrom(const QMimeData* data) {
  if (!ClipboardOffersImage(data)) return;
  std::unique_ptr<TDIBImage> image;
  {
    // The inner scope takes the wait cursor away before ShowNewPicture runs.
    TCursorScope cursor;
    image = ImageFromClipboard(data);
  }
  if (!image) return;
  main_.ShowNewPicture(std::move(image));
}
