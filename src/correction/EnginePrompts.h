#pragma once
// The questions the colour engine asks while it prepares a run. The GUI
// answers them with its message boxes and the background dialog, the command
// line with its options, tests with scripted answers. The texts below are the
// program's own words: every front end shows them unchanged.
#include <string>

#include "base/MessageBoxes.h"

namespace EngineTexts {
// Information box (caption "Information", one OK button).
inline constexpr const char* BothReferencesAndAreas =
    "As both reference white, black and areas have been selected, reference white and black will be used only.";
// Question boxes (caption "Warning", buttons Yes and No).
inline constexpr const char* WarningCaption = "Warning";
inline constexpr const char* CongruentReferences =
    "Brightnesses of reference white and reference black are practically congruent.\n"
    "It is recommended to select new reference regions so that brightnesses of reference white and reference "
    "black would be more different.\nContinue processing?";
inline constexpr const char* ColorsVeryDifferent =
    "Colors in the selected regions and in the collection are very different.\n"
    "It is recommended to cancel processing and select another color in the collection.\n"
    "Continue processing?";
// Warning box (caption "Warning", OK).
inline constexpr const char* NoReferenceRegion = "No reference region has been selected. Process is stopped.";
// Error box (caption "Error").
inline constexpr const char* OutOfMemory = "Out of memory.";

// The background dialog: caption, three labels (the second ends in a space),
// the coefficient box and its three buttons.
inline constexpr const char* BackgroundCaption = "Tintwell";
inline constexpr const char* BackgroundLabel1 = "Image has a great background.";
inline constexpr const char* BackgroundLabel2 = "It is recommended to realize special color correction ";
inline constexpr const char* BackgroundCoefficientLabel = "Coefficient of background suppression";
inline constexpr const char* BackgroundSpecialButton = "Special color correction";
inline constexpr const char* BackgroundUsualButton = "Usual color correction";
inline constexpr const char* BackgroundCancelButton = "Cancel";
}  // namespace EngineTexts

enum class TBackgroundAnswer {
  Special,  // "Special color correction" (modal result Yes)
  Usual,    // "Usual color correction" (No)
  Cancel,   // "Cancel" or the dialog closed
};

// ShowError / ShowInformation / ShowWarning / AskYesNo of TMessageBoxes, plus
// the two questions that are particular to the engine.
class TEnginePrompts : public TMessageBoxes {
 public:
  // A question box captioned EngineTexts::WarningCaption with Yes and No;
  // true = Yes. text is EngineTexts::CongruentReferences or ColorsVeryDifferent.
  virtual bool AskWarning(const std::string& text) = 0;
  // The modal background dialog with the EngineTexts::Background* texts. It
  // edits coefficient (the configuration's BackgroundCoefficient, 0.01..9.99)
  // in place while it is open.
  virtual TBackgroundAnswer AskBackground(long double& coefficient) = 0;
};
