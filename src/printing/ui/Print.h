#pragma once
// TPrintForm: the modal dialog in which the pictures of a print command are
// laid out on the sheet. The rules live in TPrintLayoutEditor; this class
// holds the widgets, forwards their events and paints the preview.
#include <QDialog>
#include <QFont>
#include <QHash>
#include <QImage>
#include <functional>
#include <memory>
#include <string>

#include "base/Configuration.h"
#include "base/MessageBoxes.h"
#include "base/ui/DrawTool.h"
#include "printing/PageFilling.h"
#include "printing/PrintLayoutEditor.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;
class QWidget;
class TUpDown;

// The printer as the dialog sees it; the program's is the session printer,
// tests give fixed geometries.
class TPrinterAccess {
 public:
  virtual ~TPrinterAccess() = default;
  virtual PrinterGeometry Geometry() = 0;
  virtual QString Name() = 0;
  // "Printer setup": true when confirmed; copies: the copies box's value
  // going in, what the user set there coming out.
  virtual bool Setup(QWidget* parent, int& copies) = 0;
};

// The session printer, its setup through QPrintDialog.
class TSessionPrinterAccess : public TPrinterAccess {
 public:
  PrinterGeometry Geometry() override;
  QString Name() override;
  bool Setup(QWidget* parent, int& copies) override;
};

class TPrintForm : public QDialog, private TPrintLayoutView {
  Q_OBJECT

 public:
  TPrintForm(TProgramConfiguration& config, TMessageBoxes& boxes, TPrinterAccess& printer,
             std::string pageFillingPath, std::function<void(int)> showHelp, QWidget* parent = nullptr);
  ~TPrintForm() override;

  void SetImages(TPrintedImageList* list);
  void ReadPrinter();
  void SetUnits(int units);
  void SetTitleFont(const QFont& font);

  TPrintLayoutEditor& Editor() { return editor_; }
  const PrinterGeometry& Geometry() const { return editor_.Geometry(); }
  const QFont& TitleFont() const { return titleFont_; }
  // After Start: the used areas as saved, and how many Start appended.
  TPageFilling& Fillings() { return *fillings_; }
  int AppendedAreas() const { return appended_; }

  // Controls, named as on the form (also their objectName).
  QGroupBox* gbCurrentPrinter;
  QLabel *lbCurrentPrinter, *lb_PrinterResolution, *lb_PageSize;
  QLineEdit *edtTop, *edtLeft, *edtWidth, *edtHeight;
  TUpDown *udTop, *udLeft, *udWidth, *udHeight;
  QRadioButton *rb_Mm, *rb_Inch;
  QCheckBox *cb_CenterHorizontally, *cb_CenterVertically, *cb_KeepAspectRatio, *cb_FitToPage, *cb_1to1;
  QComboBox* cmb_Images;
  QPushButton* btImageDelete;
  QLabel *lb_ImageResolution, *lb_ImageSize;
  // The active picture's resolution at its printed size, flagged when low.
  QLabel* lb_PrintedResolution;
  QWidget *PagePanel, *pbx_PaperPage, *pan_PrintedPage, *pbx_PrintedPage;
  QTabBar* PageControl;
  QPushButton* btClear;
  QLineEdit* edtTitle;
  QPushButton* btFont;
  QLabel* lbFont;
  QLineEdit* edtCopies;
  TUpDown* udCopies;
  QPushButton *btStart, *btHelp, *btCancel, *btPrinterSetup;

  bool Dragging = false;
  TConstRectTool DragTool;

  // Painting, called by the two paint boxes.
  void PaintPaperPage(QPainter& painter);
  void PaintPrintedPage(QPainter& painter);
  // Mouse on the printable area (its own coordinates).
  void PrintedPageMouseDown(int x, int y);
  void PrintedPageMouseMove(int x, int y);
  void PrintedPageMouseUp(int x, int y);

 private:
  // TPrintLayoutView
  void ShowBox(TBox box, long double value, int32_t spinPosition) override;
  void ShowSpin(TBox box, int32_t spinPosition) override;
  void SetBoxRange(TBox box, TSpinRange range) override;
  void EnableBox(TBox box, bool enabled) override;
  void ShowCheck(TCheck check, bool checked) override;
  void ShowUnits(int units, const std::string& pageSizeText) override;
  void ShowImageInfo(const std::string& sizeText, const std::string& resolutionText) override;
  void ShowTitle(const std::string& title) override;
  void Repaint() override;

  QLineEdit* Edit(TBox box) const;
  TUpDown* Spin(TBox box) const;
  QCheckBox* Check(TCheck check) const;
  void ConnectBox(TBox box);
  void FillCombo();
  void cmb_ImagesChange(int index);
  void btImageDeleteClick();
  void btClearClick();
  void btFontClick();
  void btPrinterSetupClick();
  void btStartClick();
  void edtCopiesChange();
  void edtTitleChange(const QString& text);
  const QImage& PreviewPicture(const TPrintedImage& item, int width, int height);

  TProgramConfiguration& config_;
  TMessageBoxes& boxes_;
  TPrinterAccess& printer_;
  std::string pageFillingPath_;
  std::function<void(int)> showHelp_;
  TPrintLayoutEditor editor_;
  std::unique_ptr<TPageFilling> fillings_;
  int appended_ = 0;
  QFont titleFont_, previewFont_;
  int32_t titleColor_ = 0;
  uint8_t titleCharset_ = 1, titlePitch_ = 0;
  bool updating_ = false;  // the program writes into a control
  size_t titleLength_ = 0;
  struct TPreviewCache {
    int Width = 0, Height = 0;
    QImage Picture;
  };
  QHash<const TDIBImage*, TPreviewCache> previews_;
};

// The picture sampled to width x height, nearest neighbour, one sample per
// destination pixel (a 24 MP picture costs no more than its preview).
QImage SamplePicture(const TDIBImage& image, int width, int height);
