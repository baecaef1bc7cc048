// Paints a full 596 x 700 window whose background and two panels are large images, at 100 and 200
// percent, once with large images split across the three render workers and once with every
// image drawn directly on the calling thread, and prints both frame times and their ratio.
//
//   customcontrols_bench [--frames 40]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "custom_control/customcontrols.h"
#include "custom_control/skiapainter.h"
#include "ui/dialogbuilder.h"
#include "ui/offscreenhost.h"
#include "ui/paintmanager.h"
#include "ui/resourcemanager.h"
#include "ui/timerservice.h"

namespace {

void WriteNoiseImage(const std::filesystem::path& path, int w, int h, unsigned seed) {
  auto image = gfx::Image::Create(w, h);
  std::mt19937 rng(seed);
  uint8_t* data = image->data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 4; ++x)
      data[y * image->stride() + x] = (x % 4 == 3) ? 255 : static_cast<uint8_t>(rng() & 0xff);
  image->MarkDirty();
  std::ofstream(path, std::ios::binary) << image->EncodePng();
}

const char* kLayout = R"(<Window size="596,700">
<VerticalLayoutEx bkimage="background.png" inset="18,18,18,18">
  <LabelEx height="300" bkimage="panel1.png" roundcorner="12"/>
  <Control height="20"/>
  <LabelEx height="300" bkimage="panel2.png" opacity="0.9"/>
</VerticalLayoutEx></Window>)";

double MillisecondsPerFrame(int dpi, bool split, int frames) {
  SetImageSplitting(split);
  ui::ManualTimerService timers;
  ui::CPaintManagerUI manager;
  ui::OffscreenHost host(&manager);
  manager.Init(&host, &timers);
  manager.SetDPI(dpi);
  ui::CDialogBuilder builder;
  std::string error;
  ui::CControlUI* root = builder.CreateFromString(kLayout, "bench.xml", &manager, &error);
  if (!root) {
    std::fprintf(stderr, "layout: %s\n", error.c_str());
    std::exit(1);
  }
  manager.AttachDialog(root);
  manager.Render();  // images decoded and cached outside the timing
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    manager.Invalidate();
    manager.Render();
  }
  std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / frames;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 40;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--frames") == 0)
      frames = std::max(1, std::atoi(argv[i + 1]));
  auto dir =
      std::filesystem::temp_directory_path() / ("quillor-ccbench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  WriteNoiseImage(dir / "background.png", 1192, 1400, 1);
  WriteNoiseImage(dir / "panel1.png", 1120, 600, 2);
  WriteNoiseImage(dir / "panel2.png", 1120, 600, 3);
  ui::CResourceManager::GetInstance().SetResourcePath(dir);
  RegisterCustomControls();

  std::printf("%-8s %14s %14s %8s\n", "scale", "split ms", "direct ms", "ratio");
  for (int dpi : {96, 192}) {
    double direct = MillisecondsPerFrame(dpi, false, frames);
    double split = MillisecondsPerFrame(dpi, true, frames);
    std::printf("%-8s %14.2f %14.2f %8.2f\n", dpi == 96 ? "100%" : "200%", split, direct,
                direct / split);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
