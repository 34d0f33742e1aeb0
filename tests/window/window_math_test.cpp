// The renderer's maths and the pointer mapping, without a window.
#include <gtest/gtest.h>

#include <string>

#include "core/render/Utf8.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/Mat4.h"
#include "engine/render/Viewport.h"

namespace bv {
namespace {

void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(WindowMath, PoseMatrixRotatesAsTheQuaternionDoes) {
  const Quat rots[] = {Quat::identity(), Quat::euler(0, 90, 0), Quat::euler(30, -45, 10), Quat::euler(-80, 170, 45),
                       Quat::angleAxis(33, Vec3{1, 2, 3}.normalized())};
  const Vec3 probes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, -2, 5}};
  for (const Quat& q : rots) {
    const Mat4 m = Mat4::trs({1, 2, 3}, q, {2, 0.5f, -1});
    for (const Vec3& p : probes) {
      expectNear(m.transformPoint(p), Vec3{1, 2, 3} + q * scale({2, 0.5f, -1}, p));
      // The view matrix undoes the pose of an unscaled camera.
      const Mat4 v = Mat4::view({1, 2, 3}, q);
      expectNear(v.transformPoint(Vec3{1, 2, 3} + q * p), p);
    }
  }
}

TEST(WindowMath, PerspectiveMapsNearAndFarAndKeepsLeftHandedAxes) {
  const Mat4 p = Mat4::perspective(60, 0.5625f, 0.3f, 1000);
  Vec3 ndc;
  ASSERT_TRUE(p.project({0, 0, 0.3f}, ndc));
  EXPECT_NEAR(ndc.z, -1, 1e-4);
  ASSERT_TRUE(p.project({0, 0, 1000}, ndc));
  EXPECT_NEAR(ndc.z, 1, 1e-3);
  // +x right and +y up on screen, looking along +z.
  ASSERT_TRUE(p.project({1, 1, 10}, ndc));
  EXPECT_GT(ndc.x, 0);
  EXPECT_GT(ndc.y, 0);
  // The top edge of a 60 degree view at distance 10 is tan(30) * 10 up.
  ASSERT_TRUE(p.project({0, std::tan(30 * kDeg2Rad) * 10, 10}, ndc));
  EXPECT_NEAR(ndc.y, 1, 1e-4);
  // Behind the camera there is no picture.
  EXPECT_FALSE(p.project({0, 0, -1}, ndc));
}

TEST(WindowMath, FrustumKeepsWhatTheCameraSeesAndDropsTheRest) {
  const Mat4 vp = Mat4::perspective(60, 1, 0.3f, 100) * Mat4::view({0, 0, 0}, Quat::identity());
  const Frustum f = Frustum::fromViewProj(vp);
  EXPECT_TRUE(f.sphereVisible({0, 0, 10}, 0.5f));
  EXPECT_FALSE(f.sphereVisible({0, 0, -10}, 0.5f));   // behind
  EXPECT_FALSE(f.sphereVisible({0, 0, 200}, 0.5f));   // past far
  EXPECT_FALSE(f.sphereVisible({50, 0, 10}, 1));      // far to the side
  EXPECT_TRUE(f.sphereVisible({7, 0, 10}, 3));        // partly inside
}

TEST(WindowViewport, KeepsThePortraitShapeInAnyWindow) {
  struct Case {
    int w, h;
    Viewport want;
  } cases[] = {
      {540, 960, {0, 0, 540, 960, 1.0f}},
      {1080, 1920, {0, 0, 1080, 1920, 2.0f}},
      {800, 600, {231, 0, 338, 600, 338.0f / 540}},   // wide: bars left and right
      {540, 1200, {0, 120, 540, 960, 1.0f}},          // tall: bars above and below
      {0, -5, {0, 0, 1, 1, 1.0f / 540}},              // nonsense sizes count as 1
  };
  for (const Case& c : cases) {
    const Viewport v = Viewport::fit(c.w, c.h);
    EXPECT_EQ(v.x, c.want.x) << c.w << "x" << c.h;
    EXPECT_EQ(v.y, c.want.y) << c.w << "x" << c.h;
    EXPECT_EQ(v.width, c.want.width) << c.w << "x" << c.h;
    EXPECT_EQ(v.height, c.want.height) << c.w << "x" << c.h;
    EXPECT_NEAR(v.refScale, c.want.refScale, 1e-3) << c.w << "x" << c.h;
  }
}

TEST(WindowViewport, PointerComesOutFromTheBottomLeftOfTheGameScreen) {
  const Viewport v = Viewport::fit(800, 600);  // x 231, width 338
  // The window's top-left corner is left of and above the game screen.
  const Vec2 topLeft = v.gameFromDrawableTopLeft(0, 0, 600);
  EXPECT_FLOAT_EQ(topLeft.x, -231);
  EXPECT_FLOAT_EQ(topLeft.y, 600);
  const Vec2 bottomLeftOfGame = v.gameFromDrawableTopLeft(231, 600, 600);
  EXPECT_FLOAT_EQ(bottomLeftOfGame.x, 0);
  EXPECT_FLOAT_EQ(bottomLeftOfGame.y, 0);
  // The middle of the game screen is the middle of the reference screen
  // (within the pixel the viewport's width was rounded by).
  const Vec2 ref = v.referenceFromGame(v.gameFromDrawableTopLeft(231 + 169, 300, 600));
  EXPECT_NEAR(ref.x, 270, 1);
  EXPECT_NEAR(ref.y, 480, 1);
}

TEST(WindowText, DecodesUtf8LikeTheCoreDecoder) {
  const std::string cases[] = {
      "+120$",
      "\xC3\x97" "2 \xC3\xB7" "3",          // × and ÷
      "a\x80" "b",                          // stray continuation byte
      "\xE2\x82",                           // cut off at the end
      "\xE2\x82" "A",                       // cut off before an ASCII letter
      "\xC0\xAF",                           // overlong '/'
      "\xED\xA0\x80",                       // a surrogate
      "\xF4\x90\x80\x80",                   // above U+10FFFF
      "\xF0\x9F\x9A\x97" "ok",              // a four-byte sign
  };
  for (const std::string& s : cases) {
    std::u32string mine;
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) mine.push_back(FontAtlas::nextCodePoint(p, end));
    EXPECT_EQ(mine, decodeUtf8(s)) << s;
  }
}

}  // namespace
}  // namespace bv
