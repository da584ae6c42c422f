#pragma once
// Copy and paste of pictures through the system clipboard. Our own copies
// travel as packed DIB bytes under a private type (exactly as the picture is
// held) beside an ordinary image for other programs.
#include <QByteArray>
#include <memory>

#include "image/DIBImage.h"

class QMimeData;
class TMainWindowInterface;

inline constexpr const char* DibMimeType = "application/x-tintwell-dib";

// True when the clipboard content can be pasted as a picture.
bool ClipboardOffersImage(const QMimeData* data);

// Header, colour table and pixel rows in one block; empty when the image
// has none. Throws std::bad_alloc when the block cannot be made.
QByteArray PackDib(const TDIBImage& image);

class TClipboardCommands {
 public:
  explicit TClipboardCommands(TMainWindowInterface& main) : main_(main) {}
  void Copy();
  void Paste();
  // Paste as new image from data other than the clipboard (a drop).
  void PasteFrom(const QMimeData* data);

 private:
  std::unique_ptr<TDIBImage> ImageFromClipboard(const QMimeData* data);
  TMainWindowInterface& main_;
};
