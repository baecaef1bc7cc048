// Full repaints of the control panel's sign-in and control pages and of the custom settings form
// (53 rows), at 100 and 200 percent, off screen: the time the window takes to draw a whole frame
// (target: 4 ms at 100 percent). Also the time from choosing the custom mode the first time (the
// form is built then) to the form's first frame.
//
//   window_frame_bench [--frames 60] [--pages sign-in,control,custom] [--scales 100,200]
//
// --pages and --scales pick what is measured (all of it by default): a frame takes seconds under
// Wine, where `make bench-windows` runs it beside the Linux build.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "custom_control/customcontrols.h"
#include "resourceloader.h"
#include "tool_edit_pal_server/offscreenwindow.h"
#include "ui/layouts.h"

namespace {

// Pages measured: the sign-in page, the control page with a preset, the custom form.
enum class Page { kSignIn, kControl, kCustomForm };
const char* PageName(Page page) {
  switch (page) {
    case Page::kSignIn:
      return "sign-in";
    case Page::kControl:
      return "control";
    case Page::kCustomForm:
      return "custom form";
  }
  return "";
}

// The page's name in --pages.
const char* PageOption(Page page) {
  switch (page) {
    case Page::kSignIn:
      return "sign-in";
    case Page::kControl:
      return "control";
    case Page::kCustomForm:
      return "custom";
  }
  return "";
}

// Whether `item` is one of the comma-separated `list`.
bool Listed(std::string_view list, std::string_view item) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    if (list.substr(0, comma) == item)
      return true;
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return false;
}

double MedianFrameMs(int percent, Page page, int frames, double* first_frame_ms) {
  OffscreenMainWindow panel;
  std::string error;
  if (!panel.Open(percent, &error)) {
    std::fprintf(stderr, "layout: %s\n", error.c_str());
    std::exit(1);
  }
  MainWindow& window = panel.window();
  ui::OffscreenHost& host = panel.host();
  ui::CPaintManagerUI& pm = panel.manager();
  static_cast<ui::CTabLayoutUI*>(pm.FindControl("content_tab"))
      ->SelectItem(page == Page::kSignIn ? 0 : 1);
  host.Render();  // first frame: layout, images decoded and cached
  if (page == Page::kCustomForm) {
    auto start = std::chrono::steady_clock::now();
    window.SelectConfigMode(3);
    host.Render();
    *first_frame_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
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
  std::string_view pages = "sign-in,control,custom", scales = "100,200";
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0)
      frames = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--pages") == 0)
      pages = argv[i + 1];
    else if (std::strcmp(argv[i], "--scales") == 0)
      scales = argv[i + 1];
  }
  LoadSkinPackage();
  RegisterCustomControls();
  std::printf("%-14s %8s %14s %22s\n", "page", "scale", "median frame", "custom: first frame");
  for (Page page : {Page::kSignIn, Page::kControl, Page::kCustomForm}) {
    for (int percent : {100, 200}) {
      if (!Listed(pages, PageOption(page)) || !Listed(scales, std::to_string(percent)))
        continue;
      double first_frame_ms = 0;
      double ms = MedianFrameMs(percent, page, frames, &first_frame_ms);
      std::printf("%-14s %7d%% %11.2f ms", PageName(page), percent, ms);
      if (page == Page::kCustomForm)
        std::printf(" %19.2f ms", first_frame_ms);
      std::printf("\n");
    }
  }
  return 0;
}
