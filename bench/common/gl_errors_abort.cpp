// Linked into every benchmark: an error that GL reports ends the benchmark at
// the call that caused it (unless the environment says otherwise), so no
// figure is measured over a failing draw.
#include <cstdlib>

namespace {

[[maybe_unused]] const bool kGlErrorsAbort = [] { return setenv("MARROWBRIGHT_GL_ERRORS", "abort", 0) == 0; }();

}  // namespace
