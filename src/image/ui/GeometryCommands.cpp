#include "image/ui/GeometryCommands.h"

#include "app/ui/MDIParent.h"

// Filled in with the geometry kernels.
void TGeometryCommands::Rotate(int) {}
void TGeometryCommands::Resize() {}
void TGeometryCommands::Resolution() {}
void TGeometryCommands::Cut() {}
void TGeometryCommands::Run(TfrmMDIChild*, const std::string&, const TKernel&) {}
