// Leak checking in the sanitizer build: the GL driver (Mesa, LLVM's JIT
// underneath it), SDL and fontconfig keep some memory to the end of the
// process on purpose. Those reports are not ours; ours are still checked.
// The driver libraries are held loaded so that their stacks can be named
// (a library unloaded at SDL_Quit shows as "<unknown module>", which no
// suppression can match).
#include <dlfcn.h>

namespace {

const bool kDriversHeld = [] {
  const char* libs[] = {"libEGL.so.1",  "libEGL_mesa.so.0", "libGLX_mesa.so.0", "libglapi.so.0",
                        "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"};
  for (const char* l : libs) dlopen(l, RTLD_NOW | RTLD_NODELETE);
  return true;
}();

}  // namespace

extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\n"
         "leak:kms_swrast_dri.so\n"
         "leak:libLLVM\n"
         "leak:libEGL_mesa.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libglapi.so\n"
         "leak:libSDL2\n"
         "leak:libfontconfig\n"
         "leak:libdbus\n";
}
