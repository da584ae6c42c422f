#include "image/DIBImage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/WorkerPool.h"

BITMAPINFOHEADER MakeHeader24(int32_t width, int32_t height) {
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  return h;
}

uint64_t AvailableMemoryBytes() {
  // MemAvailable is what can be had without swapping out others; with memory
  // over-commit a larger malloc would succeed and the kernel kill us later.
  if (FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kb = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        found = true;
        break;
      }
    }
    std::fclose(f);
    if (found) return static_cast<uint64_t>(kb) * 1024;
  }
  long pages = sysconf(_SC_AVPHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
  return UINT64_MAX;
}

namespace {
// A fresh large block is faulted in on the cores before anyone fills it:
// the system clears every new page on its first touch, and from the one
// thread that fills the block that is much of reading a large picture. On
// the machine measured, decoding a 96-MP JPEG took 700-860 ms with the
// pages faulted in by the decoder, 320-420 ms with them faulted in first
// on eight threads (djpeg, which holds no picture, 225-290 ms). The pages
// are only made present, as the filling would make them; nothing is
// written. A system without the call leaves them to the filling.
void FaultIn(void* block, uint64_t size) {
#ifdef MADV_POPULATE_WRITE
  constexpr uint64_t kFrom = uint64_t{32} << 20, kPiece = uint64_t{8} << 20;
  if (size < kFrom) return;
  auto* base = static_cast<uint8_t*>(block);
  TWorkerPool::Shared().RunBands(static_cast<int>((size + kPiece - 1) / kPiece), [&](int first, int end) {
    for (int k = first; k < end; ++k) {
      const uint64_t at = uint64_t(k) * kPiece;
      if (madvise(base + at, std::min(kPiece, size - at), MADV_POPULATE_WRITE) != 0) return;
    }
  });
#else
  (void)block, (void)size;
#endif
}

bool Holdable(uint64_t size) {
  // Small blocks cannot endanger the process; only large ones are worth
  // the look at /proc/meminfo.
  constexpr uint64_t kAlwaysHoldable = uint64_t{16} << 20;
  return size < (uint64_t{1} << 48) && (size <= kAlwaysHoldable || size <= AvailableMemoryBytes());
}
}  // namespace

void* TDIBImage::AllocBlock(uint64_t size) {
  if (!Holdable(size)) return nullptr;
  constexpr size_t kHugePage = size_t{2} << 20;
  if (size >= 4 * kHugePage) {
    // Large pictures: ask for huge pages, so that filling the block costs a
    // few hundred page faults instead of one per 4 KB.
    // Only the whole huge pages inside the block: the tail stays in small
    // pages, so the block costs no more than its own size.
    void* block = nullptr;
    if (posix_memalign(&block, kHugePage, static_cast<size_t>(size)) != 0) return nullptr;
    madvise(block, static_cast<size_t>(size) / kHugePage * kHugePage, MADV_HUGEPAGE);
    FaultIn(block, size);
    return block;
  }
  return std::malloc(size ? static_cast<size_t>(size) : 1);
}

void TDIBImage::FreeBlock(void* block) { std::free(block); }

TDIBImage::~TDIBImage() { Clear(true); }

