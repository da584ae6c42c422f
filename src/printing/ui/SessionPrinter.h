#pragma once
// The one printer of a session: the print dialog, its "Printer setup" and
// the Resolution command all see the same QPrinter, so a printer or paper
// chosen once stays chosen until the program ends.
#include <QString>

#include "printing/PrintLayout.h"

class QPrinter;

QPrinter& SessionPrinter();
// The printer's geometry: margins brought down to what the device really
// needs, so that the page rectangle is the printable area.
PrinterGeometry ReadPrinterGeometry(QPrinter& printer);
// The queue's name, or "PDF file" when there is no queue.
QString PrinterDisplayName(const QPrinter& printer);
// True when the printer is a CUPS queue (not Qt's PDF output).
bool PrinterIsQueue(const QPrinter& printer);
