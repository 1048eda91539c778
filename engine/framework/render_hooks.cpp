/*
 * Holds the installed hooks and display as plain pointers; null hooks fall back to the static null
 * hooks, a null display stays null.
 */
#include "engine/framework/render_hooks.h"

namespace framework {
namespace {
NullRenderHooks_c g_nullHooks;
RenderHooks_i* g_hooks = nullptr;
Display_i* g_display = nullptr;
}  // namespace

RenderHooks_i* GetRenderHooks() { return g_hooks ? g_hooks : &g_nullHooks; }
void SetRenderHooks(RenderHooks_i* hooks) { g_hooks = hooks; }
Display_i* GetDisplay() { return g_display; }
void SetDisplay(Display_i* display) { g_display = display; }

}  // namespace framework
