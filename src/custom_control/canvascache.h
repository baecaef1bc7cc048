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

// The typefaces the program's own controls draw text with, per window. (What they draw on is
// the canvas each paint step is handed.)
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

  // The typeface for a font of the window's font table. Cached per window and face name: a
  // later request for another style of the same face gets the typeface made first.
  std::shared_ptr<const Typeface> GetTypeface(ui::CPaintManagerUI* manager, int font_id);

 private:
  // Forgets the window once its root control goes away.
  void Watch(ui::CPaintManagerUI* manager);
  void Forget(ui::CPaintManagerUI* manager);

  std::map<ui::CPaintManagerUI*, std::map<std::string, std::shared_ptr<const Typeface>>> typefaces_;
  std::map<ui::CPaintManagerUI*, void*> watched_;  // window -> the root being watched
};
