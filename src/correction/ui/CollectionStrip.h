#pragma once
// TCollectionStrip: the colour collection in the main window's lower panel:
// the strip of colour cells (PaletteBox) with its scroll bar, the move
// control, the RGB and comment labels and the Add/Edit/Delete menu. It
// paints and forwards input to TColorCollection, which holds the rules.
#include <QWidget>
#include <functional>
#include <string>

#include "correction/ColorCollection.h"

class QAction;
class QLabel;
class QMenu;
class QScrollBar;
class TfrmColor;
class TUpDown;

class TCollectionStrip : public QWidget {
  Q_OBJECT

 public:
  // list, fileName and modified are the main window's; collectionFolder is
  // where the open and save dialogs start.
  TCollectionStrip(TRefColorList& list, std::string& fileName, bool& modified, TProgramConfiguration& config,
                   TMessageBoxes& boxes, std::string collectionFolder, QWidget* parent = nullptr);

  TColorCollection& Collection() { return collection_; }

  // Start-up: loads the configured collection file and shows it.
  void LoadConfiguredCollection();
  // Shut-down: saves under the current name when the option says so, else
  // offers to save a modified collection.
  void SaveAtExit();

  // Main-menu commands "Open &collection..." and "Save collection &as...".
  void mnOpenCollectionClick();
  // Opens a named collection as the open command does (asking first to save
  // a modified one); true when it was opened.
  bool OpenCollectionFile(const std::string& name);
  // Told of every collection file that was opened (the recent files list).
  std::function<void(const std::string&)> OnOpened;
  void mnSaveCollectionAsClick();
  // Message $049A: a colour taken from a picture (COLORREF, red low).
  void AddColorRef(uint32_t colorRef);
  // Refreshes everything after the list changed behind the strip's back
  // (an example loaded another collection).
  void Refresh();

  QWidget* PaletteBox;
  QScrollBar* PaletteScrollBar;
  TUpDown* udMoveColor;
  QLabel* lblRGB;
  QLabel* lblComment;
  QMenu* PopupMenu;
  QAction* mnAddCollection;
  QAction* mnEditCollection;
  QAction* mnDeleteCollection;

  // A click on a colour asks for the "Select regions" tool.
  std::function<void()> OnSelectRegionsTool;
  // Add, Edit and Delete are told to the example recorder first.
  std::function<void(const char* command)> OnRecorderCommand;
  // The file dialogs and the colour editor; tests replace them.
  std::function<std::string(bool save)> AskFileName;
  std::function<bool(TfrmColor& editor)> RunEditor;

  // Cell geometry: square cells as high as the paint box.
  int CellSide() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  friend class TPaletteBox;
  void PaintCells(QWidget* box);
  void BoxPressed(QPoint pos, Qt::MouseButton button);
  void BoxDoubleClicked();
  void mnAddCollectionClick();
  void mnEditCollectionClick();
  void mnDeleteCollectionClick();
  void udMoveColorClick(int position);
  void UpdateView();  // labels, menu items, move control, scroll bar, repaint

  TColorCollection collection_;
  std::string collectionFolder_;
};
