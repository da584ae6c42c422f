#pragma once
// twainlib: the scanner layer, with the function names and meanings the
// acquisition commands rely on, implemented over SANE.
//
// A "source" is one SANE device, or one scan source of a device that offers
// several (a flatbed and an automatic document feeder are two sources).
// Pixel type 4 means colour; bit depth 8 means 8 bits per channel.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Progress.h"

struct TScanSource {
  std::string Device;  // SANE device name, e.g. "test:0"
  std::string Source;  // value of the device's "source" option; empty: its default
  std::string Label;   // what the user sees
};

constexpr int TWPT_RGB = 4;

// Non-zero when the scanner library (SANE, loaded at run time) is installed
// and starts.
int TWAIN_IsInstalled();
// Non-zero when SANE offers at least one device.
int TWAIN_IsAvailable();
// The file name of the scanner library to load ("libsane.so.1"); tests name
// a missing one to see a computer without it.
void TWAIN_SetLibraryName(const std::string& name);
// Every source of every device (the list is read anew on each call).
std::vector<TScanSource> TWAIN_ListSources();
// The source chooser of the front end: receives the sources and the index of
// the current one, answers the chosen index or -1 for cancel.
using TSourceChooser = std::function<int(const std::vector<TScanSource>&, int current)>;
void TWAIN_SetSourceChooser(TSourceChooser chooser);
// Shows the chooser and remembers the choice as the default source.
void TWAIN_SelectImageSource(void* window);
// The remembered default source (empty device: the first one found).
TScanSource TWAIN_DefaultSource();
void TWAIN_SetDefaultSource(const TScanSource& source);
// Opens the default source; non-zero on success.
int TWAIN_OpenDefaultSource(void* window);
// Non-zero when the open source can deliver the pixel types (4: colour).
int TWAIN_NegotiatePixelTypes(int types);
void TWAIN_SetBitDepth(int bits);
void TWAIN_SetCurrentPixelType(int type);
void TWAIN_SetMultiTransfer(int on);
// Progress of one page while it is read; false cancels the scan.
void TWAIN_SetProgress(TProgress progress);
// Scans the next page into a packed DIB block (TDIBImage::AllocBlock, owned
// by the caller from then on); null when there is no further page, the scan
// was cancelled or failed. A feeder delivers pages until it is empty.
void* TWAIN_AcquireNative(void* window, int pixelTypes);
void TWAIN_CloseSourceManager(void* window);
// SANE has no user interface of its own to feed: nothing is ever handled.
int TWAIN_MessageHook(const void* message);
// The last SANE status text of a failed call (for diagnostics).
std::string TWAIN_LastError();
