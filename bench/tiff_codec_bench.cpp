// Throughput of the TIFF library itself (loaded as the program loads it):
// whole-image reads and writes of a 12-megapixel 24-bit picture, uncompressed
// and LZW, files on tmpfs where there is one. The comparison with libtiff's
// tiffcp is bench/tiff_vs_tiffcp.sh.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/ProgramPaths.h"
#include "image/DIBImage.h"
#include "image/TiffBinding.h"
#include "tifflib/TiffLib.h"

namespace {

// Holds what both benchmarks share: the library handle with its two entry points, and one
// synthetic picture. If the library fails to load, read and store stay null, so a benchmark must
// test its pointer before calling through it. The destructor deletes both output files before
// unloading the library.
struct TFixture {
  void* handle = nullptr;
  TReadTIFF read = nullptr;
  TStoreTIFF store = nullptr;
  BITMAPINFOHEADER header = MakeHeader24(4000, 3000);
  std::vector<uint8_t> pixels;
  std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";

  TFixture() {
    handle = dlopen(TiffLibraryPath(ProgramFolder()).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) {
      read = reinterpret_cast<TReadTIFF>(dlsym(handle, "ReadTIFF"));
      store = reinterpret_cast<TStoreTIFF>(dlsym(handle, "StoreTIFF"));
    }
    // Rows are padded to a multiple of 4 bytes; 4000 pixels take 12000, already a multiple, so
    // there is no padding and the buffer holds 36,000,000 bytes.
    const size_t stride = (4000 * 3 + 3) / 4 * 4;
    pixels.resize(stride * 3000);
    uint32_t noise = 1;
    for (int y = 0; y < 3000; ++y)
      for (int x = 0; x < 4000; ++x) {
        noise = noise * 1103515245u + 12345u;
        uint8_t* p = pixels.data() + y * stride + 3 * x;
        // The top two bits of noise add 0 to 3, so this channel stays within 28 to 231 and the
        // cast never wraps.
        p[0] = static_cast<uint8_t>(128 + 100 * std::sin(x / 700.0 + y / 1300.0) + (noise >> 30));
        p[1] = static_cast<uint8_t>(128 + 90 * std::cos(y / 900.0 - x / 2000.0) + (noise >> 30));
        p[2] = static_cast<uint8_t>(120 + 80 * std::sin(x * y / 4e6 + 1) + (noise >> 30));
      }
  }
  ~TFixture() {
    std::remove((folder + "tiff-bench-0.tif").c_str());
    std::remove((folder + "tiff-bench-1.tif").c_str());
    if (handle) dlclose(handle);
  }
  std::string File(bool lzw) const { return folder + (lzw ? "tiff-bench-1.tif" : "tiff-bench-0.tif"); }
  int Store(bool lzw) {
    TTIFFInfo info{};
    return store(File(lzw).c_str(), lzw ? smLZW : smPlain, info, &header, pixels.data(), nullptr);
  }
};

// Built on the first call, which both benchmarks make before their timed loop, so loading and
// picture generation are not measured.
TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

void BM_StoreTIFF(benchmark::State& state) {
  TFixture& f = Fixture();
  if (!f.store) return state.SkipWithError("TIFF.so not found beside the benchmark");
  const bool lzw = state.range(0) != 0;
  for (auto _ : state)
    if (f.Store(lzw) != 0) return state.SkipWithError("StoreTIFF failed");
  // Counts pixel bytes in memory, not file size, so the LZW and uncompressed rates compare
  // directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.pixels.size()));
  state.SetLabel(lzw ? "LZW" : "uncompressed");
}

void BM_ReadTIFF(benchmark::State& state) {
  TFixture& f = Fixture();
  if (!f.read) return state.SkipWithError("TIFF.so not found beside the benchmark");
  const bool lzw = state.range(0) != 0;
  // Writes the input untimed, so this benchmark does not depend on BM_StoreTIFF having run.
  if (f.Store(lzw) != 0) return state.SkipWithError("StoreTIFF failed");
  std::vector<uint8_t> out(f.pixels.size());
  std::vector<uint8_t> header(40);
  for (auto _ : state) {
    // Passed by address, so it is set afresh for each read.
    int32_t size = static_cast<int32_t>(out.size());
    TTIFFInfo info{};
    if (f.read(f.File(lzw).c_str(), rmRead, 1, &size, &info, reinterpret_cast<BITMAPINFOHEADER*>(header.data()),
               out.data(), nullptr) != 0)
      return state.SkipWithError("ReadTIFF failed");
  }
  // Checked once after timing, so it covers the last read only; both storage modes are lossless,
  // so bytes must match exactly.
  if (out != f.pixels) state.SkipWithError("read back other pixels");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.pixels.size()));
  state.SetLabel(lzw ? "LZW" : "uncompressed");
}

// Argument 0 selects uncompressed and 1 LZW, read back through state.range(0).
BENCHMARK(BM_StoreTIFF)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTIFF)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
