// Full repaints of the control panel's sign-in and control pages, at 100 and 200 percent, off
// screen: the time the window takes to draw a whole frame (target: 4 ms at 100 percent).
//
//   window_frame_bench [--frames 60]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "custom_control/customcontrols.h"
#include "resourceloader.h"
#include "tool_edit_pal_server/mainwindow.h"
#include "ui/layouts.h"
#include "ui/offscreenhost.h"
#include "ui/timerservice.h"

namespace {

double MedianFrameMs(int percent, int page, int frames) {
  MainWindow::Environment environment;
  environment.service_base_address = "https://localhost.invalid/";
  environment.settings_copy = "/nonexistent/quillor-bench.ini";
  MainWindow window(environment);
  ui::OffscreenHost host(&window.GetPaintManager());
  ui::ManualTimerService timers;
  window.GetPaintManager().SetDPI(percent * 96 / 100);
  std::string error;
  if (!window.Create(&host, &timers, &error)) {
    std::fprintf(stderr, "layout: %s\n", error.c_str());
    std::exit(1);
  }
  ui::CPaintManagerUI& pm = window.GetPaintManager();
  static_cast<ui::CTabLayoutUI*>(pm.FindControl("content_tab"))->SelectItem(page);
  host.Render();  // first frame: layout, images decoded and cached
  std::vector<double> times;
  for (int i = 0; i < frames; ++i) {
    pm.Invalidate();
    auto start = std::chrono::steady_clock::now();
    host.Render();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 60;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0)
      frames = std::max(1, std::atoi(argv[i + 1]));
  }
  LoadSkinPackage();
  RegisterCustomControls();
  std::printf("%-14s %8s %14s\n", "page", "scale", "median frame");
  for (int page : {0, 1}) {
    for (int percent : {100, 200}) {
      double ms = MedianFrameMs(percent, page, frames);
      std::printf("%-14s %7d%% %11.2f ms\n", page == 0 ? "sign-in" : "control", percent, ms);
    }
  }
  return 0;
}
