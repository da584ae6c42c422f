/*
 * Shows the built-in help pages in a window of their own, with Contents and Back buttons. A
 * context number is turned into a resource address, the browser loads it, and Present brings the
 * window to the front. The constructor loads no page, so ShowContext or ShowContents has to follow
 * it.
 */
#include "app/ui/HelpWindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "base/ui/ToolIcons.h"

QString HelpUrlFor(int context) {
  switch (context) {
    case 1: return QStringLiteral("qrc:/help/print.html#context1");
    case 2: return QStringLiteral("qrc:/help/parameters.html#context2");
    case 3: return QStringLiteral("qrc:/help/options.html#context3");
    case 6: return QStringLiteral("qrc:/help/operations.html#context6");
    case 7: return QStringLiteral("qrc:/help/firststep.html#context7");
    case 8: return QStringLiteral("qrc:/help/developments.html#context8");
    case 9: return QStringLiteral("qrc:/help/dealers.html#context9");
    case 10: return QStringLiteral("qrc:/help/ordering.html#context10");
    case 12: return QStringLiteral("qrc:/help/player.html#context12");
    case 13: return QStringLiteral("qrc:/help/support.html#context13");
    case 14: return QStringLiteral("qrc:/help/panorama.html#context14");
    // Numbers without a case, such as 0, 4, 5 and 11, open the contents page.
    default: return QStringLiteral("qrc:/help/index.html");
  }
}

// The pages are resources of a static library: registered explicitly.
static void InitHelpResources() { Q_INIT_RESOURCE(help); }

THelpWindow::THelpWindow() {
  // Has to run before the first qrc address is loaded, or the browser would not find the page.
  InitHelpResources();
  setWindowTitle(QStringLiteral("Tintwell Help"));
  setWindowIcon(ProgramIcon());
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* contents = new QPushButton(QStringLiteral("&Contents"));
  auto* back = new QPushButton(QStringLiteral("&Back"));
  row->addWidget(contents);
  row->addWidget(back);
  row->addStretch();
  layout->addLayout(row);
  browser_ = new QTextBrowser;
  // Links that leave the help open in the user's own web browser.
  browser_->setOpenExternalLinks(true);
  layout->addWidget(browser_, 1);
  connect(contents, &QPushButton::clicked, this, &THelpWindow::ShowContents);
  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  resize(640, 560);
}

void THelpWindow::ShowContext(int context) {
  browser_->setSource(QUrl(HelpUrlFor(context)));
  Present();
}

void THelpWindow::ShowContents() {
  // 0 has no case in HelpUrlFor, which makes it the contents page.
  browser_->setSource(QUrl(HelpUrlFor(0)));
  Present();
}

// show alone would not bring forward a window that is already open behind others, so it is also
// raised and activated.
void THelpWindow::Present() {
  show();
  raise();
  activateWindow();
}
