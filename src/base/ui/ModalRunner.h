#pragma once
// Every modal dialog of the program runs through RunModal, so that tests can
// answer a dialog by setting its controls and returning a result instead of
// entering its event loop.
#include <QDialog>
#include <functional>

using TModalRunner = std::function<int(QDialog&)>;

// Runs dialog modally (QDialog::exec unless a runner is installed).
int RunModal(QDialog& dialog);
// Installs runner (an empty one restores exec); returns the previous one.
TModalRunner SetModalRunner(TModalRunner runner);
