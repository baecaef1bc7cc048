// Paints a full 596 x 700 window whose background and two panels are large images, at 100 and 200
// percent and with two sizes of images, once with large images split across the three render
// workers (where the splitting rule takes them) and once with every image drawn directly on the
// calling thread, and prints both median frame times, their ratio and the draws split per frame.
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
#include <vector>

#include "custom_control/customcontrols.h"
#include "custom_control/multithreadrender.h"
#include "custom_control/skiapainter.h"
#include "ui/dialogbuilder.h"
#include "ui/offscreenhost.h"
#include "ui/paintmanager.h"
#include "ui/resourcemanager.h"
#include "ui/timerservice.h"

namespace {

// Opaque noise; two rows of it repeated, so that writing the larger images stays quick.
void WriteNoiseImage(const std::filesystem::path& path, int w, int h, unsigned seed) {
  auto image = gfx::Image::Create(w, h);
  std::mt19937 rng(seed);
  uint8_t* data = image->data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 4; ++x)
      data[y * image->stride() + x] = y >= 2         ? data[(y % 2) * image->stride() + x]
                                      : (x % 4 == 3) ? 255
                                                     : static_cast<uint8_t>(rng() & 0xff);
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
  // The median frame: machines shared with other work stall single frames now and then.
  std::vector<double> times;
  for (int i = 0; i < frames; ++i) {
    auto start = std::chrono::steady_clock::now();
    manager.Invalidate();
    manager.Render();
    std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    times.push_back(spent.count());
  }
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 40;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--frames") == 0)
      frames = std::max(1, std::atoi(argv[i + 1]));
  auto dir =
      std::filesystem::temp_directory_path() / ("quillor-ccbench-" + std::to_string(getpid()));
  // The window's images at their size at 200 percent, and at twice that (resampled at both
  // scales, with a destination of a whole window at 200 percent).
  struct ImageSet {
    const char* name;
    int scale;
  } sets[] = {{"own", 1}, {"twice", 2}};
  for (const auto& set : sets) {
    auto folder = dir / set.name;
    std::filesystem::create_directories(folder);
    WriteNoiseImage(folder / "background.png", 1192 * set.scale, 1400 * set.scale, 1);
    WriteNoiseImage(folder / "panel1.png", 1120 * set.scale, 600 * set.scale, 2);
    WriteNoiseImage(folder / "panel2.png", 1120 * set.scale, 600 * set.scale, 3);
  }
  RegisterCustomControls();

  std::printf("%-8s %-7s %14s %14s %8s %12s\n", "scale", "images", "split ms", "direct ms", "ratio",
              "split draws");
  for (const auto& set : sets) {
    ui::CResourceManager::GetInstance().SetResourcePath(dir / set.name);
    for (int dpi : {96, 192}) {
      double direct = MillisecondsPerFrame(dpi, false, frames);
      MultiThreadRender* render = MultiThreadRender::GetInstance();
      size_t splits_before = render->split_draw_count();
      double split = MillisecondsPerFrame(dpi, true, frames);
      // Draws the splitting rule handed to the workers, per frame.
      double splits =
          static_cast<double>(render->split_draw_count() - splits_before) / (frames + 1);
      std::printf("%-8s %-7s %14.2f %14.2f %8.2f %12.1f\n", dpi == 96 ? "100%" : "200%", set.name,
                  split, direct, direct / split, splits);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
