/*
 * Lets the user pick example files, checks them and plays one or a whole series. Files that pass
 * the check go into the list widget and files_ in the same order, so a row number is also an index
 * into files_. PlayIndex loads one file into the shared list_ and starts it through OnPlay, then
 * hides the dialog. AfterPlay must be called when the example ends: it empties list_ and either
 * starts the next file or shows the dialog again. list_, config_ and boxes_ are held by reference
 * and must outlive the dialog.
 */
#include "examples/ui/PlayShow.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/ui/HelpKey.h"
#include "examples/ui/ExampleEngine.h"

namespace {
QString FromBytes(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

TPlayShowDlg::TPlayShowDlg(TShowList& list, TProgramConfiguration& config, TMessageBoxes& boxes,
                           std::string programFolder, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint),
      list_(list),
      config_(config),
      boxes_(boxes),
      programFolder_(std::move(programFolder)) {
  setObjectName(QStringLiteral("PlayShowDlg"));
  setWindowTitle(QStringLiteral("Play Example"));
  auto* examplesLabel = new QLabel(QStringLiteral("Examples list"), this);
  lstFileNames = new QListWidget(this);
  lstFileNames->setObjectName(QStringLiteral("lstFileNames"));
  // A line is a file name, " - " and a title of up to 50 characters.
  lstFileNames->setMinimumWidth(lstFileNames->fontMetrics().averageCharWidth() * 64);
  btLoadShow = new QPushButton(QStringLiteral("Open examples"), this);

  auto* speed = new QGroupBox(QStringLiteral("Speed"), this);
  seSpeed = new QSpinBox(speed);
  seSpeed->setRange(1, 20);
  seSpeed->setToolTip(QStringLiteral("1..20"));
  auto* speedLayout = new QHBoxLayout(speed);
  speedLayout->addWidget(seSpeed);
  speedLayout->addStretch();

  auto* keys = new QGroupBox(QStringLiteral("Keys during playing"), this);
  auto* keysLayout = new QVBoxLayout(keys);
  for (const char* k : {"Esc - stop show", "Page Up - increase Speed", "Page Down - reduce Speed"})
    keysLayout->addWidget(new QLabel(QString::fromLatin1(k), keys));

  chbPlayCyclically = new QCheckBox(QStringLiteral("Play cyclically all examples until Esc is pressed"), this);
  btPlay = new QPushButton(QStringLiteral("Play One"), this);
  btPlayAll = new QPushButton(QStringLiteral("Play All"), this);
  btHelp = new QPushButton(QStringLiteral("Help"), this);
  btClose = new QPushButton(QStringLiteral("Close"), this);

  auto* left = new QVBoxLayout;
  left->addWidget(examplesLabel);
  left->addWidget(lstFileNames, 1);
  left->addWidget(btLoadShow);
  auto* right = new QVBoxLayout;
  right->addWidget(speed);
  right->addWidget(keys);
  right->addStretch();
  auto* top = new QHBoxLayout;
  top->addLayout(left, 1);
  top->addLayout(right);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {btPlay, btPlayAll, btHelp, btClose}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(chbPlayCyclically);
  layout->addLayout(buttons);

  // Set before the connect, so a stored speed outside the range, say 25 shown as 20, is not
  // written back to config_ here.
  seSpeed->setValue(config_.ExampleSpeed);
  connect(seSpeed, &QSpinBox::valueChanged, this, [this](int v) { config_.ExampleSpeed = v; });
  connect(btLoadShow, &QPushButton::clicked, this, &TPlayShowDlg::btLoadShowClick);
  connect(btPlay, &QPushButton::clicked, this, &TPlayShowDlg::btPlayClick);
  connect(btPlayAll, &QPushButton::clicked, this, &TPlayShowDlg::btPlayAllClick);
  connect(btHelp, &QPushButton::clicked, this, [this] {
    if (OnHelp) OnHelp(HelpContext);
  });
  BindHelpKey(*this, *btHelp);
  connect(btClose, &QPushButton::clicked, this, &QDialog::hide);
  connect(lstFileNames, &QListWidget::currentRowChanged, this, &TPlayShowDlg::UpdateButtons);
  UpdateButtons();
  adjustSize();
}

void TPlayShowDlg::showEvent(QShowEvent* e) {
  seSpeed->setValue(config_.ExampleSpeed);
  UpdateButtons();
  // Subtracting half the dialog's size centres it: on a 1920x1080 screen at 0,0 a 600x400 dialog
  // moves to 959 - 299 = 660, 539 - 199 = 340.
  if (const QScreen* s = screen()) move(s->geometry().center() - rect().center());
  QDialog::showEvent(e);
}

void TPlayShowDlg::UpdateButtons() {
  const bool selected = lstFileNames->currentRow() >= 0;
  btPlay->setEnabled(selected);
  btPlayAll->setEnabled(selected);
}

void TPlayShowDlg::btLoadShowClick() {
  // The name is appended without a separator, so programFolder_ has to end with one.
  const QString folder = QString::fromStdString(programFolder_ + "Images");
  QStringList chosen;
  if (AskFiles)
    chosen = AskFiles(folder);
  else
    chosen = QFileDialog::getOpenFileNames(this, QString(), folder, QStringLiteral("Show Help files (*.shw)"));
  // A cancelled choice keeps the previous list.
  if (chosen.isEmpty()) return;
  lstFileNames->clear();
  files_.clear();
  for (const QString& file : chosen) {
    const std::string path = file.toStdString();
    // The check works on list_ itself, so Header has to be read before the next file is checked.
    if (!list_.CheckExample(path, &boxes_)) continue;  // left out, after its message
    const std::string title = ExampleTitle(list_.Header);
    QString line = FromBytes(ExampleFileNamePart(path));
    if (!title.empty()) line += QStringLiteral(" - ") + FromBytes(title);
    lstFileNames->addItem(line);
    files_.push_back(path);
  }
  // Drops what the checks left in list_; playing loads the chosen file anew.
  list_.Reset();
  if (lstFileNames->count() > 0) lstFileNames->setCurrentRow(0);
  UpdateButtons();
}

void TPlayShowDlg::btPlayClick() {
  PlayAll = false;
  PlayIndex(lstFileNames->currentRow());
}

void TPlayShowDlg::btPlayAllClick() {
  NextIndex = 0;
  PlayAll = true;
  PlayIndex(0);
}

void TPlayShowDlg::PlayIndex(int i) {
  // Also catches the -1 that btPlayClick passes when no row is current.
  if (i < 0 || i >= static_cast<int>(files_.size())) return;
  if (!list_.LoadExample(files_[static_cast<size_t>(i)], &boxes_)) {
    PlayAll = false;
    show();
    return;
  }
  // An unset OnPlay counts as declined.
  if (!OnPlay || !OnPlay()) {
    // Declined (the size question, a picture that stays open): everything
    // as it was, the dialog shown.
    PlayAll = false;
    list_.Reset();
    show();
    return;
  }
  hide();
  PlayingOne = true;
}

void TPlayShowDlg::AfterPlay(bool aborted) {
  // Ends of examples that this dialog did not start are ignored.
  if (!PlayingOne && !PlayAll) return;
  list_.Reset();
  if (!PlayAll || aborted) {
    show();
  } else {
    ++NextIndex;
    const int n = static_cast<int>(files_.size());
    // With 3 files, NextIndex goes from 2 to 3 and wraps to 0; unchecked, it stays 3 and the
    // dialog comes back.
    if (chbPlayCyclically->isChecked() && NextIndex == n) NextIndex = 0;
    if (NextIndex < n) {
      TExampleEngine::Delay(PauseBetweenMs);
      PlayIndex(NextIndex);
    } else {
      show();
    }
  }
  // A visible dialog means the series is over, be it by abort, after the last file or because
  // PlayIndex failed.
  if (isVisible()) PlayAll = false;
  // This also clears the flag PlayIndex has just set for the next file; within a series PlayAll
  // alone gets the next call past the check at the top.
  PlayingOne = false;
}
