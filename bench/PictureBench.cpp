// Loading a large picture into the image scanner: a 4096 x 6144 16-bit
// colour PNG, written into /tmp and removed afterwards. The counter peak_rss_mb is the
// process's peak resident memory after the loads (the benchmark program's
// own share included).
#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/modulation/LoadImageLanes.h"

namespace {

constexpr int kWidth = 4096;
constexpr int kHeight = 6144;

// A 16-bit RGB PNG of gradients, written row by row with fast compression.
std::string WriteBigPng() {
  const std::string path = "/tmp/fent_bench_picture.png";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return "";
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, kWidth, kHeight, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 6);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint16_t v[3] = {static_cast<uint16_t>(x * 16), static_cast<uint16_t>(y * 10),
                             static_cast<uint16_t>((x ^ y) * 16)};
      for (int k = 0; k < 3; ++k) {
        row[static_cast<size_t>(x) * 6 + k * 2] = static_cast<uint8_t>(v[k] >> 8);
        row[static_cast<size_t>(x) * 6 + k * 2 + 1] = static_cast<uint8_t>(v[k]);
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return path;
}

void BM_LoadBigPng(benchmark::State& state) {
  const std::string path = WriteBigPng();
  auto scan = std::make_unique<fent::ImageScan>();
  std::string error;
  for (auto _ : state) {
    if (!fent::LoadImageLanes(path, *scan, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(scan->lanes[5][100]);
  }
  std::remove(path.c_str());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_LoadBigPng)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
