// The SDL window's event pump, on SDL's offscreen video driver (no display needed):
// fingers become pointers in drawable pixels, and a finger held through a resize stays on
// the same spot of the glass.
#include "engine/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/input.h"

namespace {

using eng::Input;
using eng::Window;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        std::string why;
        window = Window::Create(eng::WindowDef{.width = 400, .height = 300, .vsync = false}, &why);
        if (!window) GTEST_SKIP() << "no offscreen window: " << why;
    }
    void Finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        SDL_PushEvent(&e);
    }
    const eng::Pointer* PointerOf(int id) const {
        for (const eng::Pointer& p : input.pointers())
            if (p.id == id) return &p;
        return nullptr;
    }
    std::unique_ptr<Window> window;
    Input input;
};

TEST_F(WindowTest, HeldFingersKeepTheirSpotThroughAResize) {
    Finger(SDL_FINGERDOWN, 70, 0.5f, 0.25f);
    Finger(SDL_FINGERDOWN, 71, 0.9f, 0.8f);
    window->PumpEvents(input);
    ASSERT_EQ(window->drawableSize(), glm::ivec2(400, 300));
    ASSERT_TRUE(PointerOf(1) && PointerOf(2));
    EXPECT_EQ(PointerOf(1)->position, glm::vec2(200, 75));
    EXPECT_EQ(PointerOf(2)->position, glm::vec2(360, 240));

    // The second finger lifts; the first stays down while the window grows.
    Finger(SDL_FINGERUP, 71, 0.9f, 0.8f);
    SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 800, 600);
    window->PumpEvents(input);
    ASSERT_EQ(window->drawableSize(), glm::ivec2(800, 600));
    ASSERT_TRUE(PointerOf(1));
    EXPECT_EQ(PointerOf(1)->position, glm::vec2(400, 150));
    ASSERT_TRUE(PointerOf(2));
    EXPECT_EQ(PointerOf(2)->phase, eng::PointerPhase::Ended);  // not brought back by the resize
}

}  // namespace
