/*
 * Keeps one process-wide typeface cache. Whichever thread asks first makes it, and the at-exit
 * callback that thread registers deletes it. GetTypeface fills a per-window map keyed by font
 * family. Once the window has a root control, Watch hangs a destroy listener on that root, and the
 * listener calls Forget to drop the window's entries. The listener reaches the cache through
 * GetIfExists, so it does nothing once the cache has been deleted.
 */
#include "custom_control/canvascache.h"

#include <atomic>
#include <thread>

#include "base/atexitmanager.h"
#include "custom_control/observable_util.h"
#include "ui/paintmanager.h"

namespace {

std::atomic<CanvasCache*> g_cache{nullptr};
// Stands for "being made" while the first caller constructs the cache.
CanvasCache* const kCreating = reinterpret_cast<CanvasCache*>(1);

}  // namespace

CanvasCache* CanvasCache::GetInstance() {
  CanvasCache* cache = g_cache.load(std::memory_order_acquire);
  if (cache && cache != kCreating)
    return cache;
  CanvasCache* expected = nullptr;
  // Only the caller that swaps null for the marker constructs the cache. Every other caller sees
  // the marker and waits below.
  if (g_cache.compare_exchange_strong(expected, kCreating, std::memory_order_acq_rel)) {
    cache = new CanvasCache;
    g_cache.store(cache, std::memory_order_release);
    base::AtExitManager::RegisterCallback(
        [] { delete g_cache.exchange(nullptr, std::memory_order_acq_rel); });
    return cache;
  }
  // Spins while another thread constructs. If the cache was deleted in the meantime and the slot
  // holds null, the call starts over and makes a new one.
  while ((cache = g_cache.load(std::memory_order_acquire)) == kCreating)
    std::this_thread::yield();
  return cache ? cache : GetInstance();
}

CanvasCache* CanvasCache::GetIfExists() {
  CanvasCache* cache = g_cache.load(std::memory_order_acquire);
  return cache == kCreating ? nullptr : cache;
}

CanvasCache::CanvasCache() = default;

CanvasCache::~CanvasCache() = default;

void CanvasCache::Watch(ui::CPaintManagerUI* manager) {
  ui::CControlUI* root = manager->GetRoot();
  auto it = watched_.find(manager);
  // A root that is already watched returns early, so repeated calls add one listener per root.
  if (it != watched_.end() && it->second == root)
    return;
  watched_[manager] = root;
  ObservableRegistry::GetInstance().Get(root)->AddDestroyListener([manager] {
    if (CanvasCache* cache = CanvasCache::GetIfExists())
      cache->Forget(manager);
  });
}

void CanvasCache::Forget(ui::CPaintManagerUI* manager) {
  typefaces_.erase(manager);
  watched_.erase(manager);
}

std::shared_ptr<const Typeface> CanvasCache::GetTypeface(ui::CPaintManagerUI* manager,
                                                         int font_id) {
  if (!manager)
    return nullptr;
  gfx::Font font = manager->GetFontUnscaled(font_id);
  auto& faces = typefaces_[manager];
  auto it = faces.find(font.family);
  if (it != faces.end())
    return it->second;
  if (font.family.empty())
    return nullptr;
  auto face = std::make_shared<Typeface>(Typeface{font.family, font.bold, font.italic});
  faces[font.family] = face;
  if (manager->GetRoot())
    Watch(manager);
  return face;
}
