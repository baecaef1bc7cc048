#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "gfx/color.h"
#include "gfx/geometry.h"
#include "gfx/image.h"
#include "gfx/paint.h"
#include "gfx/path.h"
#include "gfx/text.h"

namespace gfx {

// An affine transform: x' = xx*x + xy*y + x0, y' = yx*x + yy*y + y0.
struct Matrix {
  double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;
  bool HasRotationOrSkew() const { return yx != 0 || xy != 0; }
  bool operator==(const Matrix&) const = default;
};

enum class ClipOp { kIntersect, kDifference };

// The clip and matrix of a canvas as a value: the clip operations in force (each with the matrix
// it was made under) and the current matrix. Another canvas can take them over, on another
// thread too.
struct CanvasClipState {
  struct Op {
    Path path;
    Matrix matrix;
    ClipOp op = ClipOp::kIntersect;
    bool antialias = false;
  };
  std::vector<Op> ops;
  Matrix matrix;
};

// Draws into an image. Not thread-safe; one canvas per thread. The image must outlive it.
//
// A platform may hold draws back and land them together (Direct2D does): they reach the pixels at
// the latest when the image's pixels are read through the image, when a Restore brings the canvas
// back to its first level, and when the canvas is destroyed. Code that reads the pixels another
// way (a second image over the same memory) restores the canvas first.
class Canvas {
 public:
  explicit Canvas(Image* target);
  // Whether one picture drawn in parts on several threads' canvases at once is drawn sooner than
  // on one canvas: so with Cairo; not with Direct2D, where each batch costs about the same
  // whatever it holds (measured at 0.5 to 1.25 times the speed under Wine).
  static bool DrawsFasterInParallel();
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  Image* target() const { return target_; }

  // Save returns the save count before the save (1 on a fresh canvas); restores undo clips and
  // matrix changes made since.
  int Save();
  void Restore();
  void RestoreToCount(int count);
  int GetSaveCount() const { return save_count_; }

  void Translate(float dx, float dy);
  void Scale(float sx, float sy);
  void Rotate(float degrees);
  void SetMatrix(const Matrix& m);
  void ResetMatrix() { SetMatrix(Matrix{}); }
  Matrix GetMatrix() const;

  void ClipRect(const RectF& rect, ClipOp op = ClipOp::kIntersect, bool antialias = false);
  void ClipPath(const Path& path, ClipOp op = ClipOp::kIntersect, bool antialias = true);
  // The clip's bounds in device pixels.
  Rect GetDeviceClipBounds() const;
  // The clip and matrix in force; ApplyClipState replaces this canvas's clip and matrix with
  // them (what was saved before stays restorable).
  CanvasClipState GetClipState() const;
  void ApplyClipState(const CanvasClipState& state);

  // Replaces every pixel inside the clip with `color`.
  void Clear(Color color);
  void DrawRect(const RectF& rect, const Paint& paint);
  void DrawPath(const Path& path, const Paint& paint);
  void DrawRoundRect(const RectF& rect, float radius, const Paint& paint);
  void DrawCircle(float cx, float cy, float radius, const Paint& paint);
  void DrawLine(PointF a, PointF b, const Paint& paint);

  // Draws `src` of the image scaled into `dst`, with the paint's alpha, filter quality and image
  // blur.
  void DrawImageRect(const Image& image, const RectF& src, const RectF& dst,
                     const Paint& paint = Paint{});
  // Nine-patch: the corners outside `center` keep their size, the edges stretch one way, the
  // centre both ways.
  void DrawImageNine(const Image& image, const Rect& center, const RectF& dst,
                     const Paint& paint = Paint{});

  // Text in a box with the format flags (single line, word break, end ellipsis, alignment). The
  // paint's colour (or shader) and alpha are used.
  void DrawText(std::string_view text, const RectF& box, const Font& font, const Paint& paint,
                unsigned format);
  void DrawTextLayout(const TextLayout& layout, float x, float y, const Paint& paint);

 private:
  friend class Image;
  struct Impl;  // the platform's drawing state

  // Where the platform draws in batches: lands what is held back (reading the image's pixels
  // calls it), and drops it when the image goes first.
  void FinishPendingDraws();
  void ForgetTarget();

  // The platform's parts of the calls above (canvas_cairo.cc, canvas_d2d.cc).
  void PlatformSave();
  void PlatformRestore();
  void PlatformClip(const Path& path, ClipOp op, bool antialias);
  void PlatformResetClip();
  // Draws the layout at (x, y) clipped to `box`.
  void DrawTextInBox(const TextLayout& layout, float x, float y, const RectF& box,
                     const Paint& paint);

  Image* target_;
  std::unique_ptr<Impl> impl_;
  int save_count_ = 1;
  std::vector<CanvasClipState::Op> clip_ops_;
  std::vector<std::vector<CanvasClipState::Op>> saved_clip_ops_;  // one per Save
};

}  // namespace gfx
