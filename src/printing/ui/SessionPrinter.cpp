#include "printing/ui/SessionPrinter.h"

#include <QCoreApplication>
#include <QPageLayout>
#include <QPrinter>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {
std::unique_ptr<QPrinter>& Printer() {
  static std::unique_ptr<QPrinter> printer;
  return printer;
}
}  // namespace

QPrinter& SessionPrinter() {
  if (!Printer()) {
    Printer() = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The printer goes with the application, while its print plugin is
    // still there, not with the static objects after it.
    qAddPostRoutine([] { Printer().reset(); });
  }
  return *Printer();
}

PrinterGeometry ReadPrinterGeometry(QPrinter& printer) {
  // Qt's default margins are a choice, not the device's limit: the printable
  // area is what remains with the minimum margins.
  QPageLayout layout = printer.pageLayout();
  QMarginsF minimum = layout.minimumMargins();
  if (layout.orientation() == QPageLayout::Landscape) {
    // Qt hands a landscape page a CUPS queue's portrait margins unturned,
    // while the queue turns the page onto the sheet: the page's sides land
    // on the sheet's top and bottom edges. The queue may turn either way,
    // so each side keeps the widest margin it can land on.
    const QMarginsF m = minimum;
    minimum = QMarginsF(std::max({m.left(), m.top(), m.bottom()}), std::max({m.top(), m.left(), m.right()}),
                        std::max({m.right(), m.top(), m.bottom()}), std::max({m.bottom(), m.left(), m.right()}));
  }
  if (layout.margins() != minimum) {
    layout.setMargins(minimum);
    printer.setPageLayout(layout);
  }
  PrinterGeometry g;
  g.DpiX = g.DpiY = printer.resolution();
  const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  const QRectF page = printer.pageRect(QPrinter::DevicePixel);
  g.PhysicalWidth = SaturateInt32(std::nearbyint(static_cast<long double>(paper.width())));
  g.PhysicalHeight = SaturateInt32(std::nearbyint(static_cast<long double>(paper.height())));
  g.OffsetX = SaturateInt32(std::nearbyint(static_cast<long double>(page.left() - paper.left())));
  g.OffsetY = SaturateInt32(std::nearbyint(static_cast<long double>(page.top() - paper.top())));
  if (g.DpiX > 0) {
    g.PrintableWidthMm = SaturateInt32(std::nearbyint(page.width() * 25.4L / g.DpiX));
    g.PrintableHeightMm = SaturateInt32(std::nearbyint(page.height() * 25.4L / g.DpiY));
  }
  return g;
}

bool PrinterIsQueue(const QPrinter& printer) {
  return printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty();
}

QString PrinterDisplayName(const QPrinter& printer) {
  return PrinterIsQueue(printer) ? printer.printerName() : QStringLiteral("PDF file");
}
