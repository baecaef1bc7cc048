#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "gfx/canvas.h"

namespace ui {
class CPaintManagerUI;
}

// A typeface for the program's own text drawing: a family with its style. Sizes come with the
// font of each draw.
struct Typeface {
  std::string family;
  bool bold = false;
  bool italic = false;
};

// The per-window canvases over each window's off-screen image, and the typefaces the program's
// own controls draw text with. The toolkit paints through the same canvas (see
// CPaintManagerUI::SetCanvasProvider, installed when the cache is made), so the clips of the
// paint pass apply to everything the custom controls draw.
//
// One per process, made on first use; it is deleted by the at-exit registry when one exists.
// UI thread only.
class CanvasCache {
 public:
  static CanvasCache* GetInstance();
  // The instance when it exists (destroy listeners use it), else null.
  static CanvasCache* GetIfExists();

  CanvasCache();
  ~CanvasCache();
  CanvasCache(const CanvasCache&) = delete;
  CanvasCache& operator=(const CanvasCache&) = delete;

  // The window's canvas, made again when the off-screen image was replaced (a resize). Null
  // when the window has no off-screen image yet or no root control (nothing would forget the
  // entry).
  gfx::Canvas* Get(ui::CPaintManagerUI* manager);
  // The typeface for a font of the window's font table. Cached per window and face name: a
  // later request for another style of the same face gets the typeface made first.
  std::shared_ptr<const Typeface> GetTypeface(ui::CPaintManagerUI* manager, int font_id);

  size_t canvas_count() const { return canvases_.size(); }

 private:
  struct Entry {
    std::unique_ptr<gfx::Canvas> canvas;
    gfx::Image* image = nullptr;
    uint64_t image_id = 0;
  };
  // Forgets the window once its root control goes away.
  void Watch(ui::CPaintManagerUI* manager);
  void Forget(ui::CPaintManagerUI* manager);

  std::map<ui::CPaintManagerUI*, Entry> canvases_;
  std::map<ui::CPaintManagerUI*, std::map<std::string, std::shared_ptr<const Typeface>>> typefaces_;
  std::map<ui::CPaintManagerUI*, void*> watched_;  // window -> the root being watched
};