uint32_t TDIBImage::HeaderSizeOf(const BITMAPINFOHEADER& h) {
  uint64_t colours;
  if (h.biBitCount == 24 || h.biClrUsed != 0)
    colours = h.biClrUsed;
  else if (h.biBitCount < 32)
    colours = uint64_t{1} << h.biBitCount;
  else
    colours = UINT32_MAX;  // 2^32 or more: no machine holds such a table
  uint64_t size = 40 + 4 * colours;
  return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

int64_t TDIBImage::RowBytesOf(const BITMAPINFOHEADER& h) {
  return (static_cast<int64_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
}

uint64_t TDIBImage::ImageBytesOf(const BITMAPINFOHEADER& h) {
  return static_cast<uint64_t>(RowBytesOf(h)) * static_cast<uint64_t>(static_cast<int64_t>(h.biHeight));
}

void TDIBImage::Clear(bool release) {
  if (release) {
    if (BitmapHandle) {
      munmap(BitmapHandle, sectionBytes_);
      FreeBlock(Header);
    } else if (MemoryHandle) {
      FreeBlock(MemoryHandle);
    } else {
      FreeBlock(Header);
      FreeBlock(Bits);
    }
  }
  BitmapHandle = nullptr;
  MemoryHandle = nullptr;
  Header = nullptr;
  Bits = nullptr;
  sectionBytes_ = 0;
  blockBytes_ = 0;
}

bool TDIBImage::CreateFromHeader(const BITMAPINFOHEADER* hdr) {
  Clear(true);
  if (!hdr) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, hdr, sizeof h);
  const uint64_t headerSize = HeaderSizeOf(h);
  const uint64_t imageBytes = ImageBytesOf(h);
  auto* header = static_cast<BITMAPINFOHEADER*>(AllocBlock(headerSize));
  if (!header) return false;
  auto* bits = static_cast<uint8_t*>(AllocBlock(imageBytes));
  if (!bits) {
    FreeBlock(header);
    return false;
  }
  std::memcpy(header, &h, sizeof h);
  Header = header;
  Bits = bits;
  blockBytes_ = imageBytes;
  return true;
}

bool TDIBImage::CreateReusing(const BITMAPINFOHEADER* hdr) {
  Processed = false;
  SourceNote.clear();
  if (!hdr || blockBytes_ == 0 || !Header || !Bits || BitmapHandle || MemoryHandle) return CreateFromHeader(hdr);
  BITMAPINFOHEADER h;
  std::memcpy(&h, hdr, sizeof h);
  const uint64_t imageBytes = ImageBytesOf(h);
  if (imageBytes > blockBytes_) return CreateFromHeader(hdr);
  auto* header = static_cast<BITMAPINFOHEADER*>(AllocBlock(HeaderSizeOf(h)));
  if (!header) {
    Clear(true);
    return false;
  }
  std::memcpy(header, &h, sizeof h);
  FreeBlock(Header);
  Header = header;
  return true;
}

bool TDIBImage::CreateLike(const TDIBImage& other) {
  if (!other.Header) {
    Clear(true);
    return false;
  }
  // other may be this image: work from a copy of its header block.
  const uint32_t size = other.HeaderSize();
  void* copy = AllocBlock(size);
  if (!copy) return false;
  std::memcpy(copy, other.Header, size);
  const bool ok = CreateFromHeader(static_cast<BITMAPINFOHEADER*>(copy));
  if (ok) std::memcpy(Header, copy, size);
  FreeBlock(copy);
  return ok;
}

bool TDIBImage::CreateSection(const BITMAPINFOHEADER* hdr) {
  Clear(true);
  if (!hdr) return false;
  const uint32_t headerSize = HeaderSizeOf(*hdr);
  const uint64_t imageBytes = ImageBytesOf(*hdr);
  auto* header = static_cast<BITMAPINFOHEADER*>(AllocBlock(headerSize));
  if (!header) return false;
  std::memcpy(header, hdr, headerSize);
  void* section = MAP_FAILED;
  const size_t mapped = imageBytes ? static_cast<size_t>(imageBytes) : 1;
  if (Holdable(imageBytes))
    section = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (section == MAP_FAILED) {
    FreeBlock(header);
    return false;
  }
  // Large sections in huge pages where the system allows it, as AllocBlock
  // does: filling them then costs a few hundred page faults, not one per 4 KB.
  if (imageBytes >= 8 * (uint64_t{2} << 20)) madvise(section, mapped, MADV_HUGEPAGE);
  Header = header;
  BitmapHandle = section;
  Bits = static_cast<uint8_t*>(section);
  sectionBytes_ = mapped;
  return true;
}

void TDIBImage::Attach(BITMAPINFOHEADER* hdr, uint8_t* bits) {
  Clear(true);
  Header = hdr;
  Bits = bits;
}

void TDIBImage::AttachPacked(void* block) {
  Clear(true);
  if (!block) return;
  MemoryHandle = block;
  Header = static_cast<BITMAPINFOHEADER*>(block);
  Bits = static_cast<uint8_t*>(block) + HeaderSizeOf(*Header);
}
