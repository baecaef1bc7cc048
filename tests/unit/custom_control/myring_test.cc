/*
 * Tests the rotating-picture control. Each timer tick adds a step angle to the current angle,
 * wrapping after a full turn, and the picture is painted turned by that angle about a centre
 * derived from the control's rectangle. The fixture's manual timer service fires ticks only on
 * AdvanceBy, so angles follow exactly from elapsed time. The tests check that the first paint
 * starts the timer, hiding stops it, showing restarts it, and an unloadable image leaves it
 * stopped until a loadable one is set.
 */
#include "custom_control/myring.h"

#include <gtest/gtest.h>

#include "customwindowtest.h"

namespace {

using std::chrono::milliseconds;

class MYRingTest : public CustomWindowTest {
 protected:
  // The picture is 20x20 with a red left half and a blue right half, so a half turn swaps the
  // colours. The ring sits in a named inner layout that a later test hides.
  CMYRingUI* BuildRing(const std::string& attributes) {
    WriteImage("ring.png", 20, 20, 0xFFFF0000, 0xFF0000FF);
    Build(
        R"(<VerticalLayout><VerticalLayout name="overlay"><MYRing name="ring" width="20" height="20" )" +
            attributes + R"(/><Control/></VerticalLayout></VerticalLayout>)",
        100, 100);
    return Find<CMYRingUI>("ring");
  }
  // The ring counts as ticking exactly when the paint manager holds a timer for it under kTimerId.
  bool Ticking(CMYRingUI* ring) { return manager_->HasTimer(ring, CMYRingUI::kTimerId); }
};

TEST_F(MYRingTest, DefaultAngleSequence) {
  CMYRingUI* ring = BuildRing(R"(bkimage="ring.png")");
  ASSERT_TRUE(ring->has_picture());
  ASSERT_TRUE(Ticking(ring));  // started by the first paint
  std::vector<float> seen;
  // The default step is 18 degrees every 50 ms. The 20th tick reaches 360 and the 21st wraps to
  // 18, so 360 is shown before wrapping and 0 never is.
  for (int i = 0; i < 21; ++i) {
    timers_.AdvanceBy(milliseconds(50));
    seen.push_back(ring->current_angle());
  }
  EXPECT_EQ(seen[0], 18);
  EXPECT_EQ(seen[1], 36);
  EXPECT_EQ(seen[18], 342);
  EXPECT_EQ(seen[19], 360);
  EXPECT_EQ(seen[20], 18);
}

TEST_F(MYRingTest, AngleAndSpeedAttributes) {
  CMYRingUI* ring = BuildRing(R"(bkimage="ring.png" angle="30" speed="100")");
  // angle sets the step in degrees and speed sets the tick interval in milliseconds.
  EXPECT_EQ(ring->step(), 30);
  EXPECT_EQ(ring->interval(), 100);
  int turns = 0;
  float last = 0;
  for (int t = 0; t < 36; ++t) {  // 3.6 seconds
    timers_.AdvanceBy(milliseconds(100));
    // A drop in the angle marks a wrap. 36 ticks of 30 degrees make 1080, three full turns, but
    // the third turn ends on 360 without wrapping, so only two drops are seen.
    if (ring->current_angle() < last)
      ++turns;
    last = ring->current_angle();
  }
  EXPECT_EQ(last, 360);  // twelve ticks a turn: the third turn just completed
  EXPECT_EQ(turns, 2);
}

TEST_F(MYRingTest, RotationCentres) {
  struct Case {
    gfx::Rect rc;
    gfx::PointF centre;
  } cases[] = {
      {{10, 20, 27, 37}, {18, 28}},        // 17 x 17: left + 8, top + 8
      {{10, 20, 30, 40}, {19.5f, 29.5f}},  // 20 x 20: left + 9.5, top + 9.5
  };
  for (const auto& c : cases) {
    // The centre is left + (width - 1) / 2 on each axis: 17 wide gives 8, and 20 wide gives 9.5.
    gfx::PointF p = CMYRingUI::RotationCentre(c.rc);
    EXPECT_FLOAT_EQ(p.x, c.centre.x) << c.rc.width();
    EXPECT_FLOAT_EQ(p.y, c.centre.y) << c.rc.width();
  }
}

TEST_F(MYRingTest, PictureTurns) {
  CMYRingUI* ring = BuildRing(R"(bkimage="ring.png" angle="180")");
  // Before any tick the angle is still 0, so the red half is on the left.
  EXPECT_EQ(Pixel(3, 10), 0xFFFF0000u);
  timers_.AdvanceBy(milliseconds(50));
  // One tick adds the whole 180-degree step.
  EXPECT_EQ(ring->current_angle(), 180);
  Render();
  EXPECT_EQ(Pixel(3, 10), 0xFF0000FFu);  // half a turn: the blue half is on the left
  EXPECT_EQ(Pixel(16, 10), 0xFFFF0000u);
}

TEST_F(MYRingTest, HidingStopsAndShowingRestartsKeepingTheAngle) {
  CMYRingUI* ring = BuildRing(R"(bkimage="ring.png")");
  timers_.AdvanceBy(milliseconds(150));
  // Three 50 ms ticks of 18 degrees give 54.
  EXPECT_EQ(ring->current_angle(), 54);
  Find("overlay")->SetVisible(false);
  // Hiding the enclosing layout, not the ring itself, is enough to remove the ring's timer.
  EXPECT_FALSE(Ticking(ring));
  timers_.AdvanceBy(milliseconds(500));
  // 500 ms pass without ticks, so the angle stays at 54.
  EXPECT_EQ(ring->current_angle(), 54);
  Find("overlay")->SetVisible(true);
  EXPECT_TRUE(Ticking(ring));
  timers_.AdvanceBy(milliseconds(50));
  // Rotation resumes from the kept 54, and one tick adds 18.
  EXPECT_EQ(ring->current_angle(), 72);
}

TEST_F(MYRingTest, UnloadableImageStaysBlankWithoutATimer) {
  // A missing file leaves no picture and no timer, and the ring's area stays transparent.
  CMYRingUI* ring = BuildRing(R"(bkimage="missing.png")");
  EXPECT_FALSE(ring->has_picture());
  EXPECT_FALSE(Ticking(ring));
  EXPECT_EQ(Alpha(10, 10), 0);
  // A new image is picked up at the next paint.
  ring->SetBkImage("ring.png");
  Render();
  EXPECT_TRUE(ring->has_picture());
  EXPECT_TRUE(Ticking(ring));
  // Both the class name and the interface lookup answer to "MYRing".
  EXPECT_EQ(ring->GetClass(), "MYRing");
  EXPECT_EQ(ring->GetInterface("MYRing"), ring);
}

}  // namespace
