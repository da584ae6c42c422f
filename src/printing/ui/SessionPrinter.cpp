#include "printing/ui/SessionPrinter.h"

#include <QPageLayout>
#include <QPrinter>
#include <cmath>
#include <memory>

QPrinter& SessionPrinter() {
  static std::unique_ptr<QPrinter> printer;
  if (!printer) printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer;
}

PrinterGeometry ReadPrinterGeometry(QPrinter& printer) {
  // Qt's default margins are a choice, not the device's limit: the printable
  // area is what remains with the minimum margins.
  QPageLayout layout = printer.pageLayout();
  const QMarginsF minimum = layout.minimumMargins();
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
