// The real game in a window on SDL's offscreen driver: the pictures are of
// the game, and a click on the start button reaches the in-game panel.
#if BRISVANE_HAS_WINDOW
#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/GameHost.h"
#include "common/ScratchDir.h"
#include "core/GameObject.h"
#include "core/ui/UIButton.h"
#include "engine/platform/window/WindowFrontEnd.h"
#include "stage/StageManager.h"
#include "ui/UIManager.h"
#include "vehicle/vehicleController.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

struct Scratch {
  test::ScratchDir tmp{"window-play"};
  fs::path dir = tmp.path();
};

std::unique_ptr<GameHost> makeHost(const Scratch& s) {
  HostOptions ho;
  ho.dataDir = (s.dir / "data").string();
  ho.fixedClock = true;
  ho.quietLog = true;
  std::string error;
  int code = 0;
  auto host = GameHost::create(ho, error, code);
  EXPECT_TRUE(host) << error;
  return host;
}

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  std::array<int, 3> at(int x, int yFromTop) const {
    const unsigned char* p = &px[(static_cast<size_t>(yFromTop) * w + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

Picture load(const fs::path& f) {
  Picture p;
  int n = 0;
  unsigned char* data = stbi_load(f.string().c_str(), &p.w, &p.h, &n, 3);
  if (data) {
    p.px.assign(data, data + static_cast<size_t>(p.w) * p.h * 3);
    stbi_image_free(data);
  }
  return p;
}

UIButton* button(GameObject* panel, const std::string& name) {
  for (UIButton* b : panel->getComponentsInChildren<UIButton>())
    if (b->gameObject()->name() == name) return b;
  return nullptr;
}

TEST(WindowPlayTest, AClickOnPlayStartsTheRunAndThePicturesShowTheGame) {
  Scratch s;
  auto host = makeHost(s);
  ASSERT_TRUE(host);
  host->startGame();
  WindowOptions wo;
  wo.offscreen = true;
  wo.sound = false;
  wo.fixedFrameSeconds = 1.0f / 60.0f;
  wo.screenshotAt = {5, 240};
  wo.screenshotDir = (s.dir / "shots").string();
  wo.dataDir = (s.dir / "data").string();
  // Press the play button at frame 3, lift it at frame 5, then hold the
  // finger down to drive.
  Vec2 play{};
  wo.frameHook = [&](uint64_t frame, FramePointer& p, Input&) {
    if (frame >= 3 && frame < 5) {
      p.down = true;
      p.position = play;
    } else if (frame == 5) {
      p.down = false;
      p.position = play;
    } else if (frame > 20) {
      p.down = true;
      p.position = {270, 200};
    }
  };
  std::string error;
  auto win = WindowFrontEnd::open(wo, error);
  ASSERT_TRUE(win) << error;
  World& w = host->world();
  win->frame(w, &host->sdk());  // the scene starts: the main panel is up
  UIManager* ui = StageManager::stageManager->uiManager.get();
  ASSERT_TRUE(ui);
  ASSERT_TRUE(UIManager::shown(ui->mainUI));
  UIButton* b = button(ui->mainUI.get(), "play");
  ASSERT_TRUE(b);
  const float startZ = StageManager::stageManager->car()->transform().position().z;
  UIRect r = b->screenRect();
  play = {r.x + r.w * 0.5f, r.y + r.h * 0.5f};
  for (int i = 0; i < 240; ++i) win->frame(w, &host->sdk());
  EXPECT_TRUE(UIManager::shown(ui->inGameUI));
  vehicleController* car = StageManager::stageManager->car();
  ASSERT_TRUE(car);
  EXPECT_NE(car->currentState, vehicleController::Ready);
  // Driven straight ahead by the held finger (it may meet traffic on the way).
  EXPECT_GT(car->transform().position().z - startZ, 20.0f);

  ASSERT_EQ(win->screenshotsSaved().size(), 2u);
  for (const std::string& f : win->screenshotsSaved()) {
    SCOPED_TRACE(f);
    Picture p = load(f);
    ASSERT_EQ(p.w, 540);
    ASSERT_EQ(p.h, 960);
    // A real picture: many colours, not one flat fill.
    std::set<int> colours;
    for (int y = 0; y < p.h; y += 8)
      for (int x = 0; x < p.w; x += 8) {
        auto c = p.at(x, y);
        colours.insert((c[0] / 16) << 8 | (c[1] / 16) << 4 | (c[2] / 16));
      }
    EXPECT_GT(colours.size(), 20u);
  }
  // In the run: the road (grey asphalt) ahead in the middle, and the HUD's
  // energy bar (red) at the top left.
  Picture run = load(win->screenshotsSaved()[1]);
  int grey = 0, red = 0;
  for (int y = 250; y < 450; y += 4)
    for (int x = 200; x < 340; x += 4) {
      auto c = run.at(x, y);
      if (std::abs(c[0] - c[1]) < 12 && std::abs(c[1] - c[2]) < 12 && c[0] > 40 && c[0] < 140) ++grey;
    }
  for (int y = 140; y < 200; y += 2)
    for (int x = 10; x < 170; x += 4) {
      auto c = run.at(x, y);
      if (c[0] > 180 && c[1] < 110 && c[2] < 110) ++red;
    }
  EXPECT_GT(grey, 300) << "the road ahead";
  EXPECT_GT(red, 20) << "the energy bar";
}

}  // namespace
}  // namespace bv
#endif
